/*
 * Declares plain structs for the till and for credit customers, and pairs their members with text
 * keys through POS_REGISTRO. Nothing here computes or checks: expected cash, differences and
 * balances are ordinary fields that hold whatever the filling code puts there. Integers start at
 * zero, strings and lists start empty and optionals start without a value, so a default-built
 * record is well defined. The registrations follow the structs because a pointer to a member needs
 * a complete type.
 */
#pragma once
// The till's cash (movements, counts, shifts) and the customers who buy on credit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/marco.hpp"

namespace pos {

// The struct takes any tipo and a monto of either sign, so limits on them have to be kept by the
// code that receives it.
struct MovimientoCaja {
    std::string tipo;  // "entrada" or "salida", compared by the command
    std::int64_t monto = 0;
    std::string motivo;
};

// One line of the cash count that closes a shift.
struct Conteo {
    std::int64_t valor = 0;
    std::int64_t cantidad = 0;
};

struct NuevoCliente {
    std::string nombre;
    // No value means the rut was not given, which the type keeps apart from an empty string.
    std::optional<std::string> rut;
    std::optional<std::string> telefono;
    std::int64_t limiteCredito = 0;
};

struct TotalPorMedio {
    std::string medio;
    std::int64_t total = 0;
};

struct ResumenTurno {
    std::string turnoId;
    std::int64_t numero = 0;
    std::string abiertoEn;
    std::int64_t fondoInicial = 0;
    std::int64_t ventas = 0;
    // A list and not a map: order is kept, and the type itself allows the same medio twice.
    std::vector<TotalPorMedio> porMedio;
    std::int64_t entradas = 0;
    std::int64_t salidas = 0;
    std::int64_t efectivoEsperado = 0;
};

struct CierreTurno {
    std::string turnoId;
    std::int64_t numero = 0;
    std::int64_t efectivoEsperado = 0;
    std::int64_t efectivoContado = 0;
    // Stored beside efectivoEsperado and efectivoContado, not derived on demand, so changing
    // either of them leaves this untouched.
    std::int64_t diferencia = 0;
    std::int64_t fondoSiguiente = 0;
};

// Adds id and saldo to the fields of NuevoCliente; a customer field wanted in both must be added
// to both structs and both registrations.
struct Cliente {
    std::string id;
    std::string nombre;
    std::optional<std::string> rut;
    std::optional<std::string> telefono;
    std::int64_t limiteCredito = 0;
    std::int64_t saldo = 0;
};

struct MovimientoCuenta {
    std::string tipo;  // "cargo" or "abono"
    std::int64_t monto = 0;
    std::string motivo;
    std::string ocurridoEn;
};

struct EstadoCuenta {
    Cliente cliente;
    std::vector<MovimientoCuenta> movimientos;
};

// The key is a literal separate from the member name: renaming a member leaves the key as it was,
// and a new member needs its own campo line to be listed.
POS_REGISTRO(MovimientoCaja,
             campo("tipo", &MovimientoCaja::tipo),
             campo("monto", &MovimientoCaja::monto),
             campo("motivo", &MovimientoCaja::motivo));

POS_REGISTRO(Conteo,
             campo("valor", &Conteo::valor),
             campo("cantidad", &Conteo::cantidad));

POS_REGISTRO(NuevoCliente,
             campo("nombre", &NuevoCliente::nombre),
             campo("rut", &NuevoCliente::rut),
             campo("telefono", &NuevoCliente::telefono),
             campo("limiteCredito", &NuevoCliente::limiteCredito));

POS_REGISTRO(TotalPorMedio,
             campo("medio", &TotalPorMedio::medio),
             campo("total", &TotalPorMedio::total));

POS_REGISTRO(ResumenTurno,
             campo("turnoId", &ResumenTurno::turnoId),
             campo("numero", &ResumenTurno::numero),
             campo("abiertoEn", &ResumenTurno::abiertoEn),
             campo("fondoInicial", &ResumenTurno::fondoInicial),
             campo("ventas", &ResumenTurno::ventas),
             campo("porMedio", &ResumenTurno::porMedio),
             campo("entradas", &ResumenTurno::entradas),
             campo("salidas", &ResumenTurno::salidas),
             campo("efectivoEsperado", &ResumenTurno::efectivoEsperado));

POS_REGISTRO(CierreTurno,
             campo("turnoId", &CierreTurno::turnoId),
             campo("numero", &CierreTurno::numero),
             campo("efectivoEsperado", &CierreTurno::efectivoEsperado),
             campo("efectivoContado", &CierreTurno::efectivoContado),
             campo("diferencia", &CierreTurno::diferencia),
             campo("fondoSiguiente", &CierreTurno::fondoSiguiente));

POS_REGISTRO(Cliente,
             campo("id", &Cliente::id),
             campo("nombre", &Cliente::nombre),
             campo("rut", &Cliente::rut),
             campo("telefono", &Cliente::telefono),
             campo("limiteCredito", &Cliente::limiteCredito),
             campo("saldo", &Cliente::saldo));

POS_REGISTRO(MovimientoCuenta,
             campo("tipo", &MovimientoCuenta::tipo),
             campo("monto", &MovimientoCuenta::monto),
             campo("motivo", &MovimientoCuenta::motivo),
             campo("ocurridoEn", &MovimientoCuenta::ocurridoEn));

POS_REGISTRO(EstadoCuenta,
             campo("cliente", &EstadoCuenta::cliente),
             campo("movimientos", &EstadoCuenta::movimientos));

}  // namespace pos
