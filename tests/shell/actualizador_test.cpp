/*
 * Tests how the point-of-sale program looks for a newer release of itself, checks the package
 * signature and swaps the executable. A fake HTTPS client answers from a table, so apart from the
 * last test, which refuses its address by scheme, the client in use never opens a connection. Data
 * follows the real path: a JSON manifest gives version, address and signature, the package is
 * fetched from that address, and its bytes must match the signature before the file on disk
 * changes. The install tests share a fixture that holds a temporary directory, a signing key and
 * an old executable.
 */
#include "shell/actualizador.hpp"

#include <sys/stat.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apoyo/firma.hpp"
#include "apoyo/temporal.hpp"

namespace pos::shell {
namespace {

using Json = nlohmann::json;

constexpr const char* kFeed = "https://api.mercavanti.com/actualizaciones/pos/latest.json";
constexpr const char* kPaquete = "https://api.mercavanti.com/descargas/mercavanti-pos-0.3.0";

// Answers from a table of addresses, and remembers what was asked.
class ClienteFalso final : public ClienteHttps {
public:
    // Each entry is a whole result, so a test can store a transport failure as well as an HTTP
    // answer. An address not in the table fails too, which makes a request to an unexpected place
    // visible.
    std::map<std::string, Resultado<RespuestaHttp>> respuestas;
    std::vector<std::string> pedidas;

    Resultado<RespuestaHttp> obtener(const std::string& url, const Progreso* progreso) override {
        // Recorded before the lookup, so an address that has no answer still counts as asked.
        pedidas.push_back(url);
        auto it = respuestas.find(url);
        if (it == respuestas.end()) return fallo("no route to " + url);
        // A failed result has no body to measure, so progress is reported only for an answer. The
        // whole body then counts as one chunk, and each callback is tested first because callers
        // may pass an empty Progreso.
        if (it->second && progreso) {
            if (progreso->inicio) progreso->inicio(it->second->cuerpo.size());
            if (progreso->trozo) progreso->trozo(it->second->cuerpo.size());
        }
        return it->second;
    }
    Resultado<RespuestaHttp> pedir(const PeticionHttps& p) override { return fallo("no route to " + p.url); }
};

// Builds the release manifest with a single platform, linux-x86_64. The signature is copied in as
// given and need not fit any package, which is enough for tests that stop at the check.
std::string manifiesto(const std::string& version, const std::string& firma, bool con_notas = true) {
    Json m = {{"version", version},
              {"pub_date", "2025-06-01T12:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", kPaquete}, {"signature", firma}}}}}};
    if (con_notas) m["notes"] = "Arreglos de la caja";
    return m.dump();
}

