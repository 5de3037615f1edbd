/*
 * Reads products with a stock figure worked out at query time, and creates or changes them along
 * with their events. The reads share one SELECT, whose column order producto_de_fila relies on by
 * position. Both writes validate and normalise the input first, then write the row and queue the
 * event in one transaction, and finally read the product back through that same SELECT. Initial
 * stock is written as a ledger movement, not as a field of the product.
 */
#include "catalogo/productos.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "texto.hpp"
#include "uuid.hpp"

namespace pos {
namespace {

// Each ledger sum is answered by suma_stock, which gives exactly what the correlated sum
// over movimientos_stock gives, from memory.
constexpr std::string_view kExpresionStock =
    "(CASE WHEN EXISTS (SELECT 1 FROM pack_componentes pc WHERE pc.pack_id = productos.id)"
    " THEN (SELECT MIN(suma_stock(pc.componente_id) / pc.cantidad)"
    " FROM pack_componentes pc WHERE pc.pack_id = productos.id)"
    " ELSE suma_stock(productos.id)"
    " END)";

// The match is exact, so "KG" or an empty unit is refused.
Hecho validar_unidad(std::string_view unidad) {
    if (unidad == "u" || unidad == "kg") return {};
    return fallo("Unidad desconocida: debe ser por unidad o por kilo");
}

// None is written as JSON null, which keeps the key in the event.
nlohmann::json opcional_json(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

// The expression names productos.id, so the enclosing query must expose the table under that name,
// without an alias. For a pack needing 2 of a component with stock 7 and 4 of one with stock 9,
// the divisions give 3 and 2, and the pack's stock is 2.
std::string_view expresion_stock() { return kExpresionStock; }

// The text is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::string& consulta_productos() {
    static const std::string sql =
        "SELECT id, codigo, codigo_barras, nombre, precio_unitario, " + std::string(kExpresionStock) +
        ", categoria_id, EXISTS (SELECT 1 FROM pack_componentes pc WHERE pc.pack_id = productos.id), unidad"
        " FROM productos";
    return sql;
}

// Positions 0 to 8 follow the SELECT list of consulta_productos; adding or moving a column there
// means changing the indexes here too. The first column that cannot be read ends the conversion
// with its failure.
Resultado<Producto> producto_de_fila(const almacen::Sentencia& fila) {
    Producto p;
    POS_ASIGNAR(p.id, fila.columna<std::string>(0));
    POS_ASIGNAR(p.codigo, fila.columna<std::string>(1));
    POS_ASIGNAR(p.codigoBarras, fila.columna<std::optional<std::string>>(2));
    POS_ASIGNAR(p.nombre, fila.columna<std::string>(3));
    POS_ASIGNAR(p.precioUnitario, fila.columna<std::int64_t>(4));
    POS_ASIGNAR(p.stock, fila.columna<std::int64_t>(5));
    POS_ASIGNAR(p.categoriaId, fila.columna<std::optional<std::string>>(6));
    POS_ASIGNAR(p.esPack, fila.columna<bool>(7));
    POS_ASIGNAR(p.unidad, fila.columna<std::string>(8));
    return p;
}

// The statement must arrive with its parameters bound and not yet stepped, since a row already
// stepped onto would be skipped. No rows gives an empty list; a failure midway discards the
// products read so far.
Resultado<std::vector<Producto>> productos_de_sentencia(almacen::Sentencia& sentencia) {
    std::vector<Producto> productos;
    for (;;) {
        POS_ASIGNAR(const bool hay, sentencia.paso());
        if (!hay) break;
        POS_ASIGNAR(Producto p, producto_de_fila(sentencia));
        productos.push_back(std::move(p));
    }
    return productos;
}

Resultado<Producto> leer_producto(almacen::Base& base, std::string_view id) {
    // Kept static, so the WHERE is appended once and not on each read.
    static const std::string sql = consulta_productos() + " WHERE id = ?1";
    POS_ASIGNAR(auto st, base.preparar(sql));
    POS_PROPAGAR(st.ligar_todos(id));
    POS_ASIGNAR(const bool hay, st.paso());
    // An unknown identifier is a failure here, unlike precio_actual, which reports it as none.
    if (!hay) return fallo(almacen::kSinFilas);
    return producto_de_fila(st);
}

// IS NOT is used because `excluir` may be NULL: `id <> NULL` would match no row, while `id IS NOT
// NULL` lets the check cover the whole table. Inactive products count as well, so their codes stay
// taken.
Resultado<bool> codigo_ocupado(almacen::Base& base, std::string_view codigo, std::optional<std::string_view> excluir) {
    return base.valor<bool>("SELECT EXISTS (SELECT 1 FROM productos WHERE codigo = ?1 AND id IS NOT ?2)",
                            recortar_espacios(codigo), excluir);
}

// Emptiness is tested after trimming, so a field holding just spaces is stored as NULL and not as
// blank text.
std::optional<std::string> normalizar_codigo_barras(const std::optional<std::string>& codigo_barras) {
    if (!codigo_barras) return std::nullopt;
    const std::string_view recortado = recortar_espacios(*codigo_barras);
    if (recortado.empty()) return std::nullopt;
    return std::string(recortado);
}

Hecho categoria_existe(almacen::Base& base, const std::optional<std::string>& categoria_id) {
    if (!categoria_id) return {};
    POS_ASIGNAR(const bool existe,
                base.valor<bool>("SELECT EXISTS (SELECT 1 FROM categorias WHERE id = ?1)", *categoria_id));
    if (!existe) return fallo("La categoría elegida no existe");
    return {};
}

// The two layers keep separate a read that failed and a product that does not exist.
Resultado<std::optional<std::int64_t>> precio_actual(almacen::Base& base, std::string_view id) {
    POS_ASIGNAR(const auto fila,
                (base.fila_opcional<std::int64_t>("SELECT precio_unitario FROM productos WHERE id = ?1", id)));
    if (!fila) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(std::get<0>(*fila));
}

// The price may be 0. The description is measured after trimming, so one letter surrounded by
// spaces is too short.
Hecho validar_producto(std::string_view codigo, std::string_view nombre, std::int64_t precio) {
    // A code that passes has no white space at all, so trimming it never changes it.
    if (recortar_espacios(codigo).empty() || tiene_espacios(codigo)) {
        return fallo("El código interno no puede estar vacío ni tener espacios");
    }
    if (contar_caracteres(recortar_espacios(nombre)) < 2) return fallo("Falta la descripción del producto");
    if (precio < 0) return fallo("El precio no puede ser negativo");
    return {};
}

// The checks run from cheap to costly, with the plain value tests ahead of most lookups, and
// nothing is written until they pass. The caller supplies the product's identifier and creation
// time; the time also dates the stock movement and the event.
Resultado<Producto> crear_producto(almacen::Base& base, std::string_view terminal, const NuevoProducto& producto) {
    POS_PROPAGAR(validar_producto(producto.codigo, producto.nombre, producto.precioUnitario));
    if (producto.stockInicial < 0) return fallo("El stock inicial no puede ser negativo");
    POS_PROPAGAR(categoria_existe(base, producto.categoriaId));
    POS_PROPAGAR(validar_unidad(producto.unidad));
    const std::string codigo(recortar_espacios(producto.codigo));
    // There is no row to leave out yet, so the code is compared with those of the whole table.
    POS_ASIGNAR(const bool ocupado, codigo_ocupado(base, codigo, std::nullopt));
    if (ocupado) return fallo("Ya existe un producto con el código " + codigo);
    const std::optional<std::string> codigo_barras = normalizar_codigo_barras(producto.codigoBarras);
    const std::string nombre(recortar_espacios(producto.nombre));

    POS_PROPAGAR(almacen::transaccion(base, [&]() -> Hecho {
        POS_PROPAGAR(base.ejecutar(
            "INSERT INTO productos (id, codigo, codigo_barras, nombre, precio_unitario, categoria_id, unidad)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            producto.id, codigo, codigo_barras, nombre, producto.precioUnitario, producto.categoriaId,
            producto.unidad));
        // Zero stock writes no movement. That leaves the ledger empty for the product, so
        // modificar_producto still allows its unit to be changed. The movement's documento_id is
        // the product's own identifier, through the reuse of ?2.
        if (producto.stockInicial != 0) {
            POS_PROPAGAR(base.ejecutar(
                "INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion, documento_id,"
                " ocurrido_en) VALUES (?1, ?2, ?3, 'ajuste_inicial', 'sin lote', 'bodega principal', ?2, ?4)",
                nuevo_uuid_v7(), producto.id, producto.stockInicial, producto.creadoEn));
        }
        // The body carries the trimmed code and name and the normalised barcode, matching the row
        // just inserted.
        const nlohmann::json cuerpo = {
            {"id", producto.id},
            {"codigo", codigo},
            {"codigoBarras", opcional_json(codigo_barras)},
            {"nombre", nombre},
            {"precioUnitario", producto.precioUnitario},
            {"stockInicial", producto.stockInicial},
            {"categoriaId", opcional_json(producto.categoriaId)},
            {"unidad", producto.unidad},
        };
        return almacen::encolar_evento(base, "producto.creado", 1, terminal, producto.creadoEn, cuerpo);
    }));
    // Reading back after the transaction returns the stored values, with the stock derived from
    // the ledger.
    return leer_producto(base, producto.id);
}

// Fields are replaced as a whole, so a category or barcode missing from `cambios` is cleared and
// not kept. Stock is not among them.
Resultado<Producto> modificar_producto(almacen::Base& base, std::string_view terminal, std::string_view id,
                                       const CambiosProducto& cambios, std::string_view instante) {
    POS_PROPAGAR(validar_producto(cambios.codigo, cambios.nombre, cambios.precioUnitario));
    POS_PROPAGAR(categoria_existe(base, cambios.categoriaId));
    POS_PROPAGAR(validar_unidad(cambios.unidad));

    // One query fetches the stored unit and whether the ledger has movements for the product; no
    // row means the product does not exist.
    POS_ASIGNAR(const auto actual,
                (base.fila_opcional<std::string, bool>(
                    "SELECT unidad, EXISTS (SELECT 1 FROM movimientos_stock WHERE producto_id = ?1)"
                    " FROM productos WHERE id = ?1",
                    id)));
    if (!actual) return fallo("El producto no existe");
    const auto& [unidad_guardada, con_movimientos] = *actual;
    // Ledger quantities carry no unit of their own, so switching from "u" to "kg" would change
    // what a stored 5 means. Sending the same unit again is fine.
    if (cambios.unidad != unidad_guardada && con_movimientos) {
        return fallo("No se puede cambiar la unidad de un producto con stock o ventas: crea uno nuevo");
    }
    // The old price has to be read before the UPDATE, because the event reports it beside the new
    // one.
    POS_ASIGNAR(const auto precio_anterior, precio_actual(base, id));
    if (!precio_anterior) return fallo("El producto no existe");

    const std::string codigo(recortar_espacios(cambios.codigo));
    // Passing the product's own identifier lets it keep its current code.
    POS_ASIGNAR(const bool ocupado, codigo_ocupado(base, codigo, id));
    if (ocupado) return fallo("Ya existe otro producto con el código " + codigo);
    const std::optional<std::string> codigo_barras = normalizar_codigo_barras(cambios.codigoBarras);
    const std::string nombre(recortar_espacios(cambios.nombre));

    POS_PROPAGAR(almacen::transaccion(base, [&]() -> Hecho {
        POS_PROPAGAR(base.ejecutar(
            "UPDATE productos SET codigo = ?2, codigo_barras = ?3, nombre = ?4, precio_unitario = ?5, activo = ?6,"
            " categoria_id = ?7, unidad = ?8 WHERE id = ?1",
            id, codigo, codigo_barras, nombre, cambios.precioUnitario, std::int64_t{cambios.activo ? 1 : 0},
            cambios.categoriaId, cambios.unidad));
        const nlohmann::json cuerpo = {
            {"id", std::string(id)},
            {"codigo", codigo},
            {"codigoBarras", opcional_json(codigo_barras)},
            {"nombre", nombre},
            {"precioUnitario", cambios.precioUnitario},
            {"precioAnterior", *precio_anterior},
            {"activo", cambios.activo},
            {"categoriaId", opcional_json(cambios.categoriaId)},
            {"unidad", cambios.unidad},
        };
        return almacen::encolar_evento(base, "producto.modificado", 1, terminal, instante, cuerpo);
    }));
    return leer_producto(base, id);
}

// The GLOB test keeps codes without a non-digit character, and the length test drops empty and
// long ones. The cast compares by value, so "12", "A5" and "0040" give a maximum of 40 and the
// suggestion "41", without leading zeros. COALESCE covers the case where no code qualifies: 0 + 1
// gives "1".
Resultado<std::string> sugerir_codigo(almacen::Base& base) {
    POS_ASIGNAR(const std::int64_t mayor,
                base.valor<std::int64_t>("SELECT COALESCE(MAX(CAST(codigo AS INTEGER)), 0) FROM productos"
                                         " WHERE codigo NOT GLOB '*[^0-9]*' AND length(codigo) BETWEEN 1 AND 9"));
    return std::to_string(mayor + 1);
}

}  // namespace pos
