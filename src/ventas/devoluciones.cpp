#include "ventas/devoluciones.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "registros/marco.hpp"
#include "uuid.hpp"
#include "ventas/caja.hpp"
#include "ventas/clientes.hpp"
#include "ventas/costos.hpp"
#include "ventas/ventas.hpp"

namespace pos {
namespace {

constexpr std::int64_t kMaximo = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinimo = std::numeric_limits<std::int64_t>::min();

std::string subtotal_invalido(std::string_view nombre) { return "Subtotal inválido en «" + std::string(nombre) + "»"; }

// The proportional rule, or none where its result leaves 64 bits. The rule saturates there,
// and it gives neither end of the range otherwise: the largest integer is not a double, and
// the smallest could not be negated into the stored document.
std::optional<std::int64_t> proporcion(std::int64_t monto, std::int64_t parte, std::int64_t todo) {
    const std::int64_t v = monto_proporcional(monto, parte, todo);
    if (v == kMaximo || v == kMinimo) return std::nullopt;
    return v;
}

const LineaDevolvible* linea_de(const VentaDevolvible& venta, std::string_view id) {
    for (const LineaDevolvible& linea : venta.lineas) {
        if (linea.id == id) return &linea;
    }
    return nullptr;
}

// The checks, in order, against the sale as stored; nothing is written.
Hecho validar_devolucion(const Devolucion& devolucion, const std::optional<VentaDevolvible>& venta) {
    if (!venta) return fallo("No existe la venta que se quiere devolver");
    if (venta->tipo != "venta") return fallo("Solo se pueden devolver ventas");
    if (devolucion.lineas.empty()) return fallo("La devolución no tiene productos");

    // A sold line listed more than once is checked against what its earlier listings left,
    // so together they never take more than remains.
    std::map<std::string_view, std::int64_t> pedidas;
    __int128 suma = 0;
    for (const LineaDevuelta& linea : devolucion.lineas) {
        const LineaDevolvible* origen = linea_de(*venta, linea.lineaOrigenId);
        if (!origen) return fallo("Una línea no pertenece a la venta original");
        std::int64_t& pedida = pedidas[origen->id];
        const std::int64_t quedan = origen->cantidad - origen->devuelta - pedida;
        if (linea.cantidad < 1 || linea.cantidad > quedan) {
            return fallo("No se pueden devolver " + std::to_string(linea.cantidad) + " de «" + origen->nombre +
                         "»: quedan " + std::to_string(quedan));
        }
        pedida += linea.cantidad;
        // Amounts arrive positive; with that, no amount negated into the document can overflow.
        const auto esperado = proporcion(origen->subtotal, linea.cantidad, origen->cantidad);
        if (!esperado || *esperado != linea.subtotal || linea.subtotal < 0) return fallo(subtotal_invalido(origen->nombre));
        suma += linea.subtotal;
    }

    const Totales& t = devolucion.totales;
    if (t.total != suma || static_cast<__int128>(t.neto) + t.iva != suma) {
        return fallo("Los totales de la devolución no cuadran");
    }
    const PagoReembolso& pago = devolucion.pago;
    if (venta->pagos.size() != 1 || venta->pagos[0].medio != pago.medio) {
        return fallo("El reembolso debe hacerse con el mismo medio de pago de la venta");
    }
    if (pago.totalDocumento != suma || suma + pago.ajusteRedondeo != pago.totalCobrado) {
        return fallo("El reembolso no cuadra con el total");
    }
    // Not "more than remains": fully discounted goods, or a refund rounded down to nothing.
    if (pago.totalCobrado == 0) return fallo("La devolución no tiene nada que reembolsar");
    if (pago.totalCobrado < 1 ||
        pago.totalCobrado > static_cast<__int128>(venta->totalCobrado) - venta->reembolsado) {
        return fallo("El reembolso supera lo que queda por devolver de la venta");
    }
    return {};
}

struct LineaOrigen {
    std::string producto_id;
    std::string lote;
    std::string ubicacion;
    std::optional<std::int64_t> costo;
    std::int64_t cantidad = 0;
};

Resultado<LineaOrigen> leer_linea_origen(almacen::Base& base, std::string_view id) {
    POS_ASIGNAR(auto fila, (base.fila<std::string, std::string, std::string, std::optional<std::int64_t>, std::int64_t>(
                               "SELECT producto_id, lote, ubicacion, costo, cantidad FROM venta_lineas WHERE id = ?1",
                               id)));
    auto& [producto_id, lote, ubicacion, costo, cantidad] = fila;
    return LineaOrigen{std::move(producto_id), std::move(lote), std::move(ubicacion), costo, cantidad};
}

Resultado<std::optional<std::string>> cliente_de_venta(almacen::Base& base, std::string_view venta_id) {
    return base.valor<std::optional<std::string>>("SELECT cliente_id FROM ventas WHERE id = ?1", venta_id);
}

// One amount the sale recorded for a line (its cost, a component's quantity or cost) and
// what its returns have not yet put back.
struct Reparto {
    std::int64_t total = 0;
    std::int64_t resto = 0;
};

Reparto reparto(std::int64_t total) { return Reparto{total, total}; }

// The share of `devuelta` of `vendida` units, never below 0 nor above what is left; the
// whole rest when `completa`. Rounded shares of partial returns would otherwise add up to
// more than was sold.
std::optional<std::int64_t> tomar(Reparto& r, std::int64_t devuelta, std::int64_t vendida, bool completa) {
    std::int64_t parte = r.resto;
    if (!completa) {
        const auto share = proporcion(r.total, devuelta, vendida);
        if (!share) return std::nullopt;
        parte = std::min(*share, r.resto);
    }
    parte = std::max<std::int64_t>(parte, 0);
    r.resto -= parte;
    return parte;
}

struct Componente {
    std::string producto_id;
    Reparto cantidad;
    std::optional<Reparto> costo;
};

// What comes back into stock for one returned line: its product, or each pack component.
struct Item {
    std::string producto_id;
    std::int64_t cantidad = 0;
    std::optional<std::int64_t> costo;
};

struct Vuelta {
    std::optional<std::int64_t> costo_linea;
    std::vector<Item> items;
};

// A sold line as its returns share it out, one return after another, in the order written.
class LineaRepartida {
public:
    LineaRepartida(const LineaOrigen& origen, std::vector<Componente> componentes)
        : origen_(origen), componentes_(std::move(componentes)) {
        if (origen.costo) costo_ = reparto(*origen.costo);
    }

