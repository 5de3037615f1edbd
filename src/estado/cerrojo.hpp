#pragma once
// An exclusive lock around a value that breaks when an exception unwinds out of a holder.
// A broken lock stays broken for the life of the process; taking it still locks it and
// reports the break, and each taker decides what the break means.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace pos {

template <class T>
class Cerrojo {
public:
    class Guardia {
    public:
        Guardia(Guardia&& o) noexcept
            : dueno_(std::exchange(o.dueno_, nullptr)), cierre_(std::move(o.cierre_)), excepciones_(o.excepciones_),
              roto_(o.roto_) {}
        Guardia& operator=(Guardia&&) = delete;
        Guardia(const Guardia&) = delete;
        Guardia& operator=(const Guardia&) = delete;

        ~Guardia() {
            // Leaving while an exception that started after the lock was taken unwinds.
            if (dueno_ && std::uncaught_exceptions() > excepciones_) dueno_->roto_.store(true);
        }

        // Whether the lock was already broken when it was taken.
        bool roto() const { return roto_; }

        T& operator*() { return dueno_->valor_; }
        T* operator->() { return &dueno_->valor_; }

        // Releases the lock now (nothing happens when the guard goes away later).
        void soltar() {
            if (!dueno_) return;
            dueno_ = nullptr;
            cierre_.unlock();
        }

    private:
        friend class Cerrojo;
        explicit Guardia(Cerrojo& c)
            : dueno_(&c), cierre_(c.mutex_), excepciones_(std::uncaught_exceptions()), roto_(c.roto_.load()) {}
        Guardia(Cerrojo& c, std::unique_lock<std::mutex> cierre)
            : dueno_(&c), cierre_(std::move(cierre)), excepciones_(std::uncaught_exceptions()), roto_(c.roto_.load()) {}

        Cerrojo* dueno_;
        std::unique_lock<std::mutex> cierre_;
        int excepciones_;
        bool roto_;
    };

    template <class... A>
    explicit Cerrojo(A&&... args) : valor_(std::forward<A>(args)...) {}
    Cerrojo(const Cerrojo&) = delete;
    Cerrojo& operator=(const Cerrojo&) = delete;

    // Waits while another thread holds it, and while one waits in tomar_primero.
    Guardia tomar() {
        if (primeros_.load() > 0) {
            std::unique_lock<std::mutex> l(turno_);
            paso_.wait(l, [this] { return primeros_.load() == 0; });
        }
        return Guardia(*this);
    }
    // Ahead of the takers that come after it: a thread that takes it again as soon as it let
    // it go (commands back to back) would otherwise keep it from a waiter for long.
    Guardia tomar_primero() {
        primeros_.fetch_add(1);
        std::unique_lock<std::mutex> cierre(mutex_);
        {
            std::lock_guard<std::mutex> l(turno_);
            primeros_.fetch_sub(1);
        }
        paso_.notify_all();
        return Guardia(*this, std::move(cierre));
    }
    // Without waiting: none while another thread holds it. Never from the holding thread.
    std::optional<Guardia> intentar_tomar() {
        std::unique_lock<std::mutex> cierre(mutex_, std::try_to_lock);
        if (!cierre.owns_lock()) return std::nullopt;
        return Guardia(*this, std::move(cierre));
    }
    bool roto() const { return roto_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> roto_{false};
    std::atomic<int> primeros_{0};
    std::mutex turno_;
    std::condition_variable paso_;
    T valor_;
};

}  // namespace pos