// Reads in binary mode so that the comparison is byte for byte. A file that cannot be opened gives
// an empty string, which differs from the contents the tests expect.
std::string leer(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Version, PrecedenceOfSemanticVersions) {
    struct Caso {
        const char* a;
        const char* b;
        int esperado;
    };
    // Number parts compare as numbers, so 0.10.0 is above 0.9.9 and beta.2 is below beta.11. A
    // pre-release is below its release, a numeric identifier is below a word, a shorter list is
    // below the longer one it begins, and the part after the plus sign does not count.
    const Caso casos[] = {
        {"0.2.2", "0.2.2", 0},       {"0.2.3", "0.2.2", 1},          {"0.10.0", "0.9.9", 1},
        {"1.0.0", "0.99.99", 1},     {"0.3.0-beta.1", "0.3.0", -1},  {"0.3.0-alpha", "0.3.0-beta", -1},
        {"0.3.0-beta.2", "0.3.0-beta.11", -1}, {"0.3.0-1", "0.3.0-alpha", -1}, {"0.3.0-beta", "0.3.0-beta.1", -1},
        {"0.2.2+linux", "0.2.2", 0},
    };
    for (const auto& c : casos) {
        auto a = leer_version(c.a);
        auto b = leer_version(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(comparar(*a, *b), c.esperado) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, so one row checks both directions; the equal
        // rows stay at 0.
        EXPECT_EQ(comparar(*b, *a), -c.esperado) << c.b << " vs " << c.a;
    }
    // Covers too few and too many numbers, a leading zero, a letter in place of a number, an empty
    // pre-release and an underscore, which is outside the allowed characters.
    for (const char* mala : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-be_ta"}) {
        EXPECT_FALSE(leer_version(mala)) << mala;
    }
}

TEST(BuscarActualizacion, RefusesAnEndpointThatIsNotHttps) {
    ClienteFalso cliente;
    auto r = buscar_actualizacion({"http://api.mercavanti.com/actualizaciones/pos/latest.json"}, "0.2.2", cliente);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The configured updater endpoint must use a secure protocol like `https`.");
    // The scheme is checked before the client is used, so no request leaves over plain http.
    EXPECT_TRUE(cliente.pedidas.empty());
}

TEST(BuscarActualizacion, OffersANewerVersionOnly) {
    prueba::ClaveFirma clave;
    struct Caso {
        std::string feed;
        bool ofrecida;
    };
    // The running version is 0.2.2. A leading v in the feed is accepted, so v0.2.3 reads as 0.2.3
    // and is offered. The candidate 0.2.2-rc.1 ranks below the running release, so it is not.
    const Caso casos[] = {
        {"0.3.0", true}, {"v0.2.3", true}, {"0.2.2", false}, {"0.2.1", false}, {"0.2.2-rc.1", false},
    };
    for (const auto& c : casos) {
        ClienteFalso cliente;
        // The check takes no key, so a signature over unrelated bytes does not stop the offer;
        // verification happens at install time.
        cliente.respuestas.emplace(kFeed, RespuestaHttp{200, manifiesto(c.feed, clave.firmar("x"))});
        auto r = buscar_actualizacion({kFeed}, "0.2.2", cliente);
        // Two layers are tested apart: the outer result says whether the check worked, the inner
        // optional whether there is something to offer. Being up to date is a success with an
        // empty optional.
        ASSERT_TRUE(r) << c.feed << ": " << r.error();
        EXPECT_EQ(r->has_value(), c.ofrecida) << c.feed;
    }

    ClienteFalso cliente;
    const std::string firma = clave.firmar("paquete");
    cliente.respuestas.emplace(kFeed, RespuestaHttp{200, manifiesto("0.3.0", firma)});
    auto r = buscar_actualizacion({kFeed}, "0.2.2", cliente);
    ASSERT_TRUE(r && *r);
    const Actualizacion& a = **r;
    EXPECT_EQ(a.version, "0.3.0");
    EXPECT_EQ(a.version_actual, "0.2.2");
    EXPECT_EQ(a.notas, "Arreglos de la caja");
    EXPECT_EQ(a.fecha, "2025-06-01T12:00:00Z");
    EXPECT_EQ(a.url, kPaquete);
    EXPECT_EQ(a.firma, firma);
}

TEST(BuscarActualizacion, FeedAnswersAndFailures) {
    ClienteFalso sin_contenido;
    // Status 204 has no body to parse and means there is no update, so it must not end as a
    // manifest error.
    sin_contenido.respuestas.emplace(kFeed, RespuestaHttp{204, ""});
    auto r = buscar_actualizacion({kFeed}, "0.2.2", sin_contenido);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value());

    struct Caso {
        Resultado<RespuestaHttp> respuesta;
        std::string contiene;
    };
    // Takes a good manifest and swaps its platform table, so the missing linux-x86_64 entry is the
    // one thing wrong with it.
    Json sin_plataforma = Json::parse(manifiesto("0.3.0", "x"));
    sin_plataforma["platforms"] = {{"windows-x86_64", {{"url", kPaquete}, {"signature", "x"}}}};
    // One case per stage at which the check can stop: HTTP status, JSON syntax, version text,
    // platform lookup and transport. The error must contain the given fragment, which leaves room
    // for details around it.
    const Caso casos[] = {
        {RespuestaHttp{404, "no"}, "Could not fetch a valid release JSON from the remote"},
        {RespuestaHttp{200, "{no es json"}, "the release manifest is not valid JSON"},
        {RespuestaHttp{200, R"({"version":"tres"})"}, "invalid version `tres`"},
        {RespuestaHttp{200, sin_plataforma.dump()}, "the platform `linux-x86_64` was not found"},
        {fallo("request to the feed failed: Could not resolve host"), "Could not resolve host"},
    };
    for (const auto& c : casos) {
        ClienteFalso cliente;
        cliente.respuestas.emplace(kFeed, c.respuesta);
        auto e = buscar_actualizacion({kFeed}, "0.2.2", cliente);
        ASSERT_FALSE(e) << c.contiene;
        EXPECT_NE(e.error().find(c.contiene), std::string::npos) << e.error();
    }
}

TEST(BuscarActualizacion, TriesTheNextEndpointWhenOneFails) {
    ClienteFalso cliente;
    const std::string respaldo = "https://respaldo.mercavanti.com/actualizaciones/pos/latest.json";
    cliente.respuestas.emplace(kFeed, RespuestaHttp{500, ""});
    cliente.respuestas.emplace(respaldo, RespuestaHttp{200, manifiesto("0.3.0", "x")});
    auto r = buscar_actualizacion({kFeed, respaldo}, "0.2.2", cliente);
    ASSERT_TRUE(r && *r) << (r ? "" : r.error());
    // The log proves the order: the first endpoint is asked, its status 500 is passed over, and
    // the second one supplies the offer.
    EXPECT_EQ(cliente.pedidas, (std::vector<std::string>{kFeed, respaldo}));
}

