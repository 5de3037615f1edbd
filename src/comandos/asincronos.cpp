/*
 * Hands command work to the runtime's threads and turns what goes wrong there into a reply on the
 * request's channel. A task step answers the channel itself, while a blocking job returns a result
 * that is converted into the answer. Both take a number from one shared counter, which appears in
 * the panic and cancellation texts.
 */
#include "comandos/asincronos.hpp"

#include <atomic>
#include <cstdio>
#include <exception>

namespace pos::comandos {
namespace {

// Numbers every job the asynchronous commands hand to the runtime.
std::atomic<std::uint64_t> g_siguiente{1};

void escribir_citado(std::string& destino, const std::string& texto) {
    destino += '"';
    for (const char ch : texto) {
        // With a signed char, the UTF-8 bytes from 0x80 up would be negative and pass the < 0x20
        // test; unsigned, they are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': destino += "\\\""; break;
            case '\\': destino += "\\\\"; break;
            case '\n': destino += "\\n"; break;
            case '\r': destino += "\\r"; break;
            case '\t': destino += "\\t"; break;
            case '\0': destino += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    destino += buf;
                } else {
                    destino += ch;
                }
        }
    }
    destino += '"';
}

// Runs `f`; an exception escaping it becomes the panic text of job `numero` on `canal`.
template <class F>
void proteger(std::uint64_t numero, shell::CanalRespuesta& canal, F&& f) {
    // Both handlers answer the channel, so no exception from f travels on into the runtime's
    // thread. Only standard exceptions carry a message.
    try {
        f();
    } catch (const std::exception& e) {
        const std::string mensaje = e.what();
        canal.rechazar(texto_panico(numero, &mensaje));
    } catch (...) {
        canal.rechazar(texto_panico(numero, nullptr));
    }
}

}  // namespace

std::string texto_panico(std::uint64_t trabajo, const std::string* mensaje) {
    std::string texto = "task " + std::to_string(trabajo) + " panicked";
    if (!mensaje) return texto;
    texto += " with message ";
    escribir_citado(texto, *mensaje);
    return texto;
}

std::string texto_cancelado(std::uint64_t trabajo) {
    return "task " + std::to_string(trabajo) + " was cancelled";
}

// When paso returns normally nothing is sent from here: paso must answer, or pass the channel on.
void en_tarea(shell::Aplicacion& app, std::shared_ptr<shell::CanalRespuesta> canal, std::function<void()> paso) {
    const std::uint64_t numero = g_siguiente.fetch_add(1);
    app.tareas().lanzar_tarea([numero, canal = std::move(canal), paso = std::move(paso)] {
        proteger(numero, *canal, paso);
    });
}

// Takes a new number, so a job started from a task is reported under a different one than the
// task.
void en_bloqueante(shell::Aplicacion& app, std::shared_ptr<shell::CanalRespuesta> canal,
                   std::function<Resultado<std::string>()> trabajo) {
    const std::uint64_t numero = g_siguiente.fetch_add(1);
    // The task does not wait here: the blocking job answers the request when it ends.
    auto cancelado = [numero, canal] { canal->rechazar(texto_cancelado(numero)); };
    // cancelado already holds its own copy of canal, so the original can be moved into the job.
    app.tareas().lanzar_bloqueante(
        [numero, canal = std::move(canal), trabajo = std::move(trabajo)] {
            proteger(numero, *canal, [&] {
                auto r = trabajo();
                if (r) {
                    canal->resolver(std::move(*r));
                } else {
                    canal->rechazar(r.error());
                }
            });
        },
        std::move(cancelado));
}

}  // namespace pos::comandos
