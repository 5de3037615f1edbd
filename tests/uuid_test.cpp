/*
 * Checks the form and order of the generated version 7 ids by putting a fixed clock in place of
 * the system's. The generator remembers its last id across tests in the process, so a test that
 * needs an exact time uses one later than the others, while the rest only compare ids with each
 * other. The clock is set for the whole process and must be put back before the local one goes out
 * of scope.
 */
#include "uuid.hpp"

#include <algorithm>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plataforma/reloj.hpp"

namespace pos {
namespace {

class RelojFijo final : public Reloj {
public:
    Instante i{1741370649, 250'000'000};
    Instante sistema() override { return i; }
    std::chrono::steady_clock::time_point monotono() override { return {}; }
};

TEST(UuidV7, FormaVersionVarianteYMilisegundos) {
    RelojFijo fijo;
    fijo.i = {4107542400, 250'000'000};  // later than any id made so far in this process
    fijar_reloj(&fijo);
    const std::string id = nuevo_uuid_v7();
    fijar_reloj(nullptr);
    static const std::regex forma("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(id, forma)) << id;
    const unsigned long long ms = 4107542400250ull;
    char esperado[16];
    // The first 48 bits are the milliseconds: the upper 32 give 8 digits and the lower 16 give 4,
    // with the dash at index 8 skipped below.
    std::snprintf(esperado, sizeof esperado, "%08llx%04llx", ms >> 16, ms & 0xffff);
    EXPECT_EQ(id.substr(0, 8) + id.substr(9, 4), esperado);
}

// The counter starts at a random point each millisecond, so rand_a is not stuck near zero.
TEST(UuidV7, ElContadorEmpiezaAlAzarCadaMilisegundo) {
    RelojFijo fijo;
    fijo.i = {4107542500, 0};
    fijar_reloj(&fijo);
    std::set<std::string> rand_a;
    for (int n = 0; n < 32; ++n) {
        fijo.i.nanos = static_cast<std::uint32_t>(n) * 1'000'000u;
        // The three digits after the version digit at index 14.
        rand_a.insert(nuevo_uuid_v7().substr(15, 3));
    }
    fijar_reloj(nullptr);
    EXPECT_GT(rand_a.size(), 16u);
}

TEST(UuidV7, CreceDentroDelMismoMilisegundoYConElRelojAtrasado) {
    RelojFijo fijo;
    fijar_reloj(&fijo);
    std::vector<std::string> ids;
    for (int n = 0; n < 2000; ++n) ids.push_back(nuevo_uuid_v7());
    fijo.i.segundos -= 10;  // the clock stepped back: ids still increase
    for (int n = 0; n < 10; ++n) ids.push_back(nuevo_uuid_v7());
    fijar_reloj(nullptr);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // is_sorted accepts equal neighbours, so the set is what rules out repeats.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(UuidV7, CadaHiloVeSusIdsCrecientesYNingunoSeRepite) {
    RelojFijo fijo;
    fijar_reloj(&fijo);
    constexpr int kHilos = 4, kPorHilo = 3000;
    std::vector<std::vector<std::string>> por_hilo(kHilos);
    std::vector<std::thread> hilos;
    for (int h = 0; h < kHilos; ++h) {
        hilos.emplace_back([&, h] {
            // Each thread appends only to its own vector, so no lock is needed here.
            for (int n = 0; n < kPorHilo; ++n) por_hilo[h].push_back(nuevo_uuid_v7());
        });
    }
    for (auto& t : hilos) t.join();
    fijar_reloj(nullptr);
    std::set<std::string> todos;
    for (const auto& v : por_hilo) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        todos.insert(v.begin(), v.end());
    }
    EXPECT_EQ(todos.size(), static_cast<std::size_t>(kHilos * kPorHilo));
}

}  // namespace
}  // namespace pos
