/*
 * Checks the conversion of local calendar days into ranges of UTC instants stored as text. The
 * first test compares fixed ranges for one zone around its clock changes, with malformed and
 * reversed dates among the inputs. The second fills a table with instants in several zones and
 * requires each range to select the same rows as SQLite's own local date. Both set the time zone
 * before creating the store, and ranges are half-open: the start belongs to them, the end does
 * not.
 */
#include "almacen/dias_locales.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "plataforma/reloj.hpp"

namespace pos {
namespace {

using almacen::RangoInstantes;

// The stored form of an instant, also before 1970.
std::string instante(std::int64_t ms) {
    // Rounds down for negative values too, where plain division would round towards zero. For ms =
    // -1 the day is -86400000 / 86400000 = -1 and the rest is 86399999, which gives
    // 1969-12-31T23:59:59.999Z.
    const std::int64_t dia = (ms >= 0 ? ms : ms - 86399999) / 86400000;
    const std::int64_t en_dia = ms - dia * 86400000;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_desde_dias(dia, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(en_dia / 3600000), static_cast<long long>(en_dia / 60000 % 60),
                  static_cast<long long>(en_dia / 1000 % 60), static_cast<long long>(en_dia % 1000));
    return buf;
}

TEST(DiasLocales, SantiagoAlCambiarLaHora) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    prueba::Tienda t;
    struct Caso {
        const char* desde;
        const char* hasta;
        RangoInstantes rango;
    };
    // A pair of empty texts is the empty range, since no text sorts before "". "~" sorts after the
    // digits, so as an end it leaves the range open, as in the last case.
    const Caso casos[] = {
        // UTC−3 in summer: the day starts at 03:00 UTC.
        {"2025-03-07", "2025-03-07", {"2025-03-07T03:00:00.000Z", "2025-03-08T03:00:00.000Z"}},
        // Saturday 5 April has 25 hours: at its 24:00 the clocks go back to 23:00.
        {"2025-04-05", "2025-04-05", {"2025-04-05T03:00:00.000Z", "2025-04-06T04:00:00.000Z"}},
        // Saturday 6 September ends at 24:00 UTC−4 and Sunday starts at 01:00 UTC−3: 23 hours.
        {"2025-09-06", "2025-09-06", {"2025-09-06T04:00:00.000Z", "2025-09-07T04:00:00.000Z"}},
        {"2025-09-07", "2025-09-07", {"2025-09-07T04:00:00.000Z", "2025-09-08T03:00:00.000Z"}},
        {"2025-04-01", "2025-09-30", {"2025-04-01T03:00:00.000Z", "2025-10-01T03:00:00.000Z"}},
        // Texts compared as texts: "2025-03" is before every day of March, "2025-03-31x" after its last.
        {"2025-03", "2025-03-31x", {"2025-03-01T03:00:00.000Z", "2025-04-01T03:00:00.000Z"}},
        {"2025-03-08", "2025-03-06", {"", ""}},
        {"marzo", "marzo", {"", ""}},
        {"9999-12-31", "~", {"9999-12-31T03:00:00.000Z", "~"}},
    };
    for (const Caso& c : casos) {
        auto r = almacen::rango_dias_locales(t.base(), c.desde, c.hasta);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(std::tie(r->desde, r->hasta), std::tie(c.rango.desde, c.rango.hasta)) << c.desde << " " << c.hasta;
    }

