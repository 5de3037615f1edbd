#pragma once
// Purchases whose totals add up, for the tests of purchasing and payables.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoyo/tienda.hpp"
#include "registros/compras.hpp"

namespace pos::prueba {

struct LineaCompraPrueba {
    std::string producto_id;
    std::int64_t cantidad = 1;
    std::int64_t costo = 0;  // per unit, or per kilo when `kg`
    bool kg = false;
    std::string lote = "sin lote";
    std::string ubicacion = "bodega principal";
};

// The lines' costs add up to `neto` on a factura or guia (VAT at 19 % on top) and to `total`
// on the other documents (split at 19 %).
inline Compra compra_de(const std::string& id, const std::string& proveedor_id,
                        const std::vector<LineaCompraPrueba>& lineas, const std::string& tipo = "factura",
                        const std::string& pago = "credito", std::optional<std::string> folio = std::nullopt,
                        const std::string& creada_en = "2025-03-07T10:00:00.000Z",
                        const std::string& terminal = "CAJA01") {
    Compra c;
    c.id = id;
    c.terminal = terminal;
    c.proveedorId = proveedor_id;
    c.tipoDocumento = tipo;
    c.folioDocumento = std::move(folio);
    c.fechaDocumento = creada_en.substr(0, 10);
    c.pago = pago;
    c.creadaEn = creada_en;
    std::int64_t suma = 0;
    int n = 0;
    for (const LineaCompraPrueba& l : lineas) {
        c.lineas.push_back(LineaCompra{id + "-l" + std::to_string(++n), l.producto_id, l.cantidad, l.costo, l.lote,
                                       l.ubicacion});
        suma += l.kg ? (l.cantidad * l.costo * 2 + 1000) / 2000 : l.cantidad * l.costo;
    }
    if (tipo == "factura" || tipo == "guia") {
        c.totales = TotalesCompra{suma, (suma * 19 + 50) / 100, suma + (suma * 19 + 50) / 100};
    } else {
        const std::int64_t neto = (suma * 100 + 59) / 119;
        c.totales = TotalesCompra{neto, suma - neto, suma};
    }
    return c;
}

inline void proveedor(Tienda& t, const std::string& id, const std::string& nombre, bool activo = true) {
    auto r = t.base().ejecutar("INSERT INTO proveedores (id, nombre, activo, creado_en)"
                               " VALUES (?1, ?2, ?3, '2025-01-01T00:00:00.000Z')",
                               id, nombre, activo);
    if (!r) throw std::runtime_error(r.error());
}

}  // namespace pos::prueba
