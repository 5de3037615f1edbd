/*
 * Supplies the time and the sleep through pointers that can be replaced, and converts between day
 * counts, calendar dates and UTC text. The current time flows from the installed clock through the
 * formatter, which splits seconds into a day and a time of day. The start of a local day is found
 * by searching over seconds, turning each probe into a local day number with the date conversion.
 */
#include "plataforma/reloj.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

namespace pos {
namespace {

class RelojReal final : public Reloj {
public:
    Instante sistema() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return Instante{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
    }
    std::chrono::steady_clock::time_point monotono() override { return std::chrono::steady_clock::now(); }
};

class PausaReal final : public Pausa {
public:
    void dormir(std::chrono::seconds duracion) override { std::this_thread::sleep_for(duracion); }
};

RelojReal g_real;
// Null selects the real clock. The pointer does not own its target, so an installed clock must
// outlive its use.
std::atomic<Reloj*> g_reloj{nullptr};
PausaReal g_pausa_real;
std::atomic<Pausa*> g_pausa{nullptr};

}  // namespace

// Howard Hinnant's algorithms, both ways.
void civil_desde_dias(std::int64_t dias, std::int64_t& y, unsigned& m, unsigned& d) {
    // Shifts day 0 to 0000-03-01. With years starting in March the leap day falls last, and
    // 400-year eras of 146097 days repeat exactly.
    dias += 719468;
    const std::int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
    const auto doe = static_cast<unsigned>(dias - era * 146097);
    // Takes out the leap days before dividing by 365. For day 0, `doe` is 135080, `yoe` 369, `doy`
    // 306 and `mp` 10, which gives 1 January 1970.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

std::int64_t dias_desde_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

namespace {

// The local calendar day of second `t`; the UTC day when the C library cannot tell.
std::int64_t dia_local(std::int64_t t) {
    const auto tt = static_cast<time_t>(t);
    tm local{};
    // The fallback also rounds down: second -1 belongs to day -1, not day 0.
    if (!localtime_r(&tt, &local)) return t >= 0 ? t / 86400 : (t - 86399) / 86400;
    return dias_desde_civil(static_cast<std::int64_t>(local.tm_year) + 1900, static_cast<unsigned>(local.tm_mon + 1),
                            static_cast<unsigned>(local.tm_mday));
}

}  // namespace

// Searched rather than asked of mktime, which has no single answer for a midnight that a
// change of clocks skips or repeats. No zone is two days away from UTC.
std::int64_t inicio_dia_local(std::int64_t dia) {
    // The two bounds keep their meaning through the loop, which halves the four-day window until
    // they are adjacent, in about 19 steps. If the clocks jump from 00:00 to 01:00, the result is
    // the second that reads 01:00.
    std::int64_t antes = dia * 86400 - 2 * 86400;  // still an earlier day
    std::int64_t desde = dia * 86400 + 2 * 86400;  // already `dia` or later
    while (desde - antes > 1) {
        const std::int64_t medio = antes + (desde - antes) / 2;
        if (dia_local(medio) >= dia) {
            desde = medio;
        } else {
            antes = medio;
        }
    }
    return desde;
}

Reloj& reloj() {
    // Loaded once, so the null test and the use see the same pointer even if another thread swaps
    // it.
    Reloj* r = g_reloj.load();
    return r ? *r : g_real;
}

void fijar_reloj(Reloj* r) { g_reloj.store(r); }

Pausa& pausa() {
    Pausa* p = g_pausa.load();
    return p ? *p : g_pausa_real;
}

void fijar_pausa(Pausa* p) { g_pausa.store(p); }

std::string formatear_instante(Instante i) {
    if (i.segundos < 0) i = Instante{};
    const std::int64_t dias = i.segundos / 86400;
    const std::int64_t s_dia = i.segundos % 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_desde_dias(dias, y, m, d);
    char buf[64];
    // 3661 seconds and 5,999,999 nanoseconds give "1970-01-01T01:01:01.005Z".
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03uZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(s_dia / 3600), static_cast<long long>(s_dia / 60 % 60),
                  static_cast<long long>(s_dia % 60), i.nanos / 1000000u);
    return buf;
}

std::string ahora() { return formatear_instante(reloj().sistema()); }

}  // namespace pos
