/*
 * Checks how the page's files are found, unpacked and labelled when the shell asks for a path. The
 * Servir tests use a tiny set compressed on the spot, so that each fallback and header has a known
 * answer; the last test runs the embedded build through the same servir_activo() and compares it
 * with itself, hashing the script it serves. The content security policy links the two: its script
 * hashes must match the unpacked bytes, or a browser enforcing it could refuse the script.
 */
#include "shell/activos.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <deque>
#include <regex>

#include <gtest/gtest.h>

#include "shell/activos_embebidos.hpp"

namespace pos::shell {
namespace {

// Has no script-src on purpose of the tests below: the served policy must gain one, while the
// other directives stay as they are.
constexpr std::string_view kPolitica = "default-src 'self'; style-src 'self' 'unsafe-inline'";
constexpr std::string_view kOrigen = "app://localhost";

// `largo` goes in as the room available and comes out as the bytes written, so the string is cut
// to it. Without the cut, the zero padding would follow the compressed stream.
std::string comprimir(std::string_view datos) {
    std::string s(BrotliEncoderMaxCompressedSize(datos.size()) + 16, '\0');
    std::size_t largo = s.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, datos.size(),
                          reinterpret_cast<const std::uint8_t*>(datos.data()), &largo,
                          reinterpret_cast<std::uint8_t*>(s.data()));
    s.resize(largo);
    return s;
}

// Gives the first header with exactly this name, or "(none)", which lets a test tell an absent
// header from an empty one.
std::string cabecera(const RespuestaActivo& r, std::string_view nombre) {
    for (const auto& c : r.cabeceras) {
        if (c.nombre == nombre) return c.valor;
    }
    return "(none)";
}

// A small set with the pages the fallbacks reach.
class Servir : public ::testing::Test {
protected:
    void SetUp() override {
        const std::pair<std::string_view, std::string_view> archivos[] = {
            {"/index.html", "<p>inicio</p>"},
            {"/docs.html", "<p>docs</p>"},
            {"/guia/index.html", "<p>guia</p>"},
            {"/assets/app-1.js", "console.log(1)"},
            {"/assets/app-1.css", "p{}"},
            {"/favicon.ico", "ICO"},
            {"/a b.png", "PNG"},
        };
        for (const auto& [ruta, contenido] : archivos) {
            comprimidos.push_back(comprimir(contenido));
            // Adds the string held in comprimidos, not a temporary, so an entry that only refers
            // to its data has something lasting to point to.
            activos.entradas.push_back({ruta, comprimidos.back()});
        }
        // One hash applies to every page and another to /docs.html alone. /guia/index.html has no
        // entry of its own and must be served all the same.
        activos.hashes_scripts = {"'sha256-AAAA'"};
        activos.hashes_por_pagina["/index.html"] = {};
        activos.hashes_por_pagina["/docs.html"] = {"'sha256-DOCS'"};
    }

    // A failure is recorded and an empty answer returned, so the loop over paths goes on and
    // reports the other cases too. error() is read only when there is one.
    RespuestaActivo servir(std::string_view ruta) {
        auto r = servir_activo(activos, kPolitica, ruta, kOrigen);
        EXPECT_TRUE(r) << ruta << ": " << (r ? "" : r.error());
        return r ? *r : RespuestaActivo{};
    }

