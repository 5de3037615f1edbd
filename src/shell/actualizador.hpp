#pragma once
// The updater: reads the release feed over HTTPS, offers a newer version, and installs its
// package only when the package's minisign-style Ed25519 signature verifies against the
// configured public key. Installing replaces the executable atomically.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/https.hpp"
#include "resultado.hpp"

namespace pos::shell {

// The entry of the release manifest's "platforms" that this build installs.
inline constexpr std::string_view kPlataforma = "linux-x86_64";

inline constexpr const char* kEndpointInseguro =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr const char* kFirmaInvalida = "The signature verification failed";

// A semantic version.
struct Version {
    std::uint64_t mayor = 0;
    std::uint64_t menor = 0;
    std::uint64_t parche = 0;
    std::vector<std::string> previa;  // pre-release identifiers
};
Resultado<Version> leer_version(std::string_view texto);
// Semantic-version precedence (build metadata ignored): <0, 0 or >0.
int comparar(const Version& a, const Version& b);


struct Actualizacion {
    std::string version_actual;
    std::string version;
    std::optional<std::string> notas;
    std::optional<std::string> fecha;
    std::string url;
    std::string firma;       // base64 of the signature file
    std::string manifiesto;  // the manifest as read
};

// Asks each endpoint in turn until one answers; none when the feed's version is not newer
// than `version_actual` (or the answer is 204).
Resultado<std::optional<Actualizacion>> buscar_actualizacion(const std::vector<std::string>& endpoints,
                                                             std::string_view version_actual, ClienteHttps& cliente);

// `clave_publica`: base64 of the two-line public-key file; `firma`: base64 of the signature
// file. Both the signature of the data and the one over the trusted comment must verify.
Hecho verificar_firma(std::string_view clave_publica, std::string_view firma, std::string_view datos);

// Downloads the package, verifies it, writes it beside `ejecutable`, verifies what was
// written and renames it over `ejecutable`. On any failure `ejecutable` is untouched.
Hecho descargar_e_instalar(const Actualizacion& actualizacion, std::string_view clave_publica, ClienteHttps& cliente,
                           const std::filesystem::path& ejecutable, const Progreso& progreso);

// Replaces the running process with `ejecutable` and the same arguments; answers only when
// that fails.
Hecho reiniciar(const std::filesystem::path& ejecutable, const std::vector<std::string>& argumentos);

}  // namespace pos::shell
