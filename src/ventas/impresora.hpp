#pragma once
// Receipt printing: the ESC/POS job of a receipt in code page 850, with the cash-drawer
// kick when asked, sent to a raw TCP printer ("tcp://host:port") or a spooler queue.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/cola_impresion.hpp"
#include "plataforma/tcp.hpp"
#include "resultado.hpp"

namespace pos {

// Initialise, code page 850, the drawer pulse when `abrirCajon`, each line and LF, feed
// four lines, partial cut. Nothing else: no wrapping, no length check.
std::vector<std::uint8_t> armar_ticket_escpos(const std::vector<std::string>& lineas, bool abrirCajon);

// Appends the line's bytes: printable ASCII as it is, the accented letters and signs of
// Spanish in code page 850, "?" for every other character (controls included).
void codificar_cp850(std::string_view linea, std::vector<std::uint8_t>& destino);

// Sends the whole job to the printer of `direccion`.
Hecho enviar_a_impresora(const std::string& direccion, std::span<const std::uint8_t> trabajo);

// The same over the given transports (tests).
Hecho enviar_a_impresora(const std::string& direccion, std::span<const std::uint8_t> trabajo,
                         plataforma::ClienteTcp& red, plataforma::Spooler& spooler);

}  // namespace pos
