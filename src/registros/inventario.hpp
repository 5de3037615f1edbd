/*
 * Declares the records for stock that is lost, counted or traced. Merma and InventarioAbierto own
 * lists of lines, MermaReciente and CierreInventario give figures without the lines, and Kardex
 * joins stock and cost figures to a list of movements. Quantities and costs are 64-bit integers
 * that nothing here derives or checks. Optionals mark the notes, documents and costs that may be
 * absent, and POS_REGISTRO pairs the members with text keys.
 */
#pragma once
// Shrinkage, inventory counts, the kardex and the critical products.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/marco.hpp"

namespace pos {

// lote and ubicacion are plain strings, so a line built without them holds empty text, not an
// absent value.
struct LineaMerma {
    std::string id;
    std::string productoId;
    std::int64_t cantidad = 0;
    std::string lote;
    std::string ubicacion;
};

struct Merma {
    std::string id;
    std::string terminal;
    std::string motivo;
    // The free note may be absent, while motivo is a plain string that is always present, if only
    // as empty text.
    std::optional<std::string> nota;
    std::string creadaEn;
    std::vector<LineaMerma> lineas;
};

// Has three figures in place of the lines of Merma, so the products behind it cannot be told from
// this record.
struct MermaReciente {
    std::string id;
    std::string motivo;
    std::int64_t productos = 0;
    std::int64_t unidades = 0;
    std::int64_t costo = 0;
    std::string creadaEn;
};

struct ConteoInventario {
    std::string productoId;
    std::string codigo;
    std::string nombre;
    // Stored with the count, so comparing contado against it does not depend on later changes of
    // stock.
    std::int64_t stockAlContar = 0;
    std::int64_t contado = 0;
    std::string unidad;
};

struct InventarioAbierto {
    std::string id;
    std::string alcance;  // "general" or "criticos"
    std::string creadoEn;
    std::vector<ConteoInventario> conteos;
};

// Shortages and surpluses have separate members, so they need not cancel out: 3 units missing of
// one product and 2 over of another can be given as 3 and 2, not as a net 1.
struct CierreInventario {
    std::int64_t contados = 0;
    std::int64_t conDiferencia = 0;
    std::int64_t unidadesFaltantes = 0;
    std::int64_t unidadesSobrantes = 0;
    std::int64_t valorFaltante = 0;
    std::int64_t valorSobrante = 0;
};

struct MovimientoKardex {
    std::string fecha;
    std::string tipo;
    std::optional<std::string> documento;
    std::int64_t cantidad = 0;
    // Stored with the movement, so a reader can take the balance from one entry without adding up
    // cantidad from the start.
    std::int64_t saldo = 0;
    // No value marks a movement with no cost to give, which differs from a cost of zero.
    std::optional<std::int64_t> costo;
};

// stock and unidadesValorizadas are separate counts, so the type lets them differ; do not use one
// in place of the other.
struct Kardex {
    std::int64_t stock = 0;
    std::int64_t unidadesValorizadas = 0;
    std::int64_t valorInventario = 0;
    // An average over no units has no value, which the empty optional can express; test it before
    // reading.
    std::optional<std::int64_t> costoUnitarioPromedio;
    std::optional<std::int64_t> ultimoCosto;
    std::vector<MovimientoKardex> movimientos;
};

struct ProductoCritico {
    std::string productoId;
    std::string codigo;
    std::string nombre;
    std::int64_t stock = 0;
    std::string razon;  // "clase_a", "mermas" or "stock_negativo"
    std::string unidad;
};

POS_REGISTRO(LineaMerma,
             campo("id", &LineaMerma::id),
             campo("productoId", &LineaMerma::productoId),
             campo("cantidad", &LineaMerma::cantidad),
             campo("lote", &LineaMerma::lote),
             campo("ubicacion", &LineaMerma::ubicacion));

// LineaMerma is registered on its own above, so the lines appear here as one member.
POS_REGISTRO(Merma,
             campo("id", &Merma::id),
             campo("terminal", &Merma::terminal),
             campo("motivo", &Merma::motivo),
             campo("nota", &Merma::nota),
             campo("creadaEn", &Merma::creadaEn),
             campo("lineas", &Merma::lineas));

POS_REGISTRO(MermaReciente,
             campo("id", &MermaReciente::id),
             campo("motivo", &MermaReciente::motivo),
             campo("productos", &MermaReciente::productos),
             campo("unidades", &MermaReciente::unidades),
             campo("costo", &MermaReciente::costo),
             campo("creadaEn", &MermaReciente::creadaEn));

POS_REGISTRO(ConteoInventario,
             campo("productoId", &ConteoInventario::productoId),
             campo("codigo", &ConteoInventario::codigo),
             campo("nombre", &ConteoInventario::nombre),
             campo("stockAlContar", &ConteoInventario::stockAlContar),
             campo("contado", &ConteoInventario::contado),
             campo("unidad", &ConteoInventario::unidad));

POS_REGISTRO(InventarioAbierto,
             campo("id", &InventarioAbierto::id),
             campo("alcance", &InventarioAbierto::alcance),
             campo("creadoEn", &InventarioAbierto::creadoEn),
             campo("conteos", &InventarioAbierto::conteos));

POS_REGISTRO(CierreInventario,
             campo("contados", &CierreInventario::contados),
             campo("conDiferencia", &CierreInventario::conDiferencia),
             campo("unidadesFaltantes", &CierreInventario::unidadesFaltantes),
             campo("unidadesSobrantes", &CierreInventario::unidadesSobrantes),
             campo("valorFaltante", &CierreInventario::valorFaltante),
             campo("valorSobrante", &CierreInventario::valorSobrante));

POS_REGISTRO(MovimientoKardex,
             campo("fecha", &MovimientoKardex::fecha),
             campo("tipo", &MovimientoKardex::tipo),
             campo("documento", &MovimientoKardex::documento),
             campo("cantidad", &MovimientoKardex::cantidad),
             campo("saldo", &MovimientoKardex::saldo),
             campo("costo", &MovimientoKardex::costo));

// The two optional costs are listed like the other members; their absence is carried by the
// member's type, not by a different campo.
POS_REGISTRO(Kardex,
             campo("stock", &Kardex::stock),
             campo("unidadesValorizadas", &Kardex::unidadesValorizadas),
             campo("valorInventario", &Kardex::valorInventario),
             campo("costoUnitarioPromedio", &Kardex::costoUnitarioPromedio),
             campo("ultimoCosto", &Kardex::ultimoCosto),
             campo("movimientos", &Kardex::movimientos));

POS_REGISTRO(ProductoCritico,
             campo("productoId", &ProductoCritico::productoId),
             campo("codigo", &ProductoCritico::codigo),
             campo("nombre", &ProductoCritico::nombre),
             campo("stock", &ProductoCritico::stock),
             campo("razon", &ProductoCritico::razon),
             campo("unidad", &ProductoCritico::unidad));

}  // namespace pos
