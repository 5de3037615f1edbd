#pragma once
// The sums of the stock ledger per product, kept in memory beside movimientos_stock and
// answered by the SQL function suma_stock(producto_id). It gives exactly what
// "(SELECT COALESCE(SUM(m.cantidad), 0) FROM movimientos_stock m WHERE m.producto_id = X)"
// gives: from memory while no sum can overflow and what the tables hold is committed, and by
// running that very query otherwise (inside a transaction, while a statement writes, on a
// ledger holding a quantity beyond 32 bits). Stock itself is never stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos::almacen {

// Registers suma_stock(producto_id) on the connection.
Hecho registrar_suma_stock(Base& base);

// What suma_stock(producto_id) answers for each product, asked from C++: the memo is brought
// up to date once for all of them.
Resultado<std::vector<std::int64_t>> sumas_stock(Base& base, const std::vector<std::string_view>& productos);

// The connection's memo: whether it answers now and every product's sum reads without failing.
bool sumas_stock_sin_fallas(Base& base);

// Every product whose ledger sums below 0, as the memo knows them all; none when it cannot
// answer now (the caller then asks the tables). The first call reads the whole ledger.
Resultado<std::optional<std::vector<std::string>>> productos_stock_negativo(Base& base);

// Every product's sum read on `otra`, for the command connection's memo.
Resultado<Adopcion> precargar_sumas_stock(Base& otra);

}  // namespace pos::almacen
