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
std::atomic<Reloj*> g_reloj{nullptr};
PausaReal g_pausa_real;
std::atomic<Pausa*> g_pausa{nullptr};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm).
void fecha_civil(std::int64_t dias, std::int64_t& y, unsigned& m, unsigned& d) {
    dias += 719468;
    const std::int64_t era = (dias >= 0 ? dias : dias - 146096) / 146097;
    const auto doe = static_cast<unsigned>(dias - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace

Reloj& reloj() {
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
    fecha_civil(dias, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03uZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(s_dia / 3600), static_cast<long long>(s_dia / 60 % 60),
                  static_cast<long long>(s_dia % 60), i.nanos / 1000000u);
    return buf;
}

std::string ahora() { return formatear_instante(reloj().sistema()); }

}  // namespace pos
