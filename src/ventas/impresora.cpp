/*
 * Turns receipt lines into an ESC/POS byte job and delivers it to a printer. armar_ticket_escpos
 * frames the text that codificar_cp850 encodes character by character, and enviar_a_impresora then
 * picks the raw TCP or the spooler path from the address alone. Building and sending are joined
 * only by the byte vector, so no state is kept between calls. Failures come back as a Hecho with a
 * message, and neither path retries.
 */
#include "ventas/impresora.hpp"

#include <algorithm>
#include <chrono>

namespace pos {
namespace {

constexpr std::uint8_t kInicio[] = {0x1B, 0x40};
constexpr std::uint8_t kCodigo850[] = {0x1B, 0x74, 0x02};
// ESC p 0 25 250: pin 2, 50 ms on, 500 ms off.
constexpr std::uint8_t kCajon[] = {0x1B, 0x70, 0x00, 0x19, 0xFA};
constexpr std::uint8_t kAvance[] = {0x1B, 0x64, 0x04};
constexpr std::uint8_t kCorte[] = {0x1D, 0x56, 0x42, 0x00};

constexpr std::string_view kPrefijoTcp = "tcp://";
constexpr auto kEsperaTcp = std::chrono::seconds(5);
constexpr const char* kErrorSpooler = "Error al enviar el ticket a la impresora";

struct Cp850 {
    char32_t caracter;
    std::uint8_t byte;
};

// Holds only characters beyond ASCII. byte_cp850 scans it from the top and takes the first match,
// so the order of entries is free but each character should appear once.
constexpr Cp850 kTabla850[] = {
    {U'¡', 0xAD}, {U'ª', 0xA6}, {U'°', 0xF8}, {U'º', 0xA7}, {U'¿', 0xA8}, {U'Á', 0xB5}, {U'É', 0x90},
    {U'Í', 0xD6}, {U'Ñ', 0xA5}, {U'Ó', 0xE0}, {U'Ú', 0xE9}, {U'Ü', 0x9A}, {U'á', 0xA0}, {U'é', 0x82},
    {U'í', 0xA1}, {U'ñ', 0xA4}, {U'ó', 0xA2}, {U'ú', 0xA3}, {U'ü', 0x81},
};

// The next character of UTF-8 text; a malformed sequence counts as one character (which
// prints as "?" like any other unknown one).
char32_t siguiente_caracter(std::string_view texto, std::size_t& pos) {
    // Reads texto[pos] unchecked, so the caller must keep pos below the size. Every path moves pos
    // forward by at least one, which is what ends the loop in codificar_cp850.
    const auto b0 = static_cast<unsigned char>(texto[pos]);
    std::size_t largo = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        // The mask keeps the payload bits of the first byte. For "ñ" (C3 B1) c starts as 0x03, and
        // the loop below makes it (0x03 << 6) | 0x31 = 0xF1, which the table maps to 0xA4.
        largo = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        largo = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        largo = 4;
        c = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // A sequence cut short by the end of the text swallows what is left, so the rest prints as a
    // single "?".
    if (pos + largo > texto.size()) {
        pos = texto.size();
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < largo; ++i) {
        const auto b = static_cast<unsigned char>(texto[pos + i]);
        if ((b & 0xC0) != 0x80) {
            // Stops on the offending byte without consuming it, so it is decoded on its own: C3 41
            // gives "?" and then "A".
            pos += i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos += largo;
    return c;
}

// Control characters fall through to the table, which lacks them, so the text of a line cannot add
// a printer command or a line break of its own.
std::uint8_t byte_cp850(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return static_cast<std::uint8_t>(c);
    for (const Cp850& e : kTabla850) {
        if (e.caracter == c) return e.byte;
    }
    return '?';
}

template <std::size_t N>
void agregar(std::vector<std::uint8_t>& destino, const std::uint8_t (&bytes)[N]) {
    destino.insert(destino.end(), bytes, bytes + N);
}

Hecho enviar_por_tcp(std::string_view host_puerto, std::span<const std::uint8_t> trabajo,
                     plataforma::ClienteTcp& red) {
    auto direcciones = red.resolver(host_puerto);
    if (!direcciones) return fallo("Dirección de impresora inválida: " + direcciones.error());
    if (direcciones->empty()) return fallo("Dirección de impresora inválida");

    // Only the first resolved address is tried.
    auto conexion = red.conectar(direcciones->front(), kEsperaTcp);
    if (!conexion) return fallo("No se pudo conectar con la impresora: " + conexion.error());
    // The connection closes when `conexion` goes, whatever happens below.
    POS_PROPAGAR((*conexion)->fijar_espera_escritura(kEsperaTcp));

    // A write may take just part of the job: if 600 of 1000 bytes go out, the next round sends the
    // other 400. Zero bytes written is a failure, since the loop would otherwise never end.
    while (!trabajo.empty()) {
        auto escritos = (*conexion)->escribir(trabajo);
        if (!escritos) return fallo("Error al imprimir: " + escritos.error());
        if (*escritos == 0) return fallo("Error al imprimir: failed to write whole buffer");
        trabajo = trabajo.subspan(std::min(*escritos, trabajo.size()));
    }
    return {};
}

Hecho enviar_por_spooler(const std::string& nombre, std::span<const std::uint8_t> trabajo,
                         plataforma::Spooler& spooler) {
    auto impresora = spooler.abrir(nombre);
    if (!impresora) return fallo("No se encontró la impresora «" + nombre + "»");
    // The printer is closed when `impresora` goes.
    if (!impresora->iniciar_documento("Mercavanti POS", "RAW")) return fallo("La impresora rechazó el trabajo");
    // From here on the document is open, so a failure before its end must cancel it and not leave
    // a partial job behind.
    if (!impresora->iniciar_pagina()) {
        impresora->cancelar_documento();
        return fallo(kErrorSpooler);
    }
    const auto escritos = impresora->escribir(trabajo);
    // Unlike the TCP loop, a short write is not continued: it cancels the document.
    if (!escritos || *escritos != trabajo.size()) {
        impresora->cancelar_documento();
        return fallo(kErrorSpooler);
    }
    // CUPS takes the job only when the document ends: a refusal there lost the receipt.
    if (!impresora->terminar_documento()) return fallo(kErrorSpooler);
    return {};
}

}  // namespace

void codificar_cp850(std::string_view linea, std::vector<std::uint8_t>& destino) {
    for (std::size_t pos = 0; pos < linea.size();) destino.push_back(byte_cp850(siguiente_caracter(linea, pos)));
}

std::vector<std::uint8_t> armar_ticket_escpos(const std::vector<std::string>& lineas, bool abrirCajon) {
    std::vector<std::uint8_t> trabajo;
    // The reset goes first because it would undo a code page chosen before it.
    agregar(trabajo, kInicio);
    agregar(trabajo, kCodigo850);
    if (abrirCajon) agregar(trabajo, kCajon);
    for (const std::string& linea : lineas) {
        codificar_cp850(linea, trabajo);
        trabajo.push_back(0x0A);
    }
    agregar(trabajo, kAvance);
    agregar(trabajo, kCorte);
    return trabajo;
}

Hecho enviar_a_impresora(const std::string& direccion, std::span<const std::uint8_t> trabajo,
                         plataforma::ClienteTcp& red, plataforma::Spooler& spooler) {
    if (direccion.starts_with(kPrefijoTcp)) {
        return enviar_por_tcp(std::string_view(direccion).substr(kPrefijoTcp.size()), trabajo, red);
    }
    return enviar_por_spooler(direccion, trabajo, spooler);
}

Hecho enviar_a_impresora(const std::string& direccion, std::span<const std::uint8_t> trabajo) {
    return enviar_a_impresora(direccion, trabajo, plataforma::cliente_tcp_sistema(), plataforma::spooler_sistema());
}

}  // namespace pos
