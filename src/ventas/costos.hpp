#pragma once
// Cost layers: what each stock entry with a known cost left in stock and what it cost,
// taken oldest first by every exit that needs a cost. FIFO keeps one layer per entry; the
// average method merges every entry into the oldest layer of its product, batch and place.
// None of these begins or ends a transaction: they run inside the caller's document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos {

// The refusal of a cost or quantity whose arithmetic would leave 64 bits.
inline constexpr const char* kCostoFueraDeRango = "La cantidad o el costo es demasiado grande";

struct NuevaCapa {
    std::string producto_id;
    std::string origen;  // "compra", "devolucion" or "ajuste"
    std::string documento_id;
    std::string lote;
    std::string ubicacion;
    std::string creada_en;
    std::int64_t cantidad = 0;  // units, or grams for a product sold by the kilo
    std::int64_t costo = 0;     // of the whole quantity, in pesos
};

// amount × part ÷ whole in double precision, halves away from zero, saturating at the ends
// of the 64-bit range (not a number gives 0).
std::int64_t monto_proporcional(std::int64_t monto, std::int64_t parte, std::int64_t todo);

// True exactly when configuracion_local holds "promedio" under "metodo_costeo".
Resultado<bool> costeo_promedio(almacen::Base& base);

// Adds the entry to the layers; an entry of quantity 0 or less adds nothing.
Hecho agregar_capa(almacen::Base& base, const NuevaCapa& capa, bool promedio);

// Takes `cantidad` (> 0) out of the layers of the product, batch and place, oldest first,
// recording each take against `linea_id`. The cost of what left, the part no layer covers
// valued at the product's reference cost; none when neither gave anything.
Resultado<std::optional<std::int64_t>> consumir_capas(almacen::Base& base, std::string_view linea_id,
                                                      std::string_view producto_id, std::int64_t cantidad,
                                                      std::string_view lote, std::string_view ubicacion);

}  // namespace pos
