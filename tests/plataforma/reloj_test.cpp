/*
 * Checks that seconds and nanoseconds become UTC text with milliseconds, and that `ahora()`
 * formats the time of the installed clock. That clock is shared state set through a pointer, so a
 * test that replaces it must restore the default before its own clock dies.
 */
#include "plataforma/reloj.hpp"

#include <gtest/gtest.h>

namespace pos {
namespace {

TEST(FormatearInstante, CasosDelCalendarioYDeLaPrecision) {
    struct Caso {
        std::int64_t segundos;
        std::uint32_t nanos;
        const char* esperado;
    };
    const Caso casos[] = {
        {0, 0, "1970-01-01T00:00:00.000Z"},
        {-1, 999'999'999, "1970-01-01T00:00:00.000Z"},        // before 1970: the epoch
        {-86400 * 365, 5, "1970-01-01T00:00:00.000Z"},
        {1741370649, 250'000'000, "2025-03-07T18:04:09.250Z"},
        {1741370652, 999'600'000, "2025-03-07T18:04:12.999Z"},  // truncated, never rounded up
        {1741370652, 999'999'999, "2025-03-07T18:04:12.999Z"},
        {1741370652, 0, "2025-03-07T18:04:12.000Z"},
        {951782400, 1'000'000, "2000-02-29T00:00:00.001Z"},     // leap day of a century leap year
        {4107542399, 0, "2100-02-28T23:59:59.000Z"},            // 2100 is not a leap year
        {4107542400, 0, "2100-03-01T00:00:00.000Z"},
        {253402300799, 999'000'000, "9999-12-31T23:59:59.999Z"},
        {253402300800, 0, "10000-01-01T00:00:00.000Z"},          // five-digit year
    };
    for (const auto& c : casos) {
        EXPECT_EQ(formatear_instante({c.segundos, c.nanos}), c.esperado) << c.segundos << "." << c.nanos;
    }
    // A five-digit year makes the text 25 characters instead of 24, so callers cannot count on a
    // fixed width.
    EXPECT_EQ(formatear_instante({253402300800, 0}).size(), 25u);
}

class RelojFijo final : public Reloj {
public:
    Instante i;
    Instante sistema() override { return i; }
    std::chrono::steady_clock::time_point monotono() override { return {}; }
};

TEST(Ahora, LeeElRelojInstalado) {
    RelojFijo fijo;
    fijo.i = {1741370649, 250'123'456};
    fijar_reloj(&fijo);
    EXPECT_EQ(ahora(), "2025-03-07T18:04:09.250Z");
    fijo.i = {-5, 0};
    EXPECT_EQ(ahora(), "1970-01-01T00:00:00.000Z");
    // Null brings back the real clock; without this, later calls would use a pointer to a
    // destroyed local.
    fijar_reloj(nullptr);
    EXPECT_EQ(ahora().size(), 24u);
    // Comparing text works as dates because the fields have fixed width and run from year down.
    EXPECT_GT(ahora(), "2026-01-01");
}

}  // namespace
}  // namespace pos
