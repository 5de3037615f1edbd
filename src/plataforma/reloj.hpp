#pragma once
// Clock seams: the wall clock behind `ahora`, the monotonic clock of the PIN lock-out and
// of the synchronisation worker, and the worker's sleep. Tests replace them; the program
// uses the real ones.

#include <chrono>
#include <cstdint>
#include <string>

namespace pos {

struct Instante {
    std::int64_t segundos = 0;    // since 1970-01-01T00:00:00Z; negative before it
    std::uint32_t nanos = 0;      // 0..999,999,999
};

class Reloj {
public:
    virtual ~Reloj() = default;
    virtual Instante sistema() = 0;
    virtual std::chrono::steady_clock::time_point monotono() = 0;
};

// The process's clock (the real one unless a test installed another).
Reloj& reloj();
// Installs `r` for the whole process (tests); nullptr restores the real clock.
void fijar_reloj(Reloj* r);

// The sleep of the synchronisation worker between its passes.
class Pausa {
public:
    virtual ~Pausa() = default;
    virtual void dormir(std::chrono::seconds duracion) = 0;
};

// The process's sleep (the real one unless a test installed another).
Pausa& pausa();
// Installs `p` for the whole process (tests); nullptr restores the real sleep.
void fijar_pausa(Pausa* p);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC, milliseconds truncated; before 1970 gives the epoch.
std::string formatear_instante(Instante i);
// The current instant in that form.
std::string ahora();

// Proleptic Gregorian dates and days since 1970-01-01, both ways.
std::int64_t dias_desde_civil(std::int64_t y, unsigned m, unsigned d);
void civil_desde_dias(std::int64_t dias, std::int64_t& y, unsigned& m, unsigned& d);

// The first second since the epoch whose calendar day in local time (the C library's
// localtime_r with the process's TZ) is day `dia` since 1970-01-01 or a later one.
std::int64_t inicio_dia_local(std::int64_t dia);

}  // namespace pos
