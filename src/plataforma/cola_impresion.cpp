/*
 * Prints through CUPS: the spooler opens a connection and checks that the queue exists, and the
 * printer object carries a job over it. The order is iniciar_documento, iniciar_pagina, escribir
 * as often as needed, then terminar_documento. The job number (0 for none) and the sending flag
 * record how far it got, so writing before the page has started fails.
 */
#include "plataforma/cola_impresion.hpp"

#include <cups/cups.h>

namespace pos::plataforma {
namespace {

constexpr int kEsperaConexionMs = 30000;

class ImpresoraCups final : public ImpresoraSpooler {
public:
    // Takes over the connection, which the destructor closes.
    ImpresoraCups(http_t* http, std::string nombre) : http_(http), nombre_(std::move(nombre)) {}
    ~ImpresoraCups() override {
        // An unfinished job is cancelled first, while there is still a connection to send the
        // cancellation on.
        if (trabajo_ != 0) cancelar_documento();
        httpClose(http_);
    }

    bool iniciar_documento(std::string_view nombre, std::string_view tipo_datos) override {
        documento_ = std::string(nombre);
        // "RAW" becomes CUPS's raw format, for data already in the printer's language; other types
        // pass through unchanged.
        tipo_ = tipo_datos == "RAW" ? CUPS_FORMAT_RAW : std::string(tipo_datos);
        trabajo_ = cupsCreateJob(http_, nombre_.c_str(), documento_.c_str(), 0, nullptr);
        return trabajo_ != 0;
    }

    bool iniciar_pagina() override {
        if (trabajo_ == 0) return false;
        // One document, the last of the job.
        enviando_ = cupsStartDocument(http_, nombre_.c_str(), trabajo_, documento_.c_str(), tipo_.c_str(), 1) ==
                    HTTP_STATUS_CONTINUE;
        return enviando_;
    }

    std::optional<std::size_t> escribir(std::span<const std::uint8_t> datos) override {
        if (!enviando_) return std::nullopt;
        if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(datos.data()), datos.size()) !=
            HTTP_STATUS_CONTINUE) {
            return std::nullopt;
        }
        // All or nothing: the full size, or nullopt after a failure, never a partial count.
        return datos.size();
    }

    bool terminar_documento() override {
        if (trabajo_ == 0) return false;
        // If no document was started, nothing is finished and the job is cancelled below, so no
        // empty job stays in the queue.
        const bool ok = enviando_ && cupsFinishDocument(http_, nombre_.c_str()) == IPP_STATUS_OK;
        enviando_ = false;
        if (!ok) {
            cancelar_documento();
            return false;
        }
        // Forgets the delivered job; otherwise the destructor would cancel it.
        trabajo_ = 0;
        return true;
    }

    void cancelar_documento() override {
        if (trabajo_ == 0) return;
        cupsCancelJob2(http_, nombre_.c_str(), trabajo_, 0);
        trabajo_ = 0;
        enviando_ = false;
    }

private:
    http_t* http_;
    std::string nombre_;
    std::string documento_;
    std::string tipo_;
    int trabajo_ = 0;
    bool enviando_ = false;
};

class SpoolerCups final : public Spooler {
public:
    std::unique_ptr<ImpresoraSpooler> abrir(const std::string& nombre) override {
        // An empty name would be CUPS's default printer; a NUL would cut the name short.
        if (nombre.empty() || nombre.find('\0') != std::string::npos) return nullptr;
        // A connection of its own: two receipts may print at the same time.
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                    kEsperaConexionMs, nullptr);
        if (!http) return nullptr;
        // The lookup only proves that the queue exists; its result is freed and the name is what
        // later calls use.
        cups_dest_t* destino = cupsGetNamedDest(http, nombre.c_str(), nullptr);
        if (!destino) {
            // No printer object owns the connection yet, so it is closed here.
            httpClose(http);
            return nullptr;
        }
        cupsFreeDests(1, destino);
        return std::make_unique<ImpresoraCups>(http, nombre);
    }
};

}  // namespace

Spooler& spooler_sistema() {
    // Built on first use and shared by all callers; it has no fields, as each abrir makes its own
    // connection.
    static SpoolerCups spooler;
    return spooler;
}

}  // namespace pos::plataforma
