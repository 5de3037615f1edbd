#include "uuid.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "plataforma/aleatorio.hpp"
#include "plataforma/reloj.hpp"

namespace pos {
namespace {

// 74 bits follow the time: a 42-bit counter (12 bits of rand_a and the top 30 of
// rand_b) seeded randomly with its top bit clear each new millisecond, then 32 random bits.
struct Generador {
    std::mutex m;
    std::uint64_t ultimo_ms = 0;
    std::uint64_t contador = 0;
};

Generador g;

std::uint64_t aleatorio_u64() {
    std::array<std::byte, 8> b{};
    (void)aleatorio().llenar(b);  // a failed source still leaves ordered ids
    std::uint64_t v = 0;
    for (auto x : b) v = (v << 8) | static_cast<std::uint64_t>(x);
    return v;
}

}  // namespace

std::string nuevo_uuid_v7() {
    constexpr std::uint64_t kMaxContador = (std::uint64_t{1} << 42) - 1;
    const Instante ins = reloj().sistema();
    std::uint64_t ms = ins.segundos < 0 ? 0
                                        : static_cast<std::uint64_t>(ins.segundos) * 1000 + ins.nanos / 1000000;
    const std::uint64_t azar = aleatorio_u64();
    const std::uint64_t semilla = aleatorio_u64();
    std::uint64_t ms_usado, contador;
    {
        std::lock_guard lk(g.m);
        if (ms > g.ultimo_ms) {
            g.ultimo_ms = ms;
            g.contador = semilla & (kMaxContador >> 1);
        } else if (g.contador < kMaxContador) {
            ++g.contador;
        } else {
            ++g.ultimo_ms;  // counter spent within one millisecond: borrow the next one
            g.contador = 0;
        }
        ms_usado = g.ultimo_ms;
        contador = g.contador;
    }
    ms_usado &= (std::uint64_t{1} << 48) - 1;
    const std::uint64_t rand_a = contador >> 30;                   // 12 bits
    const std::uint64_t rand_b_alto = contador & ((1u << 30) - 1);  // 30 bits
    const std::uint64_t alto = (ms_usado << 16) | (std::uint64_t{7} << 12) | rand_a;
    const std::uint64_t bajo = (std::uint64_t{2} << 62) | (rand_b_alto << 32) | (azar & 0xffffffffu);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(alto >> 32), static_cast<unsigned long long>((alto >> 16) & 0xffff),
                  static_cast<unsigned long long>(alto & 0xffff), static_cast<unsigned long long>(bajo >> 48),
                  static_cast<unsigned long long>(bajo & 0xffffffffffffull));
    return buf;
}

}  // namespace pos
