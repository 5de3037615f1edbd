/*
 * Four plain structs carry the data, and the POS_REGISTRO table of each one drives its readers and
 * writers in marco.hpp. The order of keys in a table fixes both the places of the array form and
 * the order of the reply text, so moving an entry changes both. Producto holds a list of
 * PrecioEspecial, so reading or writing a product runs through both tables.
 */
#pragma once
// Products and their special prices, as the catalogue receives and returns them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/marco.hpp"
#include "registros/venta.hpp"

namespace pos {

struct NuevoProducto {
    std::string id;
    std::string codigo;
    std::optional<std::string> codigoBarras;
    std::string nombre;
    std::int64_t precioUnitario = 0;
    std::int64_t stockInicial = 0;
    std::string creadoEn;
    std::optional<std::string> categoriaId;
    // Serves records built in C++; when the key is absent, the reader overwrites it with the
    // table's "u", so change both together.
    std::string unidad = unidad_por_defecto();
};

// The whole product as it is to stand after the change (absent optional keys clear).
struct CambiosProducto {
    std::string codigo;
    std::optional<std::string> codigoBarras;
    std::string nombre;
    std::int64_t precioUnitario = 0;
    bool activo = false;
    std::optional<std::string> categoriaId;
    std::string unidad = unidad_por_defecto();
};

struct PrecioEspecial {
    std::string id;
    std::string tipo;  // "cantidad" or "horario"
    std::optional<std::int64_t> desdeCantidad;
    std::optional<std::vector<std::int64_t>> dias;  // an empty list is not none
    std::optional<std::string> horaDesde;
    std::optional<std::string> horaHasta;
    std::int64_t precio = 0;
};

struct Producto {
    std::string id;
    std::string codigo;
    // Its key has no omitir_si_vacio mark, so it is written as null when none.
    std::optional<std::string> codigoBarras;
    std::string nombre;
    std::int64_t precioUnitario = 0;
    std::int64_t stock = 0;
    // The omission mark acts on the writers only: reading a Producto fails if this key or esPack
    // is missing.
    std::vector<PrecioEspecial> preciosEspeciales;
    std::optional<std::string> categoriaId;
    bool esPack = false;
    std::string unidad;
};

// The array form takes 7 to 9 elements: categoriaId and unidad may be left off the end, but
// codigoBarras must hold its place with null. Six elements fail at creadoEn, index 6. A null
// unidad is refused, since the default covers only an absent key.
POS_REGISTRO(NuevoProducto,
             campo("id", &NuevoProducto::id),
             campo("codigo", &NuevoProducto::codigo),
             campo("codigoBarras", &NuevoProducto::codigoBarras),
             campo("nombre", &NuevoProducto::nombre),
             campo("precioUnitario", &NuevoProducto::precioUnitario),
             campo("stockInicial", &NuevoProducto::stockInicial),
             campo("creadoEn", &NuevoProducto::creadoEn),
             campo("categoriaId", &NuevoProducto::categoriaId, fuera_del_arreglo),
             con_defecto("unidad", &NuevoProducto::unidad, "u"));

// An absent unidad reads as "u", which the caller cannot tell from a "u" that was sent.
POS_REGISTRO(CambiosProducto,
             campo("codigo", &CambiosProducto::codigo),
             campo("codigoBarras", &CambiosProducto::codigoBarras),
             campo("nombre", &CambiosProducto::nombre),
             campo("precioUnitario", &CambiosProducto::precioUnitario),
             campo("activo", &CambiosProducto::activo),
             campo("categoriaId", &CambiosProducto::categoriaId, fuera_del_arreglo),
             con_defecto("unidad", &CambiosProducto::unidad, "u"));

// With no marks or defaults, the array form needs all seven places. A dias of none is written as
// null, an empty one as [].
POS_REGISTRO(PrecioEspecial,
             campo("id", &PrecioEspecial::id),
             campo("tipo", &PrecioEspecial::tipo),
             campo("desdeCantidad", &PrecioEspecial::desdeCantidad),
             campo("dias", &PrecioEspecial::dias),
             campo("horaDesde", &PrecioEspecial::horaDesde),
             campo("horaHasta", &PrecioEspecial::horaHasta),
             campo("precio", &PrecioEspecial::precio));

// The one reply record whose optional keys are left out instead of written as null.
POS_REGISTRO(Producto,
             campo("id", &Producto::id),
             campo("codigo", &Producto::codigo),
             campo("codigoBarras", &Producto::codigoBarras),
             campo("nombre", &Producto::nombre),
             campo("precioUnitario", &Producto::precioUnitario),
             campo("stock", &Producto::stock),
             campo("preciosEspeciales", &Producto::preciosEspeciales, omitir_si_vacio),
             campo("categoriaId", &Producto::categoriaId, omitir_si_vacio),
             campo("esPack", &Producto::esPack, omitir_si_vacio),
             campo("unidad", &Producto::unidad));

}  // namespace pos
