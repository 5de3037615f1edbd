/*
 * Answers product, sale, client and pack queries straight from the base tables, working out stock
 * and balances by adding up movements on every call. The three product queries share one select
 * list, into which the stock expression is spliced; the two searches among them then load special
 * prices into the rows found. Errors travel back through the result type, so a failing step ends
 * the query.
 */
#include "apoyo/referencia.hpp"

#include <unicode/utf8.h>

#include "catalogo/precios.hpp"
#include "catalogo/productos.hpp"
#include "texto.hpp"
#include "ventas/clientes.hpp"
#include "ventas/busqueda.hpp"
#include "ventas/ventas.hpp"

namespace pos::prueba {
namespace {

// Gives the product queries the same nine columns in the same order, ready for the shared row
// readers. The table has no alias because the subqueries refer to `productos.id`.
std::string columnas_directas() {
    return std::string("SELECT id, codigo, codigo_barras, nombre, precio_unitario, ") + kStockDirecto +
           ", categoria_id, EXISTS (SELECT 1 FROM pack_componentes pc WHERE pc.pack_id = productos.id), unidad"
           " FROM productos";
}

// Splits at white space of any length, so leading, trailing and doubled spaces produce no empty
// words.
std::vector<std::string> palabras(std::string_view texto) {
    std::vector<std::string> lista;
    std::string actual;
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t aqui = i;
        UChar32 c;
        // Moves `i` past one whole code point, so the bytes from `aqui` to `i` are that character
        // and a multi-byte letter is never split.
        U8_NEXT(s, i, n, c);
        if (es_espacio(c)) {
            if (!actual.empty()) lista.push_back(std::move(actual));
            // A moved-from string has no promised content, so it is cleared before the next word.
            actual.clear();
        } else {
            actual.append(texto.substr(static_cast<std::size_t>(aqui), static_cast<std::size_t>(i - aqui)));
        }
    }
    if (!actual.empty()) lista.push_back(std::move(actual));
    return lista;
}

Resultado<std::vector<Producto>> con_precios(almacen::Base& base, Resultado<std::vector<Producto>> productos) {
    // A failed query is handed on as it is, before the list is touched.
    if (!productos) return productos;
    POS_PROPAGAR(cargar_precios_especiales(base, *productos));
    return productos;
}

}  // namespace

// A product with components is a pack, and its stock is how many whole packs its scarcest
// component allows. With 10 and 7 units in stock and 2 and 3 needed per pack, integer division
// gives 5 and 2, so the stock is 2. Other products get the sum of their movements, or 0 when there
// are none.
const char* const kStockDirecto =
    "(CASE WHEN EXISTS (SELECT 1 FROM pack_componentes pc WHERE pc.pack_id = productos.id)"
    " THEN (SELECT MIN((SELECT COALESCE(SUM(m.cantidad), 0) FROM movimientos_stock m"
    " WHERE m.producto_id = pc.componente_id) / pc.cantidad)"
    " FROM pack_componentes pc WHERE pc.pack_id = productos.id)"
    " ELSE (SELECT COALESCE(SUM(m.cantidad), 0) FROM movimientos_stock m WHERE m.producto_id = productos.id)"
    " END)";

Resultado<Producto> leer_producto_directo(almacen::Base& base, std::string_view id) {
    // Unlike the searches, this has no `activo` filter, so inactive products are found too, and it
    // does not go through `con_precios`.
    POS_ASIGNAR(auto st, base.preparar_sin_cache(columnas_directas() + " WHERE id = ?1"));
    POS_PROPAGAR(st.ligar_todos(id));
    POS_ASIGNAR(const bool hay, st.paso());
    // An unknown id is an error here, whereas the searches return an empty list.
    if (!hay) return fallo(almacen::kSinFilas);
    return producto_de_fila(st);
}

Resultado<std::vector<Producto>> buscar_productos_directo(almacen::Base& base, std::string_view texto,
                                                        std::int64_t limite) {
    POS_ASIGNAR(const std::string plegado, sin_tildes(texto));
    const std::vector<std::string> lista = palabras(plegado);
    // Blank text returns before any SQL is built; with no words the name condition would be an
    // empty pair of parentheses, which is a syntax error.
    if (lista.empty()) return std::vector<Producto>{};
    // The code is compared with the whole trimmed text, not word by word.
    POS_ASIGNAR(const std::string codigo, sin_tildes(recortar_espacios(texto)));
    std::string sql = columnas_directas() + " WHERE activo = 1 AND ((";
    // Every word must appear in the name, in any order. For "pan int" the values are ?1 "%pan%",
    // ?2 "%int%", ?3 "pan int%" for the start of the code, and ?4 the limit. Only the placeholder
    // numbers go into the SQL; the words are bound.
    for (std::size_t idx = 0; idx < lista.size(); ++idx) {
        if (idx > 0) sql += " AND ";
        sql += "sin_tildes(nombre) LIKE ?" + std::to_string(idx + 1) + " ESCAPE '\\'";
    }
    const std::size_t n = lista.size();
    sql += ") OR sin_tildes(codigo) LIKE ?" + std::to_string(n + 1) + " ESCAPE '\\') ORDER BY nombre LIMIT ?" +
           std::to_string(n + 2);
    POS_ASIGNAR(auto st, base.preparar_sin_cache(sql));
    for (std::size_t idx = 0; idx < n; ++idx) {
        // The ESCAPE clause makes a wildcard preceded by a backslash match literally. The outer
        // percent signs are added after escaping so that they keep their meaning.
        POS_PROPAGAR(st.ligar(static_cast<int>(idx + 1), "%" + escapar_like(lista[idx]) + "%"));
    }
    POS_PROPAGAR(st.ligar(static_cast<int>(n + 1), escapar_like(codigo) + "%"));
    POS_PROPAGAR(st.ligar(static_cast<int>(n + 2), limite));
    return con_precios(base, productos_de_sentencia(st));
}

