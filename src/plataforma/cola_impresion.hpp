#pragma once
// The print spooler: one raw document on a named queue. On Linux this is CUPS.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pos::plataforma {

// An open printer; closed when destroyed (a document started and not ended is cancelled).
class ImpresoraSpooler {
public:
    virtual ~ImpresoraSpooler() = default;
    virtual bool iniciar_documento(std::string_view nombre, std::string_view tipo_datos) = 0;
    virtual bool iniciar_pagina() = 0;
    // How many bytes the spooler took; none on failure.
    virtual std::optional<std::size_t> escribir(std::span<const std::uint8_t> datos) = 0;
    // Ends the page and the document; false when the spooler did not accept the document.
    virtual bool terminar_documento() = 0;
    // Drops the document started (nothing is printed).
    virtual void cancelar_documento() = 0;
};

class Spooler {
public:
    virtual ~Spooler() = default;
    // None when the spooler has no printer of that name (or cannot be reached).
    virtual std::unique_ptr<ImpresoraSpooler> abrir(const std::string& nombre) = 0;
};

// The system's spooler (the CUPS scheduler).
Spooler& spooler_sistema();

}  // namespace pos::plataforma
