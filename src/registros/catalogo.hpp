/*
 * Holds catalogue records in two shapes. The Datos structs and ComponenteNuevo refer to other
 * records by id alone, while their counterparts carry more detail, such as names, codes, stock or
 * counts. A promotion nests groups, and a group nests either products or their ids. Values are
 * held without checks, and POS_REGISTRO pairs the members with text keys.
 */
#pragma once
// The structure of the catalogue: departments, categories, packs and promotions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/marco.hpp"

namespace pos {

struct DatosDepartamento {
    std::string id;
    std::string nombre;
};

struct DatosCategoria {
    std::string id;
    std::string nombre;
    // No value leaves the category without a department.
    std::optional<std::string> departamentoId;
};

// Lists products by id only; GrupoPromocion has the same nombre and cantidad but holds whole
// ProductoEnGrupo entries.
struct DatosGrupo {
    std::string nombre;
    std::int64_t cantidad = 0;
    std::vector<std::string> productoIds;
};

// Has the same members as Promocion apart from the type of grupos, so a field added to one may
// also be needed in the other, and then in both registrations.
struct DatosPromocion {
    std::string id;
    std::string nombre;
    std::int64_t precio = 0;
    // Starts false, so a promotion built without setting it is inactive.
    bool activa = false;
    // desde and hasta are separate optionals, so the type allows a start without an end, an end
    // without a start, both or neither.
    std::optional<std::string> desde;
    std::optional<std::string> hasta;
    std::vector<DatosGrupo> grupos;
};

struct ComponenteNuevo {
    std::string productoId;
    std::int64_t cantidad = 0;
};

struct Departamento {
    std::string id;
    std::string nombre;
    // A number, not a list: no category records are nested here.
    std::int64_t categorias = 0;
};

struct Categoria {
    std::string id;
    std::string nombre;
    std::optional<std::string> departamentoId;
    // Optional on its own, apart from departamentoId, so a reader has to test the one it uses.
    std::optional<std::string> departamento;
    // An integer here, while productos in GrupoPromocion is a list: the same key has two shapes in
    // this header.
    std::int64_t productos = 0;
};

struct ProductoEnGrupo {
    std::string id;
    std::string codigo;
    std::string nombre;
};

struct GrupoPromocion {
    std::string nombre;
    std::int64_t cantidad = 0;
    std::vector<ProductoEnGrupo> productos;
};

struct Promocion {
    std::string id;
    std::string nombre;
    std::int64_t precio = 0;
    bool activa = false;
    std::optional<std::string> desde;
    std::optional<std::string> hasta;
    std::vector<GrupoPromocion> grupos;
};

struct ComponentePack {
    std::string productoId;
    std::string codigo;
    std::string nombre;
    std::int64_t cantidad = 0;
    std::int64_t stock = 0;
};

POS_REGISTRO(DatosDepartamento,
             campo("id", &DatosDepartamento::id),
             campo("nombre", &DatosDepartamento::nombre));

POS_REGISTRO(DatosCategoria,
             campo("id", &DatosCategoria::id),
             campo("nombre", &DatosCategoria::nombre),
             campo("departamentoId", &DatosCategoria::departamentoId));

// The key is productoIds, not the productos of GrupoPromocion, so the two kinds of group are not
// interchangeable as keyed data.
POS_REGISTRO(DatosGrupo,
             campo("nombre", &DatosGrupo::nombre),
             campo("cantidad", &DatosGrupo::cantidad),
             campo("productoIds", &DatosGrupo::productoIds));

POS_REGISTRO(DatosPromocion,
             campo("id", &DatosPromocion::id),
             campo("nombre", &DatosPromocion::nombre),
             campo("precio", &DatosPromocion::precio),
             campo("activa", &DatosPromocion::activa),
             campo("desde", &DatosPromocion::desde),
             campo("hasta", &DatosPromocion::hasta),
             campo("grupos", &DatosPromocion::grupos));

POS_REGISTRO(ComponenteNuevo,
             campo("productoId", &ComponenteNuevo::productoId),
             campo("cantidad", &ComponenteNuevo::cantidad));

POS_REGISTRO(Departamento,
             campo("id", &Departamento::id),
             campo("nombre", &Departamento::nombre),
             campo("categorias", &Departamento::categorias));

POS_REGISTRO(Categoria,
             campo("id", &Categoria::id),
             campo("nombre", &Categoria::nombre),
             campo("departamentoId", &Categoria::departamentoId),
             campo("departamento", &Categoria::departamento),
             campo("productos", &Categoria::productos));

// The product's key is id here but productoId in ComponentePack.
POS_REGISTRO(ProductoEnGrupo,
             campo("id", &ProductoEnGrupo::id),
             campo("codigo", &ProductoEnGrupo::codigo),
             campo("nombre", &ProductoEnGrupo::nombre));

POS_REGISTRO(GrupoPromocion,
             campo("nombre", &GrupoPromocion::nombre),
             campo("cantidad", &GrupoPromocion::cantidad),
             campo("productos", &GrupoPromocion::productos));

POS_REGISTRO(Promocion,
             campo("id", &Promocion::id),
             campo("nombre", &Promocion::nombre),
             campo("precio", &Promocion::precio),
             campo("activa", &Promocion::activa),
             campo("desde", &Promocion::desde),
             campo("hasta", &Promocion::hasta),
             campo("grupos", &Promocion::grupos));

POS_REGISTRO(ComponentePack,
             campo("productoId", &ComponentePack::productoId),
             campo("codigo", &ComponentePack::codigo),
             campo("nombre", &ComponentePack::nombre),
             campo("cantidad", &ComponentePack::cantidad),
             campo("stock", &ComponentePack::stock));

}  // namespace pos