Resultado<std::vector<Producto>> buscar_por_codigo_directo(almacen::Base& base, std::string_view codigo) {
    // The comparison in ORDER BY is 1 or 0, so products whose own code matches come before those
    // that match only by barcode. ?1 is used three times but bound once.
    POS_ASIGNAR(auto st, base.preparar_sin_cache(columnas_directas() +
                                                 " WHERE activo = 1 AND (codigo = ?1 OR codigo_barras = ?1)"
                                                 " ORDER BY codigo = ?1 DESC, nombre"));
    POS_PROPAGAR(st.ligar_todos(recortar_espacios(codigo)));
    return con_precios(base, productos_de_sentencia(st));
}

Resultado<std::vector<VentaReciente>> ventas_recientes_directo(almacen::Base& base, std::int64_t limite) {
    // NOT INDEXED keeps SQLite from using an index on the sales table, so the order comes from an
    // explicit sort. Sales with the same time are ordered by number, highest first, and a sale
    // without payments shows 0 collected.
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::int64_t, std::string, std::int64_t,
                                        std::int64_t, std::string>(
                                "SELECT v.id, v.terminal, v.numero, v.creada_en, v.total,"
                                " COALESCE((SELECT SUM(p.total_cobrado) FROM venta_pagos p WHERE p.venta_id = v.id), 0),"
                                " v.tipo FROM ventas v NOT INDEXED ORDER BY v.creada_en DESC, v.numero DESC LIMIT ?1",
                                limite)));
    std::vector<VentaReciente> ventas;
    // Bound by reference so that the strings can be moved out of `filas`, which is not used
    // afterwards.
    for (auto& [id, terminal, numero, creada_en, total, cobrado, tipo] : filas) {
        ventas.push_back(VentaReciente{std::move(id), formatear_folio(terminal, numero), std::move(creada_en), total,
                                       cobrado, std::move(tipo)});
    }
    return ventas;
}

Resultado<std::vector<Cliente>> buscar_clientes_directo(almacen::Base& base, std::string_view texto,
                                                       std::int64_t limite) {
    POS_ASIGNAR(const std::string plegado, sin_tildes(recortar_espacios(texto)));
    // Blank text turns into '%%', which lists the active clients up to the limit. The balance adds
    // each 'cargo' and subtracts every other type, so 5000 charged and 2000 of another type leave
    // 3000. ORDER BY 6 refers to that sixth column, highest balance first.
    POS_ASIGNAR(auto st, base.preparar_sin_cache(
                             "SELECT c.id, c.nombre, c.rut, c.telefono, c.limite_credito,"
                             " (SELECT COALESCE(SUM(CASE k.tipo WHEN 'cargo' THEN k.monto ELSE -k.monto END), 0)"
                             " FROM cuenta_corriente k NOT INDEXED WHERE k.cliente_id = c.id)"
                             " FROM clientes c WHERE c.activo = 1 AND (?1 = '%%' OR sin_tildes(c.nombre) LIKE ?1"
                             " OR c.rut LIKE ?1) ORDER BY 6 DESC, c.nombre LIMIT ?2"));
    POS_PROPAGAR(st.ligar_todos("%" + plegado + "%", limite));
    std::vector<Cliente> clientes;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        // A row that cannot be read ends the whole search with its error; no partial list is
        // returned.
        POS_ASIGNAR(auto c, cliente_de_fila(st));
        clientes.push_back(std::move(c));
    }
    return clientes;
}

Resultado<std::vector<ComponentePack>> componentes_pack_directo(almacen::Base& base, std::string_view pack_id) {
    // Each row joins the units one pack needs with the component's own stock, summed from its
    // movements. An id that is unknown or is not a pack gives an empty list, not an error.
    POS_ASIGNAR(auto filas,
                (base.filas<std::string, std::string, std::string, std::int64_t, std::int64_t>(
                    "SELECT p.id, p.codigo, p.nombre, pc.cantidad,"
                    " (SELECT COALESCE(SUM(m.cantidad), 0) FROM movimientos_stock m WHERE m.producto_id = p.id)"
                    " FROM pack_componentes pc JOIN productos p ON p.id = pc.componente_id"
                    " WHERE pc.pack_id = ?1 ORDER BY p.nombre",
                    pack_id)));
    std::vector<ComponentePack> componentes;
    for (auto& [id, codigo, nombre, cantidad, stock] : filas) {
        componentes.push_back({std::move(id), std::move(codigo), std::move(nombre), cantidad, stock});
    }
    return componentes;
}

}  // namespace pos::prueba
