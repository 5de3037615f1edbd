// The asynchronous road: every request is answered, also when its work throws.

#include "comandos/asincronos.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace pos::comandos {
namespace {

using namespace std::chrono_literals;

// Lets the test thread wait for an answer delivered from another thread. The mutex guards the
// stored answer, and the condition variable wakes whoever waits for it.
class CanalEspera final : public shell::CanalRespuesta {
public:
    // (ok, body) once answered; fails the test after 5 s.
    std::pair<bool, std::string> esperar() {
        std::unique_lock<std::mutex> l(m_);
        // The condition is tested before sleeping, so an answer that came earlier is found at
        // once. After a timeout the test is marked as failed but goes on.
        EXPECT_TRUE(cv_.wait_for(l, 5s, [&] { return respuesta_.has_value(); }));
        // Copies the answer and leaves it stored, so a second call gets it again; after a timeout
        // it gives a failed pair instead of reading an empty optional.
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
    // Empty until the first answer arrives, which is what the wait looks for.
    std::optional<std::pair<bool, std::string>> respuesta_;
};

// Not derived from std::exception, so there is no message to read when it is thrown.
struct Tirar {};

// Each case crosses both stages: a task starts, and it hands the work to the blocking pool, which
// answers.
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
        // The channel is shared by the task, the blocking work and this loop, so it lives until
        // the last of them lets go.
        en_tarea(app, canal, [&app, canal, trabajo = c.trabajo] { en_bloqueante(app, canal, trabajo); });
        const auto [ok, cuerpo] = canal->esperar();
        EXPECT_EQ(ok, c.ok) << c.nombre;
        EXPECT_TRUE(std::regex_match(cuerpo, std::regex(c.patron))) << c.nombre << ": " << cuerpo;
    }
}

TEST(ComandosAsincronos, ExcepcionEnLaTareaMismaTambienResponde) {
    shell::Aplicacion app{shell::ContextoAplicacion{}};
    auto canal = std::make_shared<CanalEspera>();
    // Throws in the task itself, before any blocking work exists. The lambda doesn't touch the
    // channel, so the answer has to come from en_tarea.
    en_tarea(app, canal, [] { throw std::logic_error("x"); });
    const auto [ok, cuerpo] = canal->esperar();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(std::regex_match(cuerpo, std::regex(R"(task [0-9]+ panicked with message "x")"))) << cuerpo;
}


// The runtime shuts down with blocking work still queued: that work answers it was cancelled
// instead of running, what was already running still answers, and nothing is left unanswered.
TEST(ComandosAsincronos, TrabajoEnColaAlCerrarRespondeCancelado) {
    shell::Aplicacion app{shell::ContextoAplicacion{}};
    std::mutex m;
    std::condition_variable cv;
    bool soltar = false;
    std::atomic<int> corridos{0};
    // Counts itself before blocking, so a count of eight means that eight threads are taken and
    // stay taken until soltar is set.
    auto ocupado = [&]() -> Resultado<std::string> {
        ++corridos;
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return soltar; });
        return std::string("1");
    };
    auto nunca = []() -> Resultado<std::string> {
        ADD_FAILURE() << "work queued at shutdown ran";
        return std::string("2");
    };
    // The blocking pool has eight threads: eight jobs hold them, two more wait in its queue.
    std::vector<std::shared_ptr<CanalEspera>> ocupados, en_cola;
    for (int i = 0; i < 8; ++i) {
        ocupados.push_back(std::make_shared<CanalEspera>());
        en_bloqueante(app, ocupados.back(), ocupado);
    }
    // Waits up to two seconds, 200 rounds of 10 ms. Queuing the next two jobs sooner could let a
    // free thread run them.
    for (int i = 0; i < 200 && corridos < 8; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(corridos, 8);
    for (int i = 0; i < 2; ++i) {
        en_cola.push_back(std::make_shared<CanalEspera>());
        en_bloqueante(app, en_cola.back(), nunca);
    }

    // Comes before the release below: the queued jobs must be cancelled while the eight threads
    // are still held, or a freed thread could pick them up.
    app.tareas().cancelar_pendientes();
    for (auto& c : en_cola) {
        const auto [ok, cuerpo] = c->esperar();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(std::regex_match(cuerpo, std::regex(R"(task [0-9]+ was cancelled)"))) << cuerpo;
    }
    // Launched after the shutdown: cancelled at once.
    auto tarde = std::make_shared<CanalEspera>();
    en_bloqueante(app, tarde, nunca);
    EXPECT_TRUE(std::regex_match(tarde->esperar().second, std::regex(R"(task [0-9]+ was cancelled)")));

    {
        // The flag changes under the mutex, so a job can't check it, find it false and then miss
        // the notification.
        std::lock_guard<std::mutex> l(m);
        soltar = true;
    }
    cv.notify_all();
    // Jobs that were already running keep their own result, "1", despite the cancellation. Waiting
    // here also lets them finish using the local mutex and flag before those go away.
    for (auto& c : ocupados) EXPECT_EQ(c->esperar(), (std::pair<bool, std::string>{true, "1"}));
}

}  // namespace
}  // namespace pos::comandos
