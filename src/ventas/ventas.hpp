#pragma once
// Sale documents: recording a finished sale, the numbering and folios that sales and
// returns share, the list of recent documents and the lookup of one document for a return.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/devolucion.hpp"
#include "registros/venta.hpp"
#include "resultado.hpp"

namespace pos {

// One above the terminal's highest document number (sales and returns alike), 1 for its first.
Resultado<std::int64_t> siguiente_numero(almacen::Base& base, std::string_view terminal);

// "CAJA01-000042": the terminal, "-" and the number zero-padded to at least six digits.
std::string formatear_folio(std::string_view terminal, std::int64_t numero);

// The sum of totalCobrado over the payments whose medium is exactly "fiado".
std::int64_t total_fiado(const std::vector<Pago>& pagos);

// Checks the sale's arithmetic, then in one transaction numbers it, attaches it to the open
// shift (opening one), writes it with its lines, costs, stock movements, pack components and
// payment, charges its credit part and queues "venta.registrada". Answers the folio.
Resultado<std::string> registrar_venta(almacen::Base& base, const Venta& venta);

// The newest documents of every terminal with what was collected for each; at most `limite`
// (a negative one is no limit).
Resultado<std::vector<VentaReciente>> ventas_recientes(almacen::Base& base, std::int64_t limite);

// One document, sale or return, with what returns already took of it; none for an unknown id.
Resultado<std::optional<VentaDevolvible>> obtener_venta(almacen::Base& base, std::string_view id);

}  // namespace pos
