// `pos-ipc --http` as a client on the same machine sees it: its own pages only, a bounded
// set of connections, each with a time limit.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

int conectar(unsigned short puerto) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(puerto);
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes, or what came within `espera`.
std::string leer_hasta_cierre(int fd, std::chrono::milliseconds espera = 60s) {
    std::string r;
    char buf[4096];
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (resta.count() <= 0 || ::poll(&p, 1, static_cast<int>(resta.count())) <= 0) return r + "<no cerró>";
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return r;
        r.append(buf, static_cast<std::size_t>(n));
    }
}

// One HTTP exchange on loopback; answers the whole response.
std::string http(unsigned short puerto, const std::string& peticion) {
    const int fd = conectar(puerto);
    if (fd < 0) return "connect failed";
    ::send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL);
    std::string r = leer_hasta_cierre(fd);
    ::close(fd);
    return r;
}

std::string post(unsigned short puerto, const std::string& cuerpo, const std::string& cabeceras) {
    return "POST /ipc HTTP/1.1\r\n" + cabeceras + "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" +
           cuerpo;
}

std::string cuerpo_de(const std::string& respuesta) {
    const auto fin = respuesta.find("\r\n\r\n");
    return fin == std::string::npos ? "" : respuesta.substr(fin + 4);
}

// A line of /proc/PID/status ("Threads") as a number.
long estado_proceso(pid_t pid, const std::string& clave) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string linea; std::getline(f, linea);) {
        if (linea.rfind(clave + ":", 0) == 0) return std::stol(linea.substr(clave.size() + 1));
    }
    return -1;
}

// User and system time of the process, in clock ticks.
long tiempo_cpu(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string todo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream campos(todo.substr(todo.rfind(')') + 2));
    std::string c;
    long utime = 0, stime = 0;
    for (int i = 3; campos >> c; ++i) {
        if (i == 14) utime = std::stol(c);
        if (i == 15) stime = std::stol(c);
    }
    return utime + stime;
}

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        proceso.emplace(prueba::OpcionesIpc{xdg.ruta(), {}, {"--http", "127.0.0.1:0"}, true});
        const auto linea = proceso->leer_linea();
        ASSERT_TRUE(linea);
        ASSERT_EQ(linea->rfind("http://127.0.0.1:", 0), 0u) << *linea;
        puerto = static_cast<unsigned short>(std::stoi(linea->substr(17)));
        propio = "127.0.0.1:" + std::to_string(puerto);
    }

    std::string pedir(const std::string& cuerpo) { return http(puerto, post(puerto, cuerpo, "Host: " + propio + "\r\n")); }

    prueba::DirectorioTemporal xdg;
    std::optional<prueba::ProcesoIpc> proceso;
    unsigned short puerto = 0;
    std::string propio;
};

