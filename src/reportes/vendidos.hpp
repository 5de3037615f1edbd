#pragma once
// What sold from an instant on, per product: the sale lines of every document since then,
// summed from the recent lines kept in memory, or in one pass over the covering indexes where
// SQL's GROUP BY would first sort them all. The critical products take their class A from it;
// the reports' SQL forms take it back as JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos {

struct Vendido {
    std::string producto_id;
    std::int64_t subtotal = 0;  // returns deducted
    std::int64_t unidades = 0;  // returns counted negative
};

// By product id (byte order); none when SQL must answer itself: a sum that leaves 64 bits
// (SUM fails there), or a value of another kind than the schema's (an id that is not text, a
// quantity or subtotal that is not an integer).
Resultado<std::optional<std::vector<Vendido>>> vendidos_desde(almacen::Base& base, const std::string& inicio);

// `texto` as a JSON string that json_each gives back byte for byte; none when it is not plain
// UTF-8 text without control characters.
std::optional<std::string> texto_json_exacto(const std::string& texto);

}  // namespace pos
