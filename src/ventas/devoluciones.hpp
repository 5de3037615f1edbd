#pragma once
// Returns: goods of one earlier sale taken back and the money given back by the sale's own
// medium. The core re-derives every limit from the stored sale, and writes the return as a
// document of its own (negative amounts) that shares the terminal's numbering with sales.

#include <string>

#include "almacen/base.hpp"
#include "registros/devolucion.hpp"
#include "resultado.hpp"

namespace pos {

// Checks the return against the sale, then in one transaction numbers and writes it, puts
// its goods and their cost back, refunds it (crediting the customer of a credit sale) and
// queues "devolucion.registrada". Answers the return's folio.
Resultado<std::string> registrar_devolucion(almacen::Base& base, const Devolucion& devolucion);

}  // namespace pos