    // None when a share leaves 64 bits.
    std::optional<Vuelta> devolver(std::int64_t cantidad) {
        const bool completa = devuelta_ + cantidad == origen_.cantidad;
        devuelta_ += cantidad;
        Vuelta vuelta;
        if (costo_) {
            vuelta.costo_linea = tomar(*costo_, cantidad, origen_.cantidad, completa);
            if (!vuelta.costo_linea) return std::nullopt;
        }
        if (componentes_.empty()) {
            vuelta.items.push_back(Item{origen_.producto_id, cantidad, vuelta.costo_linea});
            return vuelta;
        }
        for (Componente& componente : componentes_) {
            const auto unidades = tomar(componente.cantidad, cantidad, origen_.cantidad, completa);
            if (!unidades) return std::nullopt;
            // A share that rounds to nothing moves no stock and no cost.
            if (*unidades == 0) continue;
            Item item{componente.producto_id, *unidades, std::nullopt};
            if (componente.costo) {
                // The cost goes back with the last of the component's goods.
                item.costo = tomar(*componente.costo, cantidad, origen_.cantidad, componente.cantidad.resto == 0);
                if (!item.costo) return std::nullopt;
            }
            vuelta.items.push_back(std::move(item));
        }
        return vuelta;
    }

private:
    const LineaOrigen& origen_;
    std::vector<Componente> componentes_;
    std::optional<Reparto> costo_;
    std::int64_t devuelta_ = 0;
};

Resultado<std::vector<Componente>> leer_componentes(almacen::Base& base, std::string_view linea_id) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::int64_t, std::optional<std::int64_t>>(
                                "SELECT componente_id, cantidad, costo FROM venta_linea_componentes"
                                " WHERE venta_linea_id = ?1 ORDER BY rowid",
                                linea_id)));
    std::vector<Componente> componentes;
    componentes.reserve(filas.size());
    for (auto& [producto_id, cantidad, costo] : filas) {
        componentes.push_back(Componente{std::move(producto_id), reparto(cantidad),
                                         costo ? std::optional<Reparto>(reparto(*costo)) : std::nullopt});
    }
    return componentes;
}

Hecho registrar_linea(almacen::Base& base, const Devolucion& devolucion, const LineaDevuelta& linea,
                      std::string_view nombre) {
    POS_ASIGNAR(const LineaOrigen origen, leer_linea_origen(base, linea.lineaOrigenId));
    POS_ASIGNAR(auto componentes, leer_componentes(base, linea.lineaOrigenId));
    // Earlier returns of the line, this one's earlier listings of it included, are replayed
    // so that this one takes only what they left.
    POS_ASIGNAR(const auto previas, base.filas<std::int64_t>(
                                        "SELECT cantidad FROM venta_lineas WHERE linea_origen_id = ?1 ORDER BY rowid",
                                        linea.lineaOrigenId));
    LineaRepartida repartida(origen, std::move(componentes));
    for (const auto& [cantidad] : previas) {
        if (!repartida.devolver(cantidad)) return fallo(subtotal_invalido(nombre));
    }
    const auto vuelta = repartida.devolver(linea.cantidad);
    if (!vuelta) return fallo(subtotal_invalido(nombre));

    std::optional<std::int64_t> costo_guardado;
    if (vuelta->costo_linea) costo_guardado = -*vuelta->costo_linea;
    POS_PROPAGAR(base.ejecutar("INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario,"
                               " cantidad, subtotal, lote, ubicacion, costo, linea_origen_id, unidad)"
                               " SELECT ?1, ?2, producto_id, codigo, nombre, precio_unitario, ?3, ?4, lote, ubicacion,"
                               " ?5, id, unidad FROM venta_lineas WHERE id = ?6",
                               linea.id, devolucion.id, linea.cantidad, -linea.subtotal, costo_guardado,
                               linea.lineaOrigenId));

    for (const Item& item : vuelta->items) {
        if (item.costo) {
            POS_ASIGNAR(const bool promedio, costeo_promedio(base));
            POS_PROPAGAR(agregar_capa(base,
                                      NuevaCapa{item.producto_id, "devolucion", devolucion.id, origen.lote,
                                                origen.ubicacion, devolucion.creadaEn, item.cantidad, *item.costo},
                                      promedio));
        }
        POS_PROPAGAR(base.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                                   " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, 'devolucion', ?4, ?5, ?6, ?7)",
                                   nuevo_uuid_v7(), item.producto_id, item.cantidad, origen.lote, origen.ubicacion,
                                   devolucion.id, devolucion.creadaEn));
    }
    return {};
}

