#pragma once
// A prepared pos.db in a temporary directory with the few catalogue rows a sale needs,
// written straight into the tables, and a sale builder whose arithmetic adds up.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "almacen/base.hpp"
#include "apoyo/temporal.hpp"
#include "registros/venta.hpp"

namespace pos::prueba {

class Tienda {
public:
    Tienda();

    almacen::Base& base() { return base_; }
    std::string ruta() const { return dir_.archivo("pos.db"); }

    // Each helper throws when its statement fails.
    void producto(const std::string& id, const std::string& unidad = "u",
                  std::optional<std::int64_t> costo_referencia = std::nullopt, bool activo = true);
    void receta(const std::string& pack_id, const std::vector<std::pair<std::string, std::int64_t>>& componentes);
    void cliente(const std::string& id, const std::string& nombre, std::int64_t limite, bool activo = true);
    void movimiento(const std::string& producto_id, std::int64_t cantidad, const std::string& tipo = "ajuste_inicial");
    void capa(const std::string& id, const std::string& producto_id, std::int64_t cantidad, std::int64_t costo,
              const std::string& creada_en = "2025-01-01T00:00:00.000Z", const std::string& lote = "sin lote");
    void configurar(const std::string& clave, const std::string& valor);
    void ejecutar(const std::string& sql);

    std::int64_t contar(const std::string& sql);
    std::int64_t stock(const std::string& producto_id);

    // Every row of every table (temp.sesion included), as text: what must stay unchanged
    // when an operation is refused.
    std::map<std::string, std::vector<std::string>> volcado();

private:
    DirectorioTemporal dir_;
    almacen::Base base_;
};

// Every row of every table of `base`'s connection, its temporary ones included.
std::map<std::string, std::vector<std::string>> volcar(almacen::Base& base);

struct LineaPrueba {
    std::string producto_id;
    std::int64_t precio = 0;
    std::int64_t cantidad = 1;
    std::int64_t descuento = 0;
    std::string unidad = "u";
};

// A sale of `lineas` (codes "C-<product>"), its totals split at 19 %, paid by one payment
// of `medio` for the exact total with nothing returned.
Venta venta_de(const std::string& id, const std::vector<LineaPrueba>& lineas, const std::string& medio = "efectivo",
               const std::string& creada_en = "2025-03-07T12:00:00.000Z", const std::string& terminal = "CAJA01");

}  // namespace pos::prueba