    // A deque keeps its elements in place as it grows; a vector would move the strings and break
    // references from the entries. Being declared first, it also outlives activos.
    std::deque<std::string> comprimidos;
    ConjuntoActivos activos;
};

TEST_F(Servir, PathsFallbacksAndContentTypes) {
    struct Caso {
        std::string_view pedida;
        std::string_view ruta;
        std::string_view tipo;
        std::string_view cuerpo;
    };
    // Query and fragment are cut off, escapes decoded and a final slash dropped. The path is then
    // tried as it is, with ".html", with "/index.html", and at last as the start document. So
    // "/guia" finds its index page, "/no/existe" gives the start page instead of an error, and the
    // cut escape "/a%2" ends there too.
    const Caso casos[] = {
        {"/", "/index.html", "text/html", "<p>inicio</p>"},
        {"", "/index.html", "text/html", "<p>inicio</p>"},
        {"/index.html", "/index.html", "text/html", "<p>inicio</p>"},
        {"/index.html?v=2", "/index.html", "text/html", "<p>inicio</p>"},
        {"/index.html#arriba", "/index.html", "text/html", "<p>inicio</p>"},
        {"/?v=2#x", "/index.html", "text/html", "<p>inicio</p>"},
        {"/Index.html", "/index.html", "text/html", "<p>inicio</p>"},  // exact: reached only by the last fallback
        {"/docs", "/docs.html", "text/html", "<p>docs</p>"},
        {"/guia", "/guia/index.html", "text/html", "<p>guia</p>"},
        {"/guia/", "/guia/index.html", "text/html", "<p>guia</p>"},
        {"/no/existe", "/index.html", "text/html", "<p>inicio</p>"},
        {"/assets/app-1.js", "/assets/app-1.js", "text/javascript", "console.log(1)"},
        {"/assets/app-1.js/", "/assets/app-1.js", "text/javascript", "console.log(1)"},
        {"/assets/app-1.css?x", "/assets/app-1.css", "text/css", "p{}"},
        {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon", "ICO"},
        {"/favicon%2Eico", "/favicon.ico", "image/vnd.microsoft.icon", "ICO"},
        {"/a%20b.png", "/a b.png", "image/png", "PNG"},
        {"/a%2", "/index.html", "text/html", "<p>inicio</p>"},
    };
    for (const auto& c : casos) {
        const auto r = servir(c.pedida);
        EXPECT_EQ(r.ruta, c.ruta) << c.pedida;
        EXPECT_EQ(r.tipo, c.tipo) << c.pedida;
        EXPECT_EQ(r.cuerpo, c.cuerpo) << c.pedida;
        EXPECT_EQ(cabecera(r, "Access-Control-Allow-Origin"), kOrigen) << c.pedida;
    }
}

TEST_F(Servir, ThePolicyWithTheScriptHashesGoesOnHtmlOnly) {
    // Once script-src is present, browsers no longer apply default-src to scripts, so 'self' has
    // to be repeated in it. The set's hashes come first, then the page's.
    EXPECT_EQ(cabecera(servir("/"), "Content-Security-Policy"),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-AAAA'");
    EXPECT_EQ(cabecera(servir("/docs"), "Content-Security-Policy"),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-AAAA' 'sha256-DOCS'");
    EXPECT_EQ(cabecera(servir("/assets/app-1.js"), "Content-Security-Policy"), "(none)");
    EXPECT_EQ(cabecera(servir("/assets/app-1.css"), "Content-Security-Policy"), "(none)");
    // A configured script-src takes the hashes in place.
    EXPECT_EQ(politica_de_pagina("default-src 'self'; script-src 'self' ;", activos, "/index.html"),
              "default-src 'self'; script-src 'self' 'sha256-AAAA'");
}

TEST_F(Servir, FailsOnlyWithoutAStartDocumentOrOnBadData) {
    ConjuntoActivos vacio;
    auto r = servir_activo(vacio, kPolitica, "/", kOrigen);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the asset set has no /index.html");

    ConjuntoActivos roto;
    roto.entradas.push_back({"/index.html", "esto no es brotli"});
    EXPECT_FALSE(servir_activo(roto, kPolitica, "/", kOrigen));
    // A stream short of its last two bytes must fail as a whole and not give back the part that
    // could be unpacked.
    EXPECT_FALSE(descomprimir_brotli(comprimidos.front().substr(0, comprimidos.front().size() - 2)));
}

// Builds a hash source as the policy writes it: SHA-256 in standard base64 with padding, within
// single quotes. The buffer length from libsodium includes the final zero, where the std::string
// stops.
std::string hash_csp(std::string_view datos) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(datos.data()), datos.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, h, sizeof h, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

TEST(ActivosEmbebidos, ThePageBuildAsServed) {
    const ConjuntoActivos activos = activos_embebidos();
    const std::string politica = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    auto inicio = servir_activo(activos, politica, "/", kOrigen);
    ASSERT_TRUE(inicio) << inicio.error();

    // The start document names one module script and one stylesheet of the set.
    std::smatch m;
    // File names are read from the page, not written here, so a new build may change them. The
    // backslash before the last quote keeps `)"` from ending the raw string early; the expression
    // still matches a plain quote.
    ASSERT_TRUE(std::regex_search(inicio->cuerpo, m, std::regex(R"(<script type="module" crossorigin src="(/assets/[^"]+\.js)\")")));
    // Copied to a string at once, because the next search overwrites `m`.
    const std::string script = m[1];
    ASSERT_TRUE(std::regex_search(inicio->cuerpo, m, std::regex(R"(<link rel="stylesheet" crossorigin href="(/assets/[^"]+\.css)\")")));
    const std::string hoja = m[1];
    EXPECT_NE(inicio->cuerpo.find(R"(<html lang="es-CL">)"), std::string::npos);
    EXPECT_NE(inicio->cuerpo.find(R"(<div id="raiz"></div>)"), std::string::npos);

    // Twelve files: the start document, the icon, the script, the stylesheet, the logo and
    // the seven subsets of the font.
    int fuentes = 0, logos = 0;
    for (const auto& e : activos.entradas) {
        // Each condition adds 1 or 0. The size check below then rules out any file beyond the ones
        // counted.
        fuentes += e.ruta.find("/assets/inter-") == 0 && e.ruta.ends_with(".woff2");
        logos += e.ruta.find("/assets/logo-mercavanti-") == 0 && e.ruta.ends_with(".png");
    }
    EXPECT_EQ(activos.entradas.size(), 12u);
    EXPECT_EQ(fuentes, 7);
    EXPECT_EQ(logos, 1);
    ASSERT_NE(activos.buscar("/favicon.ico"), nullptr);

    // The one script hash is the digest of the script served.
    auto js = servir_activo(activos, politica, script, kOrigen);
    ASSERT_TRUE(js);
    EXPECT_EQ(js->tipo, "text/javascript");
    ASSERT_EQ(activos.hashes_scripts.size(), 1u);
    // Computed over the unpacked body, since that is what the browser hashes.
    EXPECT_EQ(activos.hashes_scripts[0], hash_csp(js->cuerpo));
    // 8 characters of prefix with its quote, 44 of base64 for 32 bytes, and the closing quote: 53.
    EXPECT_EQ(activos.hashes_scripts[0].size(), 53u);
    EXPECT_EQ(cabecera(*inicio, "Content-Security-Policy"), politica + "; script-src 'self' " + hash_csp(js->cuerpo));
    EXPECT_EQ(cabecera(*js, "Content-Security-Policy"), "(none)");
    // The start page has an entry, though an empty one: at() would throw if it had none. No inline
    // script adds a hash, so the policy above holds just the one.
    EXPECT_EQ(activos.hashes_por_pagina.at("/index.html"), std::vector<std::string>{});

    auto css = servir_activo(activos, politica, hoja, kOrigen);
    ASSERT_TRUE(css);
    EXPECT_EQ(css->tipo, "text/css");
    EXPECT_NE(css->cuerpo.find("Inter Variable"), std::string::npos);
    EXPECT_NE(css->cuerpo.find("--marca:#1b6aa0"), std::string::npos);
}

}  // namespace
}  // namespace pos::shell
