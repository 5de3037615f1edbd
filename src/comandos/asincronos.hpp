#pragma once
// The common road of the asynchronous commands: a task of the runtime that answers the
// request itself, and blocking work handed from it to the blocking pool. Whatever throws
// inside either is answered as the runtime's panic text; nothing is left unanswered.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "resultado.hpp"
#include "shell/shell.hpp"

namespace pos::comandos {

// Runs `paso` on a worker thread of the runtime.
void en_tarea(shell::Aplicacion& app, std::shared_ptr<shell::CanalRespuesta> canal, std::function<void()> paso);

// Runs `trabajo` on the blocking pool and answers `canal` with its reply's JSON text or its
// error text.
void en_bloqueante(shell::Aplicacion& app, std::shared_ptr<shell::CanalRespuesta> canal,
                   std::function<Resultado<std::string>()> trabajo);

// "task {n} panicked with message \"...\"" (the message quoted and escaped), or
// "task {n} panicked" when the failure carries no message.
std::string texto_panico(std::uint64_t trabajo, const std::string* mensaje);

// "task {n} was cancelled": blocking work that the runtime's shutdown kept from starting.
std::string texto_cancelado(std::uint64_t trabajo);

}  // namespace pos::comandos
