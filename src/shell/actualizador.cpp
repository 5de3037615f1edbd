/*
 * Finds a newer release, checks its signature and puts it in place of the executable.
 * buscar_actualizacion reads a manifest into an Actualizacion, which descargar_e_instalar takes to
 * download, verify, write beside the executable and rename over it; reiniciar then replaces the
 * running process. The signature is checked on the bytes received and again on those read back
 * from disk. Until the rename, a failure leaves the old executable untouched.
 */
#include "shell/actualizador.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include <nlohmann/json.hpp>

#include "json_texto.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

bool solo_digitos(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts "0" and "10" but not "", "01" or a number beyond 64 bits. `texto` is the whole version,
// used only in the message.
Resultado<std::uint64_t> numero_version(std::string_view s, std::string_view texto) {
    std::uint64_t v = 0;
    auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (!solo_digitos(s) || (s.size() > 1 && s[0] == '0') || ec != std::errc() || fin != s.data() + s.size()) {
        return fallo("invalid version `" + std::string(texto) + "`");
    }
    return v;
}

// Empty pieces are kept, so "1..2" gives three parts and callers can refuse the middle one. The
// views point into `s`, which must outlive them.
std::vector<std::string_view> partir(std::string_view s, char separador) {
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    for (;;) {
        const auto fin = s.find(separador, inicio);
        partes.push_back(s.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio));
        if (fin == std::string_view::npos) return partes;
        inicio = fin + 1;
    }
}

// Drops the carriage returns of CRLF files and the empty lines at the end; a final newline would
// otherwise upset the exact line counts that lineas_minisign demands.
std::vector<std::string> lineas(std::string_view texto) {
    std::vector<std::string> r;
    for (auto l : partir(texto, '\n')) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        r.emplace_back(l);
    }
    while (!r.empty() && r.back().empty()) r.pop_back();
    return r;
}

std::optional<std::string> desde_base64(std::string_view b64) {
    // Base64 turns four characters into at most three bytes, so the text's own length is room
    // enough; `largo` then trims it.
    std::string bin(b64.size(), '\0');
    std::size_t largo = 0;
    // No characters are ignored and no end pointer is taken, so a stray newline or space makes the
    // decoding fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), b64.data(), b64.size(), nullptr,
                          &largo, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bin.resize(largo);
    return bin;
}

bool empieza(std::string_view s, std::string_view prefijo) { return s.substr(0, prefijo.size()) == prefijo; }

struct ClavePublica {
    std::string id;  // 8 bytes
    std::string clave;  // 32 bytes
};

// The lines of a base64-wrapped minisign file when there are `cuantas` and the first is its untrusted comment.
std::optional<std::vector<std::string>> lineas_minisign(std::string_view texto_b64, std::size_t cuantas) {
    auto archivo = desde_base64(texto_b64);
    if (!archivo) return std::nullopt;
    auto ls = lineas(*archivo);
    if (ls.size() != cuantas || !empieza(ls[0], "untrusted comment:")) return std::nullopt;
    return ls;
}

// The second line decodes to 42 bytes: the mark "Ed", 8 of key id and 32 of key. The exact size
// check is what lets the substr calls and verifica rely on those lengths.
Resultado<ClavePublica> leer_clave_publica(std::string_view texto_b64) {
    const char* kMala = "the updater's public key is not a minisign public key";
    const auto ls = lineas_minisign(texto_b64, 2);
    if (!ls) return fallo(kMala);
    auto bin = desde_base64((*ls)[1]);
    if (!bin || bin->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || bin->substr(0, 2) != "Ed") return fallo(kMala);
    return ClavePublica{bin->substr(2, 8), bin->substr(10)};
}

// `prehash` tells whether `firma` covers the data itself or its hash.
struct Firma {
    bool prehash = false;
    std::string id;
    std::string firma;             // 64 bytes
    std::string comentario;        // the trusted comment, without its prefix
    std::string firma_comentario;  // 64 bytes
};

