#pragma once
// The start-up reading's hand-overs to the command connection. Each one runs under the
// connection's lock: the upkeep's copier takes the lock for it, and a request that already holds
// the lock and needs a memory about to come may run it itself instead of waiting behind it (or
// building the memory beside it).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "almacen/base.hpp"

namespace pos::almacen {

// The one request the reading has in hand, and who runs it. Shared by the upkeep and the
// command connection, so that either may go first.
class Encargos {
public:
    enum Estado : int { libre, pendiente, tomado, corrido, no_corrido };

    // Runs the pending request on `base`, held by the caller; false when none was pending.
    bool atender(Base& base);

    std::atomic<const std::function<void(Base&)>*> encargo{nullptr};
    std::atomic<int> estado{libre};
    // The reading ended (or never began): no request will come.
    std::atomic<bool> terminada{false};
    // The reading waits for the till to be idle or the WAL to start over: none will come soon.
    std::atomic<bool> en_espera{false};
};

// The command connection's link to the reading under way, if any.
class Entrega : public Derivado {
public:
    explicit Entrega(sqlite3*) {}
    void fila_cambiada(int, std::string_view, std::int64_t) override {}
    void transaccion_deshecha() override {}

    std::shared_ptr<Encargos> encargos;
    bool agotada = false;  // a wait ran out: the next requests do without
};

// Until `listo()` holds, the reading ends, waits, or `tope` passes, whatever the reading hands
// over meanwhile is run on `base` (held by the caller, outside any transaction). Whether
// `listo()` held at the end. Once a wait ran out, the next ones on the connection wait no more.
bool esperar_entrega(Base& base, const std::function<bool()>& listo, std::chrono::milliseconds tope);

}  // namespace pos::almacen
