/*
 * Chooses the account that programs under test run as, and hands files over to it. A non-root test
 * keeps its own account, with an empty launcher and nothing to hand over. Under root, the launcher
 * is accepted only after a trial run succeeds.
 */
#include "apoyo/usuario_sistema.hpp"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "apoyo/proceso.hpp"

namespace pos::prueba {
namespace fs = std::filesystem;

std::optional<UsuarioSistema> UsuarioSistema::buscar(std::string& motivo) {
    UsuarioSistema u;
    if (::geteuid() != 0) {
        u.uid_ = ::geteuid();
        u.gid_ = ::getegid();
        return u;
    }
    const passwd* nadie = ::getpwnam("nobody");
    if (!nadie) {
        motivo = "running as root, and there is no account \"nobody\" to run the program as";
        return std::nullopt;
    }
    u.uid_ = nadie->pw_uid;
    u.gid_ = nadie->pw_gid;
    u.ajeno_ = true;
    u.lanzador_ = {"setpriv", "--reuid=" + std::to_string(u.uid_), "--regid=" + std::to_string(u.gid_),
                   "--clear-groups", "--"};
    // A container may refuse to change the account even to root.
    OpcionesProceso o;
    o.argumentos = u.lanzador_;
    o.argumentos.push_back("true");
    o.entorno = entorno_sin({});
    // A launch that throws, a run past ten seconds and a non-zero exit all end in the same reason
    // below.
    try {
        ProcesoHijo prueba(o);
        if (prueba.esperar(std::chrono::seconds(10)).value_or(-1) == 0) return u;
    } catch (const std::runtime_error&) {
    }
    motivo = "running as root, and setpriv cannot run a program as \"nobody\" here";
    return std::nullopt;
}

void UsuarioSistema::entregar(const fs::path& ruta) const {
    if (!ajeno_) return;
    auto dar = [&](const fs::path& p) {
        // lchown changes a link itself and leaves its target's owner alone.
        if (::lchown(p.c_str(), uid_, gid_) != 0) throw std::system_error(errno, std::generic_category(), p.string());
    };
    dar(ruta);
    if (fs::is_directory(fs::symlink_status(ruta))) {
        for (const auto& e : fs::recursive_directory_iterator(ruta)) dar(e.path());
    }
    // Folders above gain only the search bit, enough to pass through but not to list them. The
    // break is needed because the root's parent is the root itself, never empty.
    for (fs::path p = fs::absolute(ruta).parent_path(); !p.empty(); p = p.parent_path()) {
        const fs::perms actuales = fs::status(p).permissions();
        if ((actuales & fs::perms::others_exec) == fs::perms::none) {
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
        }
        if (p == p.root_path()) break;
    }
}

}  // namespace pos::prueba