// Four lines are needed: untrusted comment, signature, trusted comment and the signature over that
// comment. The second decodes to 74 bytes: 2 of algorithm, 8 of key id and 64 of signature. "ED"
// marks prehashed data, "Ed" the data signed directly.
Resultado<Firma> leer_firma(std::string_view texto_b64) {
    const char* kMala = "the update signature is not a minisign signature";
    constexpr std::string_view kConfiable = "trusted comment: ";
    const auto ls = lineas_minisign(texto_b64, 4);
    if (!ls || !empieza((*ls)[2], kConfiable)) return fallo(kMala);
    auto bin = desde_base64((*ls)[1]);
    auto global = desde_base64((*ls)[3]);
    if (!bin || bin->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES) {
        return fallo(kMala);
    }
    const std::string algoritmo = bin->substr(0, 2);
    if (algoritmo != "Ed" && algoritmo != "ED") return fallo(kMala);
    return Firma{algoritmo == "ED", bin->substr(2, 8), bin->substr(10), (*ls)[2].substr(kConfiable.size()), *global};
}

// libsodium reads 64 bytes of `firma` and 32 of `clave` without knowing their lengths, so callers
// must pass strings already checked by the two readers above.
bool verifica(std::string_view firma, std::string_view mensaje, std::string_view clave) {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(firma.data()),
                                       reinterpret_cast<const unsigned char*>(mensaje.data()), mensaje.size(),
                                       reinterpret_cast<const unsigned char*>(clave.data())) == 0;
}

// Absent, null and not a string all give none, so a badly typed note does not stop an update.
std::optional<std::string> texto_opcional(const Json& objeto, const char* clave) {
    auto it = objeto.find(clave);
    if (it == objeto.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// An empty optional means there is nothing newer, which is not an error.
Resultado<std::optional<Actualizacion>> leer_manifiesto(const std::string& cuerpo, std::string_view version_actual) {
    Json m;
    try {
        m = Json::parse(cuerpo);
    } catch (const Json::exception& e) {
        return fallo("the release manifest is not valid JSON: " + texto_error_json(e));
    }
    if (!m.is_object()) return fallo("the release manifest is not a JSON object");
    auto version = m.find("version");
    if (version == m.end() || !version->is_string()) return fallo("the release manifest has no `version`");
    std::string texto_version = version->get<std::string>();
    // leer_version accepts digits only, so "v1.4.0" loses its "v" here, and `version` is stored
    // without it.
    if (empieza(texto_version, "v")) texto_version.erase(0, 1);
    POS_ASIGNAR(Version nueva, leer_version(texto_version));
    POS_ASIGNAR(Version actual, leer_version(version_actual));
    // Decided before the platforms are read: a manifest that lacks this platform fails only when
    // its version is newer.
    if (comparar(nueva, actual) <= 0) return std::optional<Actualizacion>{};

    auto plataformas = m.find("platforms");
    if (plataformas == m.end() || !plataformas->is_object()) return fallo("the release manifest has no `platforms`");
    auto entrada = plataformas->find(std::string(kPlataforma));
    if (entrada == plataformas->end() || !entrada->is_object()) {
        return fallo("the platform `" + std::string(kPlataforma) + "` was not found in the release manifest");
    }
    auto url = texto_opcional(*entrada, "url");
    auto firma = texto_opcional(*entrada, "signature");
    if (!url || !firma) {
        return fallo("the `" + std::string(kPlataforma) + "` entry of the release manifest needs `url` and `signature`");
    }

    Actualizacion a;
    a.version_actual = std::string(version_actual);
    a.version = texto_version;
    a.notas = texto_opcional(m, "notes");
    a.fecha = texto_opcional(m, "pub_date");
    a.url = *url;
    a.firma = *firma;
    a.manifiesto = cuerpo;
    return std::optional<Actualizacion>(std::move(a));
}

Resultado<std::string> leer_archivo(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    if (!f) return fallo("cannot read " + ruta.string());
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Returns only once the data and mode have been flushed to disk, so a later rename does not expose
// a half-written file.
Hecho escribir_y_sincronizar(const std::filesystem::path& ruta, std::string_view datos, mode_t modo) {
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
    if (fd < 0) return fallo("cannot write " + ruta.string() + ": " + std::strerror(errno));
    std::size_t escrito = 0;
    while (escrito < datos.size()) {
        // write may take only part of the data, so the loop goes on from `escrito`; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, datos.data() + escrito, datos.size() - escrito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first because close may overwrite errno.
            const int e = errno;
            ::close(fd);
            return fallo("cannot write " + ruta.string() + ": " + std::strerror(e));
        }
        escrito += static_cast<std::size_t>(n);
    }
    // The mode given to open is narrowed by the umask and ignored if the file already exists, so
    // it is set again here.
    const bool ok = ::fchmod(fd, modo) == 0 && ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!ok) return fallo("cannot write " + ruta.string() + ": " + std::strerror(e));
    return {};
}

}  // namespace