    struct CasoDia {
        const char* fecha;
        RangoInstantes rango;
    };
    // The single-day form wants an exact, existing date: a day that is not in the calendar, a
    // missing zero or a trailing space gives the empty range.
    const CasoDia dias[] = {
        {"2025-09-07", {"2025-09-07T04:00:00.000Z", "2025-09-08T03:00:00.000Z"}},
        {"2025-02-30", {"", ""}},
        {"2025-9-7", {"", ""}},
        {"2025-09-07 ", {"", ""}},
    };
    for (const CasoDia& c : dias) {
        auto r = almacen::rango_dia_local(t.base(), c.fecha);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(std::tie(r->desde, r->hasta), std::tie(c.rango.desde, c.rango.hasta)) << c.fecha;
    }
    EXPECT_EQ(*almacen::inicio_dias_locales(t.base(), "2025-09-07"), "2025-09-07T04:00:00.000Z");
    // "2025-09" sorts before "2025-09-01", so the first matching day is 1 September, which starts
    // at 04:00 UTC. "hoy" sorts after every date that starts with a digit, so no instant
    // qualifies.
    EXPECT_EQ(*almacen::inicio_dias_locales(t.base(), "2025-09"), "2025-09-01T04:00:00.000Z");
    EXPECT_EQ(*almacen::inicio_dias_locales(t.base(), "hoy"), "~");
}

// The three forms against date(x, 'localtime') itself, on instants at and around every half
// hour of days that hold changes of clocks, in zones with such changes at midnight, at 02:00
// by half an hour, at a half-hour offset, and in years where SQLite reads the rules of
// another year than the C library does.
TEST(DiasLocales, LasMismasFilasQueLaFechaDeSqlite) {
    struct Zona {
        const char* nombre;
        std::vector<std::int64_t> dias;  // first days of ten-day windows
    };
    // The windows are not in date order, and the last one for Santiago runs from 1969-12-27 to
    // 1970-01-05, across the zero of the millisecond count.
    const Zona zonas[] = {
        {"America/Santiago",
         {dias_desde_civil(2025, 4, 1), dias_desde_civil(2025, 9, 2), dias_desde_civil(2024, 9, 4),
          dias_desde_civil(2040, 3, 5), dias_desde_civil(1969, 12, 27)}},
        {"Australia/Lord_Howe", {dias_desde_civil(2025, 4, 1), dias_desde_civil(2025, 10, 1)}},
        {"Asia/Kolkata", {dias_desde_civil(2025, 3, 1)}},
    };
    // A fixed seed gives the same instants on every run, so a failure can be repeated.
    std::mt19937_64 azar(17);
    for (const Zona& zona : zonas) {
        SCOPED_TRACE(zona.nombre);
        const prueba::ZonaHoraria tz(zona.nombre);
        prueba::Tienda t;
        t.ejecutar("CREATE TABLE instantes (x TEXT NOT NULL)");
        // The ASSERT leaves only this lambda: a failed insert is recorded but does not stop the
        // loops that call it.
        auto insertar = [&](std::int64_t ms) {
            ASSERT_TRUE(t.base().ejecutar("INSERT INTO instantes (x) VALUES (?1)", instante(ms)));
        };
        std::vector<std::string> fechas;
        // One transaction around the inserts spares a commit for each row; a day alone adds 48 * 4
        // + 1 = 193 rows.
        ASSERT_TRUE(t.base().ejecutar_lote("BEGIN"));
        for (const std::int64_t primero : zona.dias) {
            for (std::int64_t dia = primero; dia < primero + 10; ++dia) {
                for (std::int64_t media_hora = 0; media_hora < 48; ++media_hora) {
                    const std::int64_t ms = dia * 86400000 + media_hora * 1800000;
                    for (const std::int64_t d : {-501, -500, -1, 0}) insertar(ms + d);
                }
                insertar(dia * 86400000 + static_cast<std::int64_t>(azar() % 86400000));
                auto f = t.base().valor<std::string>("SELECT substr(?1, 1, 10)", instante(dia * 86400000));
                ASSERT_TRUE(f);
                fechas.push_back(*f);
            }
        }
        ASSERT_TRUE(t.base().ejecutar_lote("COMMIT"));

        using Huella = std::tuple<std::int64_t, std::int64_t>;
        // Reduces the selected rows to their count and the sum of their rowids, so equal
        // selections give equal pairs. COALESCE is needed because SUM over no rows is NULL.
        // Conditions that use just ?1 ignore the second argument.
        auto huella = [&](const std::string& condicion, const std::string& a, const std::string& b) {
            auto st = t.base().preparar_sin_cache("SELECT COUNT(*), COALESCE(SUM(rowid), 0) FROM instantes WHERE " +
                                                  condicion);
            EXPECT_TRUE(st);
            const int n = sqlite3_bind_parameter_count(st->crudo());
            EXPECT_TRUE(st->ligar(1, a));
            if (n > 1) EXPECT_TRUE(st->ligar(2, b));
            EXPECT_TRUE(*st->paso());
            return Huella{*st->columna<std::int64_t>(0), *st->columna<std::int64_t>(1)};
        };

        std::vector<std::pair<std::string, std::string>> pares;
        // Pairs every date with itself and with its successor in the list. Where two windows meet,
        // the pair may span a long gap, 2025-04-10 to 2025-09-02, or run backwards, 2025-09-11 to
        // 2024-09-04, and both sides must still agree.
        for (std::size_t i = 0; i < fechas.size(); ++i) {
            pares.emplace_back(fechas[i], fechas[i]);
            if (i + 1 < fechas.size()) pares.emplace_back(fechas[i], fechas[i + 1]);
        }
        // Texts that are not whole dates take part too: a bare month, a date with a letter after
        // it, and the bounds "" and "~", which take in every row.
        pares.emplace_back(fechas.front().substr(0, 7), fechas.back());
        pares.emplace_back(fechas.front(), fechas.back() + "x");
        pares.emplace_back(fechas.back(), fechas.front());
        pares.emplace_back("", "~");
        for (const auto& [desde, hasta] : pares) {
            auto rango = almacen::rango_dias_locales(t.base(), desde, hasta);
            ASSERT_TRUE(rango) << rango.error();
            EXPECT_EQ(huella("x >= ?1 AND x < ?2", rango->desde, rango->hasta),
                      huella("date(x, 'localtime') BETWEEN ?1 AND ?2", desde, hasta))
                << desde << " " << hasta;

            auto dia = almacen::rango_dia_local(t.base(), desde);
            ASSERT_TRUE(dia) << dia.error();
            EXPECT_EQ(huella("x >= ?1 AND x < ?2", dia->desde, dia->hasta), huella("date(x, 'localtime') = ?1", desde, ""))
                << desde;

            auto inicio = almacen::inicio_dias_locales(t.base(), desde);
            ASSERT_TRUE(inicio) << inicio.error();
            EXPECT_EQ(huella("x >= ?1", *inicio, ""), huella("date(x, 'localtime') >= ?1", desde, "")) << desde;
        }
    }
}

}  // namespace
}  // namespace pos
