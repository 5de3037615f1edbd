#pragma once
// The shell's asynchronous runtime: a few task threads for the asynchronous commands and
// a larger pool for their blocking work (printer, serial port, cloud). Both front ends
// use this one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pos::shell {

class Tareas {
public:
    explicit Tareas(std::size_t hilos_tareas = 2, std::size_t hilos_bloqueantes = 8);
    ~Tareas();  // runs what is queued, then joins every thread
    Tareas(const Tareas&) = delete;
    Tareas& operator=(const Tareas&) = delete;

    void lanzar_tarea(std::function<void()> tarea);
    // `cancelado` runs instead of `trabajo` when the runtime shuts down before it starts.
    void lanzar_bloqueante(std::function<void()> trabajo, std::function<void()> cancelado = {});

    // The runtime shuts down: nothing queued starts any more, in either pool, and what is
    // launched later never starts either. Queued blocking work runs its `cancelado` here,
    // on the caller's thread; work already running goes on.
    void cancelar_pendientes();

    // Waits until nothing is queued or running in either pool.
    void esperar();

private:
    struct Trabajo {
        std::function<void()> correr;
        std::function<void()> cancelado;
    };
    struct Pool {
        std::size_t maximo = 0;
        std::size_t libres = 0;
        std::deque<Trabajo> cola;
        std::vector<std::thread> hilos;
    };
    void encolar(Pool& pool, Trabajo trabajo);
    void bucle(Pool& pool);

    std::mutex mutex_;
    std::condition_variable hay_trabajo_;
    std::condition_variable inactivo_;
    Pool tareas_;
    Pool bloqueantes_;
    std::size_t pendientes_ = 0;
    bool cerrando_ = false;
    bool cancelado_ = false;
};

}  // namespace pos::shell
