#pragma once
// The reads that the program answers from memory or through migration 24's indexes, done
// the direct way: plain correlated queries over the tables, as they were before either
// existed. The differential tests hold the two to the same rows, row for row.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/base.hpp"
#include "registros/caja.hpp"
#include "registros/catalogo.hpp"
#include "registros/devolucion.hpp"
#include "registros/marco.hpp"
#include "registros/producto.hpp"
#include "resultado.hpp"

namespace pos::prueba {

// The stock expression: a correlated sum over the ledger, per component for a pack.
extern const char* const kStockDirecto;

// The read of one product.
Resultado<Producto> leer_producto_directo(almacen::Base& base, std::string_view id);
// The two searches of the sale screen, special prices loaded.
Resultado<std::vector<Producto>> buscar_productos_directo(almacen::Base& base, std::string_view texto,
                                                        std::int64_t limite);
Resultado<std::vector<Producto>> buscar_por_codigo_directo(almacen::Base& base, std::string_view codigo);
// The recent documents, run as the 23 migrations' indexes serve it (a scan of every document).
Resultado<std::vector<VentaReciente>> ventas_recientes_directo(almacen::Base& base, std::int64_t limite);
// The customers that match `texto` with their balances, summed by a scan of their entries.
Resultado<std::vector<Cliente>> buscar_clientes_directo(almacen::Base& base, std::string_view texto,
                                                       std::int64_t limite);
// A pack's components with each one's own stock.
Resultado<std::vector<ComponentePack>> componentes_pack_directo(almacen::Base& base, std::string_view pack_id);

// A reply as the command answers it, or its error text: what the two sides must agree on.
template <class T>
std::string como_respuesta(const Resultado<T>& r) {
    return r ? "ok " + registros::respuesta(*r) : "err " + r.error();
}

}  // namespace pos::prueba
