#pragma once
// The data directory's advisory lock: one program per till. Two programs on one pos.db make
// most of each other's sales fail with "database is locked", so the second one refuses to
// start instead. The lock is the kernel's (flock) and goes away with the process.

#include <filesystem>

#include "resultado.hpp"

namespace pos {

// Takes the lock on `directorio` for the rest of the process; fails with the Spanish text a
// cashier reads when another program already holds it.
Hecho bloquear_directorio_datos(const std::filesystem::path& directorio);

}  // namespace pos
