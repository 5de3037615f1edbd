/*
 * Runs queued closures on two pools of worker threads that share one mutex and one pair of
 * condition variables. encolar puts the work in a pool's queue and bucle, the body of each worker,
 * takes it out and runs it unlocked. pendientes_ counts queued and running work of both pools, and
 * esperar sleeps until it reaches zero.
 */
#include "shell/tareas.hpp"

namespace pos::shell {

Tareas::Tareas(std::size_t hilos_tareas, std::size_t hilos_bloqueantes) {
    tareas_.maximo = hilos_tareas;
    bloqueantes_.maximo = hilos_bloqueantes;
}

Tareas::~Tareas() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        cerrando_ = true;
    }
    hay_trabajo_.notify_all();
    for (auto* pool : {&tareas_, &bloqueantes_}) {
        for (auto& h : pool->hilos) h.join();
    }
}

void Tareas::lanzar_tarea(std::function<void()> tarea) { encolar(tareas_, {std::move(tarea), {}}); }
void Tareas::lanzar_bloqueante(std::function<void()> trabajo, std::function<void()> cancelado) {
    encolar(bloqueantes_, {std::move(trabajo), std::move(cancelado)});
}

void Tareas::encolar(Pool& pool, Trabajo trabajo) {
    std::unique_lock<std::mutex> l(mutex_);
    if (cancelado_) {
        l.unlock();
        // Runs after the unlock, so the callback may launch more work without deadlocking on
        // mutex_.
        if (trabajo.cancelado) trabajo.cancelado();
        return;
    }
    ++pendientes_;
    pool.cola.push_back(std::move(trabajo));
    // Threads are started on demand, so a process that never runs a task starts none.
    if (pool.libres == 0 && pool.hilos.size() < pool.maximo) {
        pool.hilos.emplace_back([this, &pool] { bucle(pool); });
    }
    // Workers of both pools wait on this variable, so waking just one could pick a thread of the
    // other pool.
    hay_trabajo_.notify_all();
}

void Tareas::bucle(Pool& pool) {
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
        ++pool.libres;
        hay_trabajo_.wait(l, [&] { return cerrando_ || !pool.cola.empty(); });
        --pool.libres;
        if (pool.cola.empty()) return;  // closing with nothing left
        auto trabajo = std::move(pool.cola.front());
        pool.cola.pop_front();
        l.unlock();
        try {
            trabajo.correr();
        } catch (...) {
            // A task answers its own failures; nothing may end the thread.
        }
        // Destroys the closure and its captures before pendientes_ drops, and outside the lock.
        trabajo = {};
        l.lock();
        if (--pendientes_ == 0) inactivo_.notify_all();
    }
}

void Tareas::cancelar_pendientes() {
    std::deque<Trabajo> cancelados;
    {
        std::lock_guard<std::mutex> l(mutex_);
        cancelado_ = true;
        for (auto* pool : {&tareas_, &bloqueantes_}) {
            // Subtracts queued work only; what is running is still counted until bucle finishes
            // it.
            pendientes_ -= pool->cola.size();
            for (auto& t : pool->cola) cancelados.push_back(std::move(t));
            pool->cola.clear();
        }
        if (pendientes_ == 0) inactivo_.notify_all();
    }
    for (auto& t : cancelados) {
        try {
            if (t.cancelado) t.cancelado();
        } catch (...) {
        }
    }
}

void Tareas::esperar() {
    std::unique_lock<std::mutex> l(mutex_);
    inactivo_.wait(l, [&] { return pendientes_ == 0; });
}

}  // namespace pos::shell
