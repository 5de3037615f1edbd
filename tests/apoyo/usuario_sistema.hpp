#pragma once
// The system account a till runs under, for the tests of files it may not write. Root reads
// and writes past every permission, so a test run as root starts the program as "nobody"
// through setpriv; any other account is such an account already.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pos::prueba {

class UsuarioSistema {
public:
    // None, with the reason in `motivo`, when this machine gives no such account to run as.
    static std::optional<UsuarioSistema> buscar(std::string& motivo);

    // What runs a program as that account, put before the program's own arguments (nothing
    // when it is the test's own account).
    const std::vector<std::string>& lanzador() const { return lanzador_; }

    // `ruta` and everything under it become the account's, and each folder above it lets the
    // account pass (a test's temporary folder is the test's alone).
    void entregar(const std::filesystem::path& ruta) const;

private:
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool ajeno_ = false;  // another account than the test's
    std::vector<std::string> lanzador_;
};

}  // namespace pos::prueba
