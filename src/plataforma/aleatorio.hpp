#pragma once
// The system random source behind a seam, so a failing source can be tested.

#include <cstddef>
#include <span>

namespace pos {

class FuenteAleatoria {
public:
    virtual ~FuenteAleatoria() = default;
    // Fills `destino`; false when the source failed.
    virtual bool llenar(std::span<std::byte> destino) = 0;
};

FuenteAleatoria& aleatorio();
// Installs `f` for the whole process (tests); nullptr restores libsodium's source.
void fijar_aleatorio(FuenteAleatoria* f);

}  // namespace pos
