/*
 * Checks, stores and reloads the special price rules of products. A rule is either "horario", with
 * days and two hours, or "cantidad", with a minimum quantity. Saving validates the full list
 * against the stored list price and then swaps the old set for the new one in a transaction. The
 * days are kept in one text column, joined by commas on the way in and split again on the way out.
 */
#include "catalogo/precios.hpp"

#include <charconv>
#include <cstdint>

namespace pos {
namespace {

constexpr const char* kPrecioFueraDeRango = "El precio especial debe ser mayor que cero y menor que el normal";
constexpr const char* kPrecioInvalido = "Precio especial incompleto o inválido";

// A plain range test does not depend on the locale and is well defined for negative char values,
// unlike std::isdigit.
bool es_digito(char c) { return c >= '0' && c <= '9'; }

// Two bytes read as an unsigned decimal number; a leading plus sign is allowed ("+7").
std::optional<int> leer_dos_cifras(std::string_view parte) {
    if (parte.size() != 2) return std::nullopt;
    if (parte[0] == '+') {
        if (!es_digito(parte[1])) return std::nullopt;
        return parte[1] - '0';
    }
    if (!es_digito(parte[0]) || !es_digito(parte[1])) return std::nullopt;
    return (parte[0] - '0') * 10 + (parte[1] - '0');
}

// A "horario" rule needs at least one day from 0 to 6 and two valid, different hours. Their order
// is not checked, so 22:00 to 02:00 passes. Other types than the two named here fail.
bool regla_valida(const PrecioEspecial& p) {
    if (p.tipo == "horario") {
        if (!p.dias || p.dias->empty()) return false;
        for (const std::int64_t dia : *p.dias) {
            if (dia < 0 || dia > 6) return false;
        }
        if (!hora_valida(p.horaDesde) || !hora_valida(p.horaHasta)) return false;
        // Both hours can be dereferenced because hora_valida has already refused empty ones.
        return *p.horaDesde != *p.horaHasta;
    }
    if (p.tipo == "cantidad") return p.desdeCantidad && *p.desdeCantidad >= 2;
    return false;
}

// Days 1, 3 and 5 become "1,3,5"; an empty list gives empty text.
std::string unir_dias(const std::vector<std::int64_t>& dias) {
    std::string texto;
    for (std::size_t idx = 0; idx < dias.size(); ++idx) {
        if (idx > 0) texto += ',';
        texto += std::to_string(dias[idx]);
    }
    return texto;
}

// A decimal integer with an optional sign, the whole text and nothing else.
std::optional<std::int64_t> leer_entero(std::string_view texto) {
    // std::from_chars takes a minus sign but no plus, so the plus is removed by hand. The second
    // test stops "+-5" from being read as -5.
    if (!texto.empty() && texto[0] == '+') {
        texto.remove_prefix(1);
        if (!texto.empty() && texto[0] == '-') return std::nullopt;
    }
    std::int64_t valor = 0;
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // Refuses empty text, values beyond 64 bits and trailing characters such as "3x".
    if (texto.empty() || ec != std::errc() || fin != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

// The pieces of a stored day list that read as integers; the others are dropped.
std::vector<std::int64_t> partir_dias(std::string_view texto) {
    std::vector<std::int64_t> dias;
    // The piece is read before the exit test, so the last one, which has no comma after it, is
    // kept too. "1,x,3" gives 1 and 3.
    for (;;) {
        const std::size_t coma = texto.find(',');
        if (const auto dia = leer_entero(texto.substr(0, coma))) dias.push_back(*dia);
        if (coma == std::string_view::npos) break;
        texto.remove_prefix(coma + 1);
    }
    return dias;
}

}  // namespace

// Needs exactly one colon with two characters on either side, so "9:30" and "09:30:00" both fail.
bool hora_valida(const std::optional<std::string>& hora) {
    if (!hora) return false;
    const std::string_view texto = *hora;
    const std::size_t dos_puntos = texto.find(':');
    if (dos_puntos == std::string_view::npos || texto.find(':', dos_puntos + 1) != std::string_view::npos) {
        return false;
    }
    const auto horas = leer_dos_cifras(texto.substr(0, dos_puntos));
    const auto minutos = leer_dos_cifras(texto.substr(dos_puntos + 1));
    return horas && minutos && *horas < 24 && *minutos < 60;
}

Hecho guardar_precios_especiales(almacen::Base& base, std::string_view producto_id,
                                 const std::vector<PrecioEspecial>& precios) {
    // Any failure of this read means there is no product to price.
    auto lista = base.valor<std::int64_t>("SELECT precio_unitario FROM productos WHERE id = ?1", producto_id);
    if (!lista) return fallo("El producto no existe");

    // The checks finish before the transaction starts, so one bad rule leaves the stored set
    // untouched. With a list price of 1000, special prices from 1 to 999 pass.
    for (const PrecioEspecial& p : precios) {
        if (p.precio <= 0 || p.precio >= *lista) return fallo(kPrecioFueraDeRango);
        if (!regla_valida(p)) return fallo(kPrecioInvalido);
    }

    return almacen::transaccion(base, [&]() -> Hecho {
        // An empty `precios` stops here in effect: the old rules go and nothing replaces them.
        POS_PROPAGAR(base.ejecutar("DELETE FROM precios_especiales WHERE producto_id = ?1", producto_id));
        for (const PrecioEspecial& p : precios) {
            std::optional<std::string> dias;
            // Without a day list the column stays NULL, which the loader turns back into none.
            if (p.dias) dias = unir_dias(*p.dias);
            POS_PROPAGAR(base.ejecutar(
                "INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad, dias, hora_desde, hora_hasta,"
                " precio) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                p.id, producto_id, p.tipo, p.desdeCantidad, dias, p.horaDesde, p.horaHasta, p.precio));
        }
        return {};
    });
}

// Runs one query per product. Sorting by type puts "cantidad" before "horario". A failed read
// returns at once, leaving later products unfilled.
Hecho cargar_precios_especiales(almacen::Base& base, std::vector<Producto>& productos) {
    for (Producto& producto : productos) {
        POS_ASIGNAR(auto filas,
                    (base.filas<std::string, std::string, std::optional<std::int64_t>, std::optional<std::string>,
                                std::optional<std::string>, std::optional<std::string>, std::int64_t>(
                        "SELECT id, tipo, desde_cantidad, dias, hora_desde, hora_hasta, precio FROM precios_especiales"
                        " WHERE producto_id = ?1 ORDER BY tipo, desde_cantidad, hora_desde",
                        producto.id)));
        std::vector<PrecioEspecial> reglas;
        reglas.reserve(filas.size());
        for (auto& [id, tipo, desde, dias, hora_desde, hora_hasta, precio] : filas) {
            PrecioEspecial p{std::move(id), std::move(tipo), desde, std::nullopt,
                             std::move(hora_desde), std::move(hora_hasta), precio};
            if (dias) p.dias = partir_dias(*dias);
            reglas.push_back(std::move(p));
        }
        producto.preciosEspeciales = std::move(reglas);
    }
    return {};
}

}  // namespace pos
