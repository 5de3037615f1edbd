// The asynchronous road: every request is answered, also when its work throws.

#include "comandos/asincronos.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <regex>

namespace pos::comandos {
namespace {

using namespace std::chrono_literals;

class CanalEspera final : public shell::CanalRespuesta {
public:
    // (ok, body) once answered; fails the test after 5 s.
    std::pair<bool, std::string> esperar() {
        std::unique_lock<std::mutex> l(m_);
        EXPECT_TRUE(cv_.wait_for(l, 5s, [&] { return respuesta_.has_value(); }));
        return respuesta_.value_or(std::pair<bool, std::string>{false, "<sin respuesta>"});
    }

protected:
    void entregar(bool ok, std::string cuerpo) override {
        std::lock_guard<std::mutex> l(m_);
        respuesta_.emplace(ok, std::move(cuerpo));
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<std::pair<bool, std::string>> respuesta_;
};

struct Tirar {};

TEST(ComandosAsincronos, CadaPedidoSeResponde) {
    struct Caso {
        const char* nombre;
        std::function<Resultado<std::string>()> trabajo;
        bool ok;
        std::string patron;
    };
    const Caso casos[] = {
        {"valor", [] { return Resultado<std::string>(std::string("true")); }, true, "true"},
        {"error", [] { return Resultado<std::string>(fallo("La balanza no respondió")); }, false,
         "La balanza no respondió"},
        {"excepcion con mensaje",
         []() -> Resultado<std::string> { throw std::runtime_error("sin \"papel\"\\\n\x01"); },
         false, R"(task [0-9]+ panicked with message "sin \\"papel\\"\\\\\\n\\u\{1\}")"},
        {"excepcion sin mensaje", []() -> Resultado<std::string> { throw Tirar{}; }, false,
         "task [0-9]+ panicked"},
    };
    shell::Aplicacion app{shell::ContextoAplicacion{}};
    for (const Caso& c : casos) {
        auto canal = std::make_shared<CanalEspera>();
        en_tarea(app, canal, [&app, canal, trabajo = c.trabajo] { en_bloqueante(app, canal, trabajo); });
        const auto [ok, cuerpo] = canal->esperar();
        EXPECT_EQ(ok, c.ok) << c.nombre;
        EXPECT_TRUE(std::regex_match(cuerpo, std::regex(c.patron))) << c.nombre << ": " << cuerpo;
    }
}

TEST(ComandosAsincronos, ExcepcionEnLaTareaMismaTambienResponde) {
    shell::Aplicacion app{shell::ContextoAplicacion{}};
    auto canal = std::make_shared<CanalEspera>();
    en_tarea(app, canal, [] { throw std::logic_error("x"); });
    const auto [ok, cuerpo] = canal->esperar();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::regex_match(cuerpo, std::regex(R"(task [0-9]+ panicked with message "x")"))) << cuerpo;
}

}  // namespace
}  // namespace pos::comandos
