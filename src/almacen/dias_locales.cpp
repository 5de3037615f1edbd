#include "almacen/dias_locales.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "plataforma/reloj.hpp"

namespace pos::almacen {
namespace {

constexpr std::int64_t kMsDia = 86400000;

// The days date() writes with four digits: 0000-01-01 to 9999-12-31.
const std::int64_t kPrimerDia = dias_desde_civil(0, 1, 1);
const std::int64_t kUltimoDia = dias_desde_civil(9999, 12, 31);

// Bounds past either end of the stored form: every stored instant sorts after "" and before "~".
constexpr const char* kAntesDeTodo = "";
constexpr const char* kDespuesDeTodo = "~";

std::string texto_dia(std::int64_t dia) {
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_desde_dias(dia, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buf;
}

std::string texto_instante(std::int64_t ms) {
    const std::int64_t dia = ms >= 0 ? ms / kMsDia : -((-ms + kMsDia - 1) / kMsDia);
    const std::int64_t en_dia = ms - dia * kMsDia;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_desde_dias(dia, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(en_dia / 3600000), static_cast<long long>(en_dia / 60000 % 60),
                  static_cast<long long>(en_dia / 1000 % 60), static_cast<long long>(en_dia % 1000));
    return buf;
}

// Day texts sort as the days do, so the days a text comparison keeps are found by bisection.
// The first day whose text is `texto` or later (`despues`: later only); one past the last
// day when there is none.
std::int64_t primer_dia(std::string_view texto, bool despues) {
    std::int64_t desde = kPrimerDia, hasta = kUltimoDia + 1;
    while (desde < hasta) {
        const std::int64_t medio = desde + (hasta - desde) / 2;
        const std::string t = texto_dia(medio);
        if (despues ? t > texto : t >= texto) {
            hasta = medio;
        } else {
            desde = medio + 1;
        }
    }
    return desde;
}

// Whether SQLite puts the instant `ms` on local day `dia` or a later one.
Resultado<bool> alcanza(Base& base, std::int64_t ms, const std::string& dia) {
    POS_ASIGNAR(const auto si, base.valor<std::optional<std::int64_t>>("SELECT date(?1, 'localtime') >= ?2",
                                                                      texto_instante(ms), dia));
    return si.value_or(0) != 0;
}

// The first instant that SQLite's date() puts on local day `dia` or later, as text.
Resultado<std::string> inicio_dia(Base& base, std::int64_t dia) {
    if (dia <= kPrimerDia) return std::string(kAntesDeTodo);
    if (dia > kUltimoDia) return std::string(kDespuesDeTodo);
    const std::string texto = texto_dia(dia);
    const std::int64_t candidato = inicio_dia_local(dia) * 1000;
    POS_ASIGNAR(const auto exacto, base.valor<std::optional<std::int64_t>>(
                                       "SELECT date(?1, 'localtime') < ?3 AND date(?2, 'localtime') >= ?3",
                                       texto_instante(candidato - 1), texto_instante(candidato), texto));
    if (exacto.value_or(0) != 0) return texto_instante(candidato);

    // SQLite reads the zone's rules its own way for years outside 1970–2037, and its versions
    // differ on the fraction of a second at a change of clocks: then its word decides.
    std::int64_t antes = candidato - 2 * kMsDia, desde = candidato + 2 * kMsDia;
    while (desde - antes > 1) {
        const std::int64_t medio = antes + (desde - antes) / 2;
        POS_ASIGNAR(const bool ya, alcanza(base, medio, texto));
        if (ya) {
            desde = medio;
        } else {
            antes = medio;
        }
    }
    return texto_instante(desde);
}

RangoInstantes vacio() { return RangoInstantes{kAntesDeTodo, kAntesDeTodo}; }

}  // namespace

Resultado<RangoInstantes> rango_dias_locales(Base& base, std::string_view desde, std::string_view hasta) {
    const std::int64_t primero = primer_dia(desde, false);
    const std::int64_t despues = primer_dia(hasta, true);
    if (primero >= despues) return vacio();
    RangoInstantes rango;
    POS_ASIGNAR(rango.desde, inicio_dia(base, primero));
    POS_ASIGNAR(rango.hasta, inicio_dia(base, despues));
    return rango;
}

Resultado<RangoInstantes> rango_dia_local(Base& base, std::string_view fecha) {
    const std::int64_t dia = primer_dia(fecha, false);
    if (dia > kUltimoDia || texto_dia(dia) != fecha) return vacio();
    RangoInstantes rango;
    POS_ASIGNAR(rango.desde, inicio_dia(base, dia));
    POS_ASIGNAR(rango.hasta, inicio_dia(base, dia + 1));
    return rango;
}

Resultado<std::string> inicio_dias_locales(Base& base, std::string_view desde) {
    return inicio_dia(base, primer_dia(desde, false));
}

}  // namespace pos::almacen