// Splits "1.4.0-beta.2+77" into the numbers 1, 4, 0 and the identifiers "beta" and "2"; what
// follows "+" is checked by nothing and dropped.
Resultado<Version> leer_version(std::string_view texto) {
    std::string_view resto = texto;
    // The "+" goes first, since the text after it may hold a "-" that would be taken for the start
    // of a pre-release.
    if (auto mas = resto.find('+'); mas != std::string_view::npos) resto = resto.substr(0, mas);
    std::string_view previa;
    if (auto guion = resto.find('-'); guion != std::string_view::npos) {
        previa = resto.substr(guion + 1);
        resto = resto.substr(0, guion);
        if (previa.empty()) return fallo("invalid version `" + std::string(texto) + "`");
    }
    const auto numeros = partir(resto, '.');
    if (numeros.size() != 3) return fallo("invalid version `" + std::string(texto) + "`");
    Version v;
    POS_ASIGNAR(v.mayor, numero_version(numeros[0], texto));
    POS_ASIGNAR(v.menor, numero_version(numeros[1], texto));
    POS_ASIGNAR(v.parche, numero_version(numeros[2], texto));
    if (!previa.empty()) {
        for (auto id : partir(previa, '.')) {
            if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                                  std::string_view::npos) {
                return fallo("invalid version `" + std::string(texto) + "`");
            }
            v.previa.emplace_back(id);
        }
    }
    return v;
}

// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int comparar(const Version& a, const Version& b) {
    if (a.mayor != b.mayor) return a.mayor < b.mayor ? -1 : 1;
    if (a.menor != b.menor) return a.menor < b.menor ? -1 : 1;
    if (a.parche != b.parche) return a.parche < b.parche ? -1 : 1;
    // A pre-release ranks below its release.
    if (a.previa.empty() != b.previa.empty()) return a.previa.empty() ? 1 : -1;
    for (std::size_t i = 0; i < a.previa.size() && i < b.previa.size(); ++i) {
        const auto& x = a.previa[i];
        const auto& y = b.previa[i];
        if (x == y) continue;
        const bool nx = solo_digitos(x), ny = solo_digitos(y);
        if (nx && ny) {
            // Numbers of any length compare without conversion: the one with more digits is
            // larger, so "beta.2" comes before "beta.10". Equal lengths compare as text.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            return x < y ? -1 : 1;
        }
        // A numeric identifier ranks below one with letters: "1.0.0-1" precedes "1.0.0-alpha".
        if (nx != ny) return nx ? -1 : 1;
        return x < y ? -1 : 1;
    }
    // When the shared identifiers are equal, the longer list is newer: "alpha" precedes "alpha.1".
    if (a.previa.size() == b.previa.size()) return 0;
    return a.previa.size() < b.previa.size() ? -1 : 1;
}

Resultado<std::optional<Actualizacion>> buscar_actualizacion(const std::vector<std::string>& endpoints,
                                                             std::string_view version_actual, ClienteHttps& cliente) {
    if (endpoints.empty()) return fallo("the updater has no endpoint");
    // Every endpoint is checked before the first request, so one that is not HTTPS stops the
    // search even if an earlier one would have answered.
    for (const auto& e : endpoints) {
        if (!es_https(e)) return fallo(kEndpointInseguro);
    }
    std::string ultimo_error;
    for (const auto& e : endpoints) {
        auto r = cliente.obtener(e, nullptr);
        if (!r) {
            ultimo_error = r.error();
            continue;
        }
        // 204 is the server's way of saying there is no update; the remaining endpoints are not
        // asked.
        if (r->estado == 204) return std::optional<Actualizacion>{};
        if (r->estado < 200 || r->estado >= 300) {
            ultimo_error = "Could not fetch a valid release JSON from the remote (status " + std::to_string(r->estado) + ")";
            continue;
        }
        // The first 2xx answer is final. An invalid manifest is returned as the error, without
        // trying the next endpoint.
        return leer_manifiesto(r->cuerpo, version_actual);
    }
    return fallo(ultimo_error);
}