TEST_F(Http, ComandosYActivos) {
    const std::string cuerpo = R"({"id":"x","cmd":"hay_usuarios","args":{}})";
    const std::string r = pedir(cuerpo);
    EXPECT_EQ(r.rfind("HTTP/1.1 200", 0), 0u) << r;
    EXPECT_EQ(cuerpo_de(r), R"({"id":"x","ok":false})");

    // A body nested 100,000 deep is refused with its id, and the server goes on.
    const std::string profundo = R"({"id":"p","cmd":"hay_usuarios","args":)" + std::string(100000, '[') +
                                 std::string(100000, ']') + "}";
    const json ap = json::parse(cuerpo_de(pedir(profundo)));
    EXPECT_EQ(ap["id"], "p");
    EXPECT_NE(ap["err"].get<std::string>().find("recursion limit exceeded"), std::string::npos) << ap;
    EXPECT_EQ(cuerpo_de(pedir(cuerpo)), R"({"id":"x","ok":false})");

    // An integer past 64 bits is refused with its own digits, as one just past i64 is.
    for (const char* n : {"9223372036854775808", "18446744073709551615", "18446744073709551616",
                          "123456789012345678901234567890", "-9223372036854775809"}) {
        const json a = json::parse(cuerpo_de(pedir(R"({"id":2,"cmd":"listar_solicitudes","args":{"limite":)" +
                                                   std::string(n) + "}}")));
        EXPECT_EQ(a["err"], "invalid args `limite` for command `listar_solicitudes`: invalid value: integer `" +
                                std::string(n) + "`, expected i64");
    }

    const std::string pagina = http(puerto, "GET /index.html HTTP/1.1\r\nHost: localhost:" + std::to_string(puerto) + "\r\n\r\n");
    EXPECT_EQ(pagina.rfind("HTTP/1.1 200", 0), 0u) << pagina.substr(0, 200);
    EXPECT_NE(pagina.find("Content-Security-Policy: "), std::string::npos);

    const std::string malas[] = {
        "GET /index.html\r\n\r\n",
        "POST /ipc HTTP/1.1\r\nHost: " + propio + "\r\nContent-Length: 2x\r\n\r\n{}",
        "POST /ipc HTTP/1.1\r\nHost: " + propio + "\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
        "POST /ipc HTTP/1.1\r\nHost: " + propio + "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
    };
    for (const auto& m : malas) EXPECT_EQ(http(puerto, m).rfind("HTTP/1.1 400", 0), 0u) << m;
    EXPECT_EQ(http(puerto, "POST /ipc HTTP/1.1\r\nHost: " + propio + "\r\nContent-Length: 99999999999\r\n\r\n")
                  .rfind("HTTP/1.1 413", 0),
              0u);
}

// A page of another origin, or a name rebound to loopback, runs nothing: refused before any
// command, whatever the command.
TEST_F(Http, SoloSusPropiasPaginas) {
    const std::string p = std::to_string(puerto);
    const std::string crear =
        R"({"id":1,"cmd":"crear_usuario","args":{"usuario":{"nombre":"Intruso","rol":"administrador","pin":"5831"}}})";
    struct Caso {
        std::string cabeceras;
        int estado;
    };
    const Caso casos[] = {
        // The reproduction: another site, under its own name.
        {"Origin: http://evil.example\r\nHost: evil.example\r\n", 403},
        // A name rebound to 127.0.0.1: the browser sends its Host and, for a page of it, its Origin.
        {"Host: evil.example:" + p + "\r\n", 403},
        {"Host: evil.example:" + p + "\r\nOrigin: http://evil.example:" + p + "\r\n", 403},
        // A page on another loopback port (fetch with mode no-cors sends its Origin).
        {"Host: " + propio + "\r\nOrigin: http://127.0.0.1:" + std::to_string(puerto == 65535 ? 1 : puerto + 1) + "\r\n", 403},
        {"Host: " + propio + "\r\nOrigin: http://localhost:1\r\n", 403},
        {"Host: " + propio + "\r\nOrigin: https://127.0.0.1:" + p + "\r\n", 403},
        {"Host: " + propio + "\r\nOrigin: null\r\n", 403},
        {"Host: " + propio + "\r\nOrigin: http://127.0.0.1:" + p + ".evil.example\r\n", 403},
        // The Host must name the port; no Host is no request of a page.
        {"Host: 127.0.0.1\r\n", 403},
        {"Host: 127.0.0.2:" + p + "\r\n", 403},
        {"", 403},
        {"Host: " + propio + "\r\nHost: evil.example\r\n", 400},
    };
    for (const auto& c : casos) {
        const std::string r = http(puerto, post(puerto, crear, c.cabeceras));
        EXPECT_EQ(r.rfind("HTTP/1.1 " + std::to_string(c.estado), 0), 0u) << c.cabeceras << "\n" << r;
        EXPECT_EQ(r.find("Intruso"), std::string::npos) << r;
    }
    // The asset set too is served only under its own Host.
    const std::string rebind = http(puerto, "GET /index.html HTTP/1.1\r\nHost: evil.example:" + p + "\r\n\r\n");
    EXPECT_EQ(rebind.rfind("HTTP/1.1 403", 0), 0u) << rebind.substr(0, 200);
    EXPECT_EQ(rebind.find("<script"), std::string::npos);

    const std::string listar = R"({"id":2,"cmd":"hay_usuarios","args":{}})";
    EXPECT_EQ(cuerpo_de(pedir(listar)), R"({"id":2,"ok":false})") << "a refused request created a user";
    // Its own pages, under either name of loopback, and clients that send no Origin.
    const std::string propios[] = {
        "Host: " + propio + "\r\nOrigin: http://" + propio + "\r\n",
        "Host: localhost:" + p + "\r\nOrigin: http://localhost:" + p + "\r\n",
        "Host: LocalHost:" + p + "\r\nOrigin: http://127.0.0.1:" + p + "\r\n",
        "Host: " + propio + "\r\n",
    };
    for (const auto& c : propios) {
        EXPECT_EQ(cuerpo_de(http(puerto, post(puerto, listar, c))), R"({"id":2,"ok":false})") << c;
    }
}

