// The libcurl client's cloud requests against a loopback HTTPS server with a test CA.

#include "plataforma/https.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "apoyo/nube_falsa.hpp"

namespace pos {
namespace {

using namespace std::chrono_literals;
using prueba::NubeFalsa;

TEST(UrlSegura, HttpsOHttpALoopback) {
    struct Caso {
        const char* url;
        bool segura;
    };
    const Caso casos[] = {
        {"https://api.mercavanti.cl", true},   {"HTTPS://api.mercavanti.cl/v1", true},
        {"http://127.0.0.1:8080/v1", true},    {"http://127.9.9.9", true},
        {"http://localhost:9/x", true},        {"http://LOCALHOST", true},
        {"http://[::1]:8443/", true},          {"http://api.mercavanti.cl", false},
        {"http://10.0.0.1", false},            {"http://127.0.0.1.nip.io", false},
        {"http://localhost.ejemplo", false},   {"ftp://127.0.0.1", false},
        {"api.mercavanti.cl", false},          {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(url_segura(c.url), c.segura) << c.url;
}

// GoogleTest builds a new fixture for every test, so requests recorded in one are not seen by the
// next. Members are built in this order and destroyed in reverse, which keeps the server alive for
// as long as the client exists.
class PedirHttps : public ::testing::Test {
protected:
    PeticionHttps post(const std::string& url) {
        PeticionHttps p;
        p.metodo = "POST";
        p.url = url;
        p.cabeceras = {{"Authorization", "Bearer abc"}, {"Content-Type", "application/json; charset=utf-8"}};
        p.cuerpo = R"({"a": 1})";
        return p;
    }

    prueba::EntornoNube entorno;
    NubeFalsa nube;
    std::unique_ptr<ClienteHttps> cliente = cliente_curl();
};

TEST_F(PedirHttps, EnviaMetodoCabecerasYCuerpoYDevuelveLaRespuesta) {
    nube.programar({NubeFalsa::responder(201, "hola")});
    auto r = cliente->pedir(post(nube.url() + "/v1/eventos"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->estado, 201);
    EXPECT_EQ(r->cuerpo, "hola");
    const auto ps = nube.peticiones();
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].metodo, "POST");
    EXPECT_EQ(ps[0].ruta, "/v1/eventos");
    EXPECT_EQ(ps[0].cabecera("authorization"), "Bearer abc");
    EXPECT_EQ(ps[0].cabecera("content-type"), "application/json; charset=utf-8");
    // libcurl can add an `Expect` header of its own to a POST; none may reach the server.
    EXPECT_EQ(ps[0].cabecera("expect"), std::nullopt);
    EXPECT_EQ(ps[0].cuerpo, R"({"a": 1})");
}

TEST_F(PedirHttps, UnaRedireccionNoSeSigue) {
    nube.programar({[](NubeFalsa& n, const prueba::PeticionNube&) {
        prueba::RespuestaNube r;
        r.estado = 302;
        // The target is the same server, so a client that followed it would leave a second
        // recorded request and the count below would be 2.
        r.cabeceras = {{"Location", n.url() + "/otra"}};
        return r;
    }});
    auto r = cliente->pedir(post(nube.url() + "/v1/eventos"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->estado, 302);
    EXPECT_EQ(nube.peticiones().size(), 1u);
}

TEST_F(PedirHttps, FallosDeTransporte) {
    // A CA the process does not trust, a certificate for another host, a reset, a closed port.
    {
        const char* ca = std::getenv("SSL_CERT_FILE");
        // The copy is needed because the pointer from `getenv` may stop being valid once the
        // variable is removed. The variable must be set on entry, as a string cannot be built from
        // null.
        const std::string guardado = ca;
        ::unsetenv("SSL_CERT_FILE");
        // The variable is put back before the assertions: a failed `ASSERT_FALSE` leaves the
        // function at once and would otherwise pass the missing CA on to later tests.
        auto r = cliente->pedir(post(nube.url()));
        ::setenv("SSL_CERT_FILE", guardado.c_str(), 1);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
    }
    {
        NubeFalsa otra(true, "127.0.0.2");
        auto r = cliente->pedir(post(otra.url()));
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("127.0.0.2"), std::string::npos) << r.error();
        // The handshake fails before any HTTP is sent, so the server has no request to record.
        EXPECT_TRUE(otra.peticiones().empty());
    }
    EXPECT_TRUE(nube.peticiones().empty());
    {
        nube.programar({NubeFalsa::cortar()});
        auto r = cliente->pedir(post(nube.url()));
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.error().empty());
    }
    {
        std::string cerrado;
        {
            // Leaving the inner scope destroys this server, so its URL then names a port where
            // nobody listens.
            NubeFalsa pasajera;
            cerrado = pasajera.url();
        }
        auto r = cliente->pedir(post(cerrado));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "connection failed");
    }
}

TEST_F(PedirHttps, ElLimiteCubreTodoElIntercambio) {
    // The headers come at once; the body would come after the limit.
    nube.programar({NubeFalsa::responder(200, "tarde", 5s)});
    auto p = post(nube.url());
    // The three times are spaced to tell the outcomes apart: the limit is 1 s, the body is due at
    // 5 s, and finishing under 3 s proves the call did not wait for the body.
    p.limite = 1s;
    const auto inicio = std::chrono::steady_clock::now();
    auto r = cliente->pedir(p);
    const auto duracion = std::chrono::steady_clock::now() - inicio;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("timeout: ", 0), 0u) << r.error();
    EXPECT_LT(duracion, 3s);
}

TEST_F(PedirHttps, HttpSoloHaciaLoopback) {
    NubeFalsa plana(false);
    auto r = cliente->pedir(post(plana.url() + "/v1/eventos"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->estado, 200);
    // The message checked below is the client's own rule, not a network failure, so the test needs
    // no outside connection.
    auto lejos = cliente->pedir(post("http://api.mercavanti.cl/v1/eventos"));
    ASSERT_FALSE(lejos);
    EXPECT_NE(lejos.error().find("only `https`"), std::string::npos) << lejos.error();
}

}  // namespace
}  // namespace pos