nlohmann::json cuerpo_de(const Devolucion& devolucion, const std::string& folio, const std::string& folio_origen) {
    nlohmann::json lineas = nlohmann::json::array();
    for (const LineaDevuelta& linea : devolucion.lineas) {
        lineas.push_back({{"lineaOrigenId", linea.lineaOrigenId},
                          {"cantidad", linea.cantidad},
                          {"subtotal", linea.subtotal}});
    }
    const PagoReembolso& pago = devolucion.pago;
    nlohmann::json pagos = nlohmann::json::array();
    pagos.push_back({{"medio", pago.medio},
                     {"totalDocumento", pago.totalDocumento},
                     {"ajusteRedondeo", pago.ajusteRedondeo},
                     {"totalCobrado", pago.totalCobrado}});
    return {{"id", devolucion.id},
            {"folio", folio},
            {"ventaOrigenId", devolucion.ventaOrigenId},
            {"folioOrigen", folio_origen},
            {"totales", registros::a_json(devolucion.totales)},
            {"lineas", std::move(lineas)},
            {"pagos", std::move(pagos)}};
}

Resultado<std::string> escribir_devolucion(almacen::Base& base, const Devolucion& devolucion,
                                           const VentaDevolvible& venta) {
    POS_ASIGNAR(const std::int64_t numero, siguiente_numero(base, devolucion.terminal));
    POS_ASIGNAR(const std::string turno_id, turno_abierto_o_nuevo(base, devolucion.terminal, devolucion.creadaEn));

    // The checks leave every amount within ±(2^63 − 1), so each negates safely.
    const Totales& t = devolucion.totales;
    POS_PROPAGAR(base.ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva,"
                               " tasa_iva_pb, turno_id, tipo, venta_origen_id, usuario_id)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'devolucion', ?11,"
                               " (SELECT usuario_id FROM temp.sesion))",
                               devolucion.id, devolucion.terminal, numero, devolucion.creadaEn, devolucion.pais,
                               -t.total, -t.neto, -t.iva, t.tasaIvaPb, turno_id, devolucion.ventaOrigenId));

    for (const LineaDevuelta& linea : devolucion.lineas) {
        POS_PROPAGAR(registrar_linea(base, devolucion, linea, linea_de(venta, linea.lineaOrigenId)->nombre));
    }

    const PagoReembolso& pago = devolucion.pago;
    POS_PROPAGAR(base.ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo,"
                               " total_cobrado, monto_recibido, vuelto) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0)",
                               pago.id, devolucion.id, pago.medio, -pago.totalDocumento, -pago.ajusteRedondeo,
                               -pago.totalCobrado, -pago.totalCobrado));

    if (pago.medio == "fiado") {
        POS_ASIGNAR(const auto cliente, cliente_de_venta(base, devolucion.ventaOrigenId));
        // Not held to the customer's balance: it may go below zero.
        if (cliente) {
            POS_PROPAGAR(anotar_cuenta_corriente(base, *cliente, "abono", pago.totalCobrado, devolucion.id,
                                                 "Devolución", devolucion.creadaEn));
        }
    }

    std::string folio = formatear_folio(devolucion.terminal, numero);
    POS_PROPAGAR(almacen::encolar_evento(base, "devolucion.registrada", 1, devolucion.terminal, devolucion.creadaEn,
                                         cuerpo_de(devolucion, folio, venta.folio)));
    return folio;
}

}  // namespace

Resultado<std::string> registrar_devolucion(almacen::Base& base, const Devolucion& devolucion) {
    // Read under the command's lock, so nothing changes what remains before the writes.
    POS_ASIGNAR(const auto venta, obtener_venta(base, devolucion.ventaOrigenId));
    POS_PROPAGAR(validar_devolucion(devolucion, venta));
    return almacen::transaccion(base, [&] { return escribir_devolucion(base, devolucion, *venta); });
}

}  // namespace pos
