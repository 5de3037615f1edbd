#pragma once
// A clock that moves only when told: installed for the life of the object.

#include <chrono>

#include "plataforma/reloj.hpp"

namespace pos::prueba {

class RelojFalso final : public Reloj {
public:
    explicit RelojFalso(Instante sistema = Instante{1741370649, 250000000}) : sistema_(sistema) { fijar_reloj(this); }
    ~RelojFalso() override { fijar_reloj(nullptr); }
    RelojFalso(const RelojFalso&) = delete;
    RelojFalso& operator=(const RelojFalso&) = delete;

    Instante sistema() override { return sistema_; }
    std::chrono::steady_clock::time_point monotono() override { return monotono_; }

    void avanzar(std::chrono::steady_clock::duration d) { monotono_ += d; }

private:
    Instante sistema_;
    std::chrono::steady_clock::time_point monotono_{std::chrono::hours(1000)};
};

}  // namespace pos::prueba