TEST(VerificarFirma, AcceptsOnlyTheSignedBytesUnderTheConfiguredKey) {
    prueba::ClaveFirma clave;
    prueba::ClaveFirma otra;
    const std::string datos = "el ejecutable nuevo";
    EXPECT_TRUE(verificar_firma(clave.publica(), clave.firmar(datos), datos));
    // The signing helper can produce two forms of signature, and verification has to accept both
    // for the same key and data.
    EXPECT_TRUE(verificar_firma(clave.publica(), clave.firmar(datos, /*directa=*/true), datos));

    std::string cambiado = datos;
    // Flips the lowest bit of the fourth byte, turning the e of ejecutable into a d. The length
    // stays the same, so the content alone gives the change away.
    cambiado[3] ^= 0x01;
    // Altered data and a foreign key both end in the same message, since each input is well formed
    // and fails at the cryptographic step.
    for (auto r : {verificar_firma(clave.publica(), clave.firmar(datos), cambiado),
                   verificar_firma(otra.publica(), clave.firmar(datos), datos)}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "The signature verification failed");
    }
    // Here the signature or the key cannot even be decoded. The result must be an error value, and
    // its wording is left open.
    EXPECT_FALSE(verificar_firma(clave.publica(), "no es base64 *", datos));
    EXPECT_FALSE(verificar_firma("no es una clave", clave.firmar(datos), datos));
}

// Gives each install test a fresh directory holding just the old executable, plus an update whose
// signature is left empty. A test must set the signature and the client's answer before it
// installs.
class Instalar : public ::testing::Test {
protected:
    void SetUp() override {
        ejecutable = dir.ruta() / "mercavanti-pos";
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the mode is changed.
        std::ofstream(ejecutable, std::ios::binary) << "programa viejo";
        ::chmod(ejecutable.c_str(), 0755);
        actualizacion.version_actual = "0.2.2";
        actualizacion.version = "0.3.0";
        actualizacion.url = kPaquete;
    }

    prueba::DirectorioTemporal dir;
    std::filesystem::path ejecutable;
    prueba::ClaveFirma clave;
    Actualizacion actualizacion;
    ClienteFalso cliente;
};

TEST_F(Instalar, ASignedPackageReplacesTheExecutable) {
    const std::string paquete = "programa nuevo, versión 0.3.0";
    actualizacion.firma = clave.firmar(paquete);
    cliente.respuestas.emplace(kPaquete, RespuestaHttp{200, paquete});
    std::vector<std::string> eventos;
    // The length is optional, and reading it without a test works here because the fake client
    // passes the body size.
    Progreso progreso{[&](std::optional<std::uint64_t> largo) { eventos.push_back("inicio " + std::to_string(*largo)); },
                      [&](std::size_t largo) { eventos.push_back("trozo " + std::to_string(largo)); }};

    auto r = descargar_e_instalar(actualizacion, clave.publica(), cliente, ejecutable, progreso);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(leer(ejecutable), paquete);
    struct stat st {};
    ASSERT_EQ(::stat(ejecutable.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. The new file must carry the old
    // mode, or the program could no longer be started.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The package has 29 characters but 30 bytes, because the accented o takes two bytes in UTF-8.
    EXPECT_EQ(eventos, (std::vector<std::string>{"inicio 30", "trozo 30"}));
    // One directory entry means that no temporary download or backup is left beside the
    // executable.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.ruta()), {}), 1);
}

TEST_F(Instalar, APackageWithOneChangedByteIsRefusedAndNothingIsReplaced) {
    std::string paquete = "programa nuevo, versión 0.3.0";
    actualizacion.firma = clave.firmar(paquete);
    // Changed after signing, so the signature belongs to the intact bytes. The byte at index 10
    // goes from u (0x75) to U (0x55).
    paquete[10] = static_cast<char>(paquete[10] ^ 0x20);
    cliente.respuestas.emplace(kPaquete, RespuestaHttp{200, paquete});

    auto r = descargar_e_instalar(actualizacion, clave.publica(), cliente, ejecutable, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The signature verification failed");
    EXPECT_EQ(leer(ejecutable), "programa viejo");
    // The refused package must leave no file behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.ruta()), {}), 1);
}

TEST_F(Instalar, AFailedDownloadReplacesNothing) {
    actualizacion.firma = clave.firmar("x");
    // The 503 answer carries a body, which must be reported as a failed request and not be taken
    // for a package.
    cliente.respuestas.emplace(kPaquete, RespuestaHttp{503, "ocupado"});
    auto r = descargar_e_instalar(actualizacion, clave.publica(), cliente, ejecutable, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Download request failed with status: 503");
    EXPECT_EQ(leer(ejecutable), "programa viejo");
}

TEST(ClienteCurl, FetchesHttpsOnly) {
    auto cliente = cliente_curl();
    // This uses the real client, and the message must name the scheme. A mere connection failure
    // on that port would not satisfy the check below.
    auto r = cliente->obtener("http://127.0.0.1:9/latest.json", nullptr);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("only `https`"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace pos::shell