TEST_F(Http, SoloEnLoopback) {
    for (const char* direccion : {"0.0.0.0:8080", "192.168.1.10:8080", "localhost:8080", "[::1]:8080", "127.0.0.1"}) {
        auto r = prueba::correr_ipc(prueba::OpcionesIpc{xdg.ruta(), {}, {"--http", direccion}, true}, {});
        EXPECT_NE(r.codigo, 0) << direccion;
        EXPECT_NE(r.errores.find("loopback"), std::string::npos) << r.errores;
    }
}

// Idle connections hold no more threads than the fixed set, each is closed after the time
// limit, and once they go the server answers again.
TEST_F(Http, ConexionesAcotadas) {
    const pid_t pid = proceso->pid();
    ASSERT_EQ(cuerpo_de(pedir(R"({"id":1,"cmd":"hay_usuarios"})")), R"({"id":1,"ok":false})");
    const long hilos = estado_proceso(pid, "Threads");
    std::vector<int> quietas;
    for (int i = 0; i < 200; ++i) {
        const int fd = conectar(puerto);
        ASSERT_GE(fd, 0);
        const std::string media = "POST /ipc HTTP/1.1\r\nHost: " + propio + "\r\n";
        ::send(fd, media.data(), media.size(), MSG_NOSIGNAL);
        quietas.push_back(fd);
    }
    // Threads would appear for them within this window; none does.
    for (int vez = 0; vez < 20; ++vez) {
        EXPECT_LE(estado_proceso(pid, "Threads"), hilos);
        std::this_thread::sleep_for(50ms);
    }
    // The first ones are being read; the server closes them at the time limit, without an answer.
    EXPECT_EQ(leer_hasta_cierre(quietas.front()), "");
    for (int fd : quietas) ::close(fd);
    EXPECT_EQ(cuerpo_de(pedir(R"({"id":3,"cmd":"hay_usuarios"})")), R"({"id":3,"ok":false})");
    EXPECT_LE(estado_proceso(pid, "Threads"), hilos);
}

// Out of descriptors, the queued connections wait without the accept loop spinning, and are
// answered once descriptors are free again.
TEST_F(Http, SinDescriptoresEspera) {
    const pid_t pid = proceso->pid();
    ASSERT_EQ(cuerpo_de(pedir(R"({"id":1,"cmd":"hay_usuarios"})")), R"({"id":1,"ok":false})");
    rlimit antes{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &antes), 0);
    // Below every descriptor it holds: each new one fails with EMFILE.
    rlimit sin{1, antes.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &sin, nullptr), 0);

    const int fd = conectar(puerto);
    ASSERT_GE(fd, 0);
    const std::string peticion = post(puerto, R"({"id":4,"cmd":"hay_usuarios"})", "Host: " + propio + "\r\n");
    ::send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL);
    // A measurement window, not a wait for anything: a spinning accept loop burns it whole.
    const long cpu = tiempo_cpu(pid);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(tiempo_cpu(pid) - cpu, ::sysconf(_SC_CLK_TCK) / 4) << "the accept loop spins without descriptors";

    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &antes, nullptr), 0);
    EXPECT_EQ(cuerpo_de(leer_hasta_cierre(fd)), R"({"id":4,"ok":false})");
    ::close(fd);
}

}  // namespace
}  // namespace pos