Hecho verificar_firma(std::string_view clave_publica, std::string_view firma, std::string_view datos) {
    // Returns 1 when already initialized, so only a negative value is a failure and repeated calls
    // are fine.
    if (sodium_init() < 0) return fallo("libsodium failed to start");
    POS_ASIGNAR(ClavePublica clave, leer_clave_publica(clave_publica));
    POS_ASIGNAR(Firma f, leer_firma(firma));
    // The id only shows early that another key signed the data; the proof is in the two checks
    // below.
    if (f.id != clave.id) return fallo(kFirmaInvalida);

    std::string mensaje;
    if (f.prehash) {
        // minisign's prehashed form signs the 64-byte BLAKE2b hash of the data.
        mensaje.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char*>(mensaje.data()), mensaje.size(),
                           reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), nullptr, 0);
    } else {
        mensaje.assign(datos);
    }
    if (!verifica(f.firma, mensaje, clave.clave)) return fallo(kFirmaInvalida);
    // The second signature covers the first one followed by the trusted comment, so neither can be
    // swapped for one from another release.
    if (!verifica(f.firma_comentario, f.firma + f.comentario, clave.clave)) return fallo(kFirmaInvalida);
    return {};
}

Hecho descargar_e_instalar(const Actualizacion& actualizacion, std::string_view clave_publica, ClienteHttps& cliente,
                           const std::filesystem::path& ejecutable, const Progreso& progreso) {
    POS_ASIGNAR(RespuestaHttp r, cliente.obtener(actualizacion.url, &progreso));
    if (r.estado < 200 || r.estado >= 300) {
        return fallo("Download request failed with status: " + std::to_string(r.estado));
    }
    POS_PROPAGAR(verificar_firma(clave_publica, actualizacion.firma, r.cuerpo));

    struct stat st {};
    // The new file inherits the permissions of the one it replaces, or 0755 if that cannot be
    // read.
    const mode_t modo = ::stat(ejecutable.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    // Kept in the same directory because rename cannot cross file systems: "/opt/pos/app" is
    // prepared as "/opt/pos/.app.nuevo".
    const auto nuevo = ejecutable.parent_path() / ("." + ejecutable.filename().string() + ".nuevo");
    auto quitar = [&] {
        // Removal errors are swallowed so that the caller gets the failure that led here.
        std::error_code ec;
        std::filesystem::remove(nuevo, ec);
    };
    // The owner's execute bit is forced on, or reiniciar could not start the file.
    if (auto w = escribir_y_sincronizar(nuevo, r.cuerpo, modo | 0100); !w) {
        quitar();
        return w;
    }
    // What reached the disk is what is installed: check it again before the rename.
    auto escrito = leer_archivo(nuevo);
    if (!escrito) {
        quitar();
        return escrito.error_obj();
    }
    if (auto v = verificar_firma(clave_publica, actualizacion.firma, *escrito); !v) {
        quitar();
        return v;
    }
    // rename swaps the name in one step: the path leads to either the old file or the complete new
    // one.
    if (::rename(nuevo.c_str(), ejecutable.c_str()) != 0) {
        const int e = errno;
        quitar();
        return fallo("cannot replace " + ejecutable.string() + ": " + std::strerror(e));
    }
    // Flushing the directory makes the rename itself last through a power cut. The new file is
    // already in place, so a failure here is not reported.
    if (const int dir = ::open(ejecutable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// On success execv does not return, so reaching the last line already means failure. `argumentos`
// includes the program name as its first element; an empty list gets the executable's path.
Hecho reiniciar(const std::filesystem::path& ejecutable, const std::vector<std::string>& argumentos) {
    std::vector<std::string> copia = argumentos;
    if (copia.empty()) copia.push_back(ejecutable.string());
    std::vector<char*> argv;
    // execv wants mutable, null-terminated strings; these pointers refer into `copia`, which must
    // not change from here on.
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(ejecutable.c_str(), argv.data());
    return fallo("cannot restart " + ejecutable.string() + ": " + std::strerror(errno));
}

}  // namespace pos::shell
