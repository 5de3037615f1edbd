#include "ventas/busqueda.hpp"

#include <unicode/utf8.h>

#include "catalogo/precios.hpp"
#include "catalogo/productos.hpp"
#include "texto.hpp"
#include "texto.hpp"

namespace pos {
namespace {

Resultado<std::vector<Producto>> con_precios(almacen::Base& base, Resultado<std::vector<Producto>> productos) {
    if (!productos) return productos;
    POS_PROPAGAR(cargar_precios_especiales(base, *productos));
    return productos;
}

}  // namespace

std::string escapar_like(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size() + 8);
    for (const char c : texto) {
        if (c == '\\' || c == '%' || c == '_') salida.push_back('\\');
        salida.push_back(c);
    }
    return salida;
}

Resultado<std::vector<Producto>> buscar_productos(almacen::Base& base, std::string_view texto, std::int64_t limite) {
    POS_ASIGNAR(const std::string plegado, sin_tildes(texto));
    const std::vector<std::string_view> lista = palabras(plegado);
    if (lista.empty()) return std::vector<Producto>{};
    POS_ASIGNAR(const std::string codigo, sin_tildes(recortar_espacios(texto)));

    // Only the number of word conditions varies; every value is bound.
    std::string sql = consulta_productos() + " WHERE activo = 1 AND ((";
    for (std::size_t idx = 0; idx < lista.size(); ++idx) {
        if (idx > 0) sql += " AND ";
        sql += "sin_tildes(nombre) LIKE ?" + std::to_string(idx + 1) + " ESCAPE '\\'";
    }
    const std::size_t n = lista.size();
    sql += ") OR sin_tildes(codigo) LIKE ?" + std::to_string(n + 1) + " ESCAPE '\\') ORDER BY nombre LIMIT ?" +
           std::to_string(n + 2);

    POS_ASIGNAR(auto st, base.preparar(sql));
    for (std::size_t idx = 0; idx < n; ++idx) {
        POS_PROPAGAR(st.ligar(static_cast<int>(idx + 1), "%" + escapar_like(lista[idx]) + "%"));
    }
    POS_PROPAGAR(st.ligar(static_cast<int>(n + 1), escapar_like(codigo) + "%"));
    POS_PROPAGAR(st.ligar(static_cast<int>(n + 2), limite));
    return con_precios(base, productos_de_sentencia(st));
}

Resultado<std::vector<Producto>> buscar_por_codigo(almacen::Base& base, std::string_view codigo) {
    static const std::string sql = consulta_productos() +
                                   " WHERE activo = 1 AND (codigo = ?1 OR codigo_barras = ?1)"
                                   " ORDER BY codigo = ?1 DESC, nombre";
    POS_ASIGNAR(auto st, base.preparar(sql));
    POS_PROPAGAR(st.ligar_todos(recortar_espacios(codigo)));
    return con_precios(base, productos_de_sentencia(st));
}

}  // namespace pos
