/*
 * Reads the outbox table back as plain rows that compare with ==, and fills a NuevoProducto from a
 * few arguments. A test can check a whole list of events at once, and a failed query throws
 * instead of looking like an empty outbox.
 */
#pragma once
// Small builders and readers for the catalogue's tests.

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "almacen/base.hpp"
#include "registros/producto.hpp"

namespace pos::prueba {

struct EventoGuardado {
    std::string tipo;
    std::string terminal;
    std::string ocurrido_en;
    std::string cuerpo;
    bool operator==(const EventoGuardado&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// EventoGuardado to be used in failure messages.
inline void PrintTo(const EventoGuardado& e, std::ostream* os) {
    *os << e.tipo << " " << e.terminal << " " << e.ocurrido_en << " " << e.cuerpo;
}

// Every outbox event, oldest first.
inline std::vector<EventoGuardado> eventos(almacen::Base& base) {
    // Sorting by rowid instead of ocurrido_en keeps a definite order among events that carry the
    // same timestamp.
    auto filas = base.filas<std::string, std::string, std::string, std::string>(
        "SELECT tipo, terminal, ocurrido_en, cuerpo FROM outbox ORDER BY rowid");
    if (!filas) throw std::runtime_error(filas.error());
    std::vector<EventoGuardado> lista;
    for (auto& [tipo, terminal, ocurrido, cuerpo] : *filas) lista.push_back({tipo, terminal, ocurrido, cuerpo});
    return lista;
}

inline NuevoProducto nuevo_producto(const std::string& id, const std::string& codigo, const std::string& nombre,
                                    std::int64_t precio = 1000, std::int64_t stock = 0,
                                    const std::string& unidad = "u") {
    NuevoProducto p;
    p.id = id;
    p.codigo = codigo;
    p.nombre = nombre;
    p.precioUnitario = precio;
    p.stockInicial = stock;
    // A fixed instant keeps expected values the same from run to run.
    p.creadoEn = "2025-03-07T12:00:00.000Z";
    p.unidad = unidad;
    return p;
}

}  // namespace pos::prueba
