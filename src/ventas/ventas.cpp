/*
 * Records a finished sale as one all-or-nothing write, and reads documents back for listing and
 * for returns. registrar_venta checks the arithmetic without touching the base, then runs
 * escribir_venta inside a transaction: number and shift, header row, each line with its cost and
 * stock, payments, credit charge and last the event with the folio. A failure at any step returns
 * early and the transaction undoes the earlier writes, so some checks can come late. The lookup
 * for returns works out what was given back from the rows that point at the original document, not
 * from a stored balance.
 */
#include "ventas/ventas.hpp"

#include <limits>
#include <tuple>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "catalogo/packs.hpp"
#include "json_texto.hpp"
#include "uuid.hpp"
#include "ventas/caja.hpp"
#include "ventas/clientes.hpp"
#include "ventas/costos.hpp"

namespace pos {
namespace {

// Guards the way back from 128-bit arithmetic: a product of two 64-bit values fits in __int128 but
// may not fit in the columns and fields that hold amounts.
bool cabe(__int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

std::string subtotal_invalido(const Linea& linea) { return "Subtotal inválido en la línea " + linea.codigo; }

// The line's subtotal is its gross amount (price × quantity; grams at a price per kilo,
// rounded half up) less its discount. Amounts that leave 64 bits are refused with the line.
bool linea_cuadra(const Linea& linea) {
    // Zero and negative quantities stop here. A negative price needs no check of its own: it makes
    // bruto negative, and a discount of zero or more is then greater than bruto and refused below.
    if (linea.cantidad <= 0 || linea.descuento < 0) return false;
    __int128 bruto = static_cast<__int128>(linea.precioUnitario) * linea.cantidad;
    if (!cabe(bruto)) return false;
    // Here cantidad is in grams and the price is per 1000 of them. At 1990 per kilo, 250 g give
    // 497500, then (995000 + 1000) / 2000 = 498, so 497.5 goes up; 255 g give 507.45 and stay at
    // 507. The integer division rounds this way because bruto is not negative for any line that
    // passes.
    if (linea.unidad == "kg") bruto = (bruto * 2 + 1000) / 2000;
    if (linea.descuento > bruto) return false;
    return bruto - linea.descuento == linea.subtotal;
}

// Every check of the sale's arithmetic, in order, before anything is written. Sums are
// taken wide, so an amount beyond 64 bits simply fails to match.
Hecho validar_venta(const Venta& venta) {
    if (venta.lineas.empty()) return fallo("La venta no tiene productos");
    __int128 suma = 0;
    for (const Linea& linea : venta.lineas) {
        if (!linea_cuadra(linea)) return fallo(subtotal_invalido(linea));
        suma += linea.subtotal;
    }
    const Totales& t = venta.totales;
    // The tax is not recomputed from its rate: neto and iva only have to add up to the total, and
    // the total to the sum of the line subtotals.
    if (t.total != suma || static_cast<__int128>(t.neto) + t.iva != suma) {
        return fallo("Los totales no cuadran con las líneas");
    }
    if (venta.pagos.empty()) return fallo("La venta no tiene pagos");
    // Each payment must carry the whole total, so a second one would charge the sale twice.
    if (venta.pagos.size() > 1) return fallo("El pago no cuadra con el total");
    for (const Pago& pago : venta.pagos) {
        // Traced for a total of 1992 with an adjustment of -2: totalCobrado must be 1990, and with
        // 2000 received vuelto must be exactly 10. Receiving less than totalCobrado would need a
        // negative vuelto, which is refused.
        const bool cuadra = pago.totalDocumento == suma &&
                            suma + pago.ajusteRedondeo == pago.totalCobrado &&
                            static_cast<__int128>(pago.montoRecibido) - pago.totalCobrado == pago.vuelto &&
                            pago.vuelto >= 0;
        if (!cuadra) return fallo("El pago no cuadra con el total");
    }
    return {};
}

Resultado<std::string> unidad_de_producto(almacen::Base& base, std::string_view producto_id) {
    return base.valor<std::string>("SELECT unidad FROM productos WHERE id = ?1", producto_id);
}

std::string error_producto_de_linea(const Linea& linea) {
    return "El producto de la línea " + linea.codigo + " no existe";
}

// What leaves the stock for one line: its own product, or each component of a pack.
struct Item {
    std::string producto_id;
    std::int64_t cantidad = 0;
    // Empty until consumir_capas has answered, and still empty afterwards when the cost is not
    // known.
    std::optional<std::int64_t> costo;
};

// The recipe's quantities for `cantidad` packs; none when one leaves 64 bits.
std::optional<std::vector<Item>> multiplicar_receta(const std::vector<EntradaReceta>& receta, std::int64_t cantidad) {
    std::vector<Item> items;
    items.reserve(receta.size());
    for (const EntradaReceta& entrada : receta) {
        std::int64_t total = 0;
        // Three packs with 2 of a component take 6 of it. The product is checked because it
        // becomes a stock quantity, and a wrapped value would move the wrong amount.
        if (__builtin_mul_overflow(entrada.cantidad, cantidad, &total)) return std::nullopt;
        items.push_back(Item{entrada.componente_id, total, std::nullopt});
    }
    return items;
}

// Writes one line in a fixed order: checks the unit, resolves what leaves the stock, consumes its
// cost layers, inserts the line and then one movement per item. It must run inside the transaction
// of registrar_venta, since a later failure leaves its earlier writes to be undone there.
Hecho registrar_linea(almacen::Base& base, const Venta& venta, const Linea& linea) {
    auto unidad = unidad_de_producto(base, linea.productoId);
    if (!unidad) return fallo(error_producto_de_linea(linea));
    // linea_cuadra chose its formula by the unit the line claims, so that unit has to be the
    // product's own. Otherwise a product sold by the piece could be priced as grams, at a
    // thousandth of its amount.
    if (*unidad != linea.unidad) {
        return fallo("La unidad de la línea " + linea.codigo + " no corresponde al producto");
    }

    POS_ASIGNAR(const auto receta, receta_pack(base, linea.productoId));
    // An empty recipe means an ordinary product, which becomes a single item with the line's own
    // quantity. For a pack only the components are items, so the pack itself gets no stock
    // movement.
    const bool es_pack = !receta.empty();
    std::vector<Item> items;
    if (es_pack) {
        auto multiplicados = multiplicar_receta(receta, linea.cantidad);
        if (!multiplicados) return fallo(subtotal_invalido(linea));
        items = std::move(*multiplicados);
    } else {
        items.push_back(Item{linea.productoId, linea.cantidad, std::nullopt});
    }

    // The line's cost is known only when every item's cost is.
    std::optional<std::int64_t> costo_linea = 0;
    for (Item& item : items) {
        auto costo = consumir_capas(base, linea.id, item.producto_id, item.cantidad, linea.lote, linea.ubicacion);
        if (!costo) {
            // A cost beyond the range is reported as a bad subtotal of this line, while other
            // errors pass through unchanged.
            if (costo.error() == kCostoFueraDeRango) return fallo(subtotal_invalido(linea));
            return costo.error_obj();
        }
        item.costo = *costo;
        // One unknown cost empties the line's cost for good, because later items add to it only
        // while it holds a value. The loop still goes on, since the remaining items must be
        // consumed too. Costs of 300 and 200 give 500; 300 and unknown give none.
        if (!item.costo) {
            costo_linea.reset();
        } else if (costo_linea && __builtin_add_overflow(*costo_linea, *item.costo, &*costo_linea)) {
            return fallo(subtotal_invalido(linea));
        }
    }

    // After the consumption, so that its rows already name this line.
    POS_PROPAGAR(base.ejecutar("INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario,"
                               " cantidad, subtotal, lote, ubicacion, costo, descuento, unidad)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                               linea.id, venta.id, linea.productoId, linea.codigo, linea.nombre,
                               linea.precioUnitario, linea.cantidad, linea.subtotal, linea.lote, linea.ubicacion,
                               costo_linea, linea.descuento, linea.unidad));

    // Stock leaves as a negative quantity: selling 3 writes -3. The components of a pack share the
    // lot and location of the line, as they did when consumed.
    for (const Item& item : items) {
        POS_PROPAGAR(base.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                                   " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, 'venta', ?4, ?5, ?6, ?7)",
                                   nuevo_uuid_v7(), item.producto_id, -item.cantidad, linea.lote, linea.ubicacion,
                                   venta.id, venta.creadaEn));
        // Keeps the multiplied quantities and the cost of each component, so what this sale took
        // can be read without the recipe, which may change later.
        if (es_pack) {
            POS_PROPAGAR(base.ejecutar("INSERT INTO venta_linea_componentes (venta_linea_id, componente_id, cantidad,"
                                       " costo) VALUES (?1, ?2, ?3, ?4)",
                                       linea.id, item.producto_id, item.cantidad, item.costo));
        }
    }
    return {};
}

Resultado<std::string> escribir_venta(almacen::Base& base, const Venta& venta) {
    // siguiente_numero only reads the highest number and reserves nothing. Reading it and
    // inserting the row that uses it must stay in the same transaction, or two sales could be
    // given the same number.
    POS_ASIGNAR(const std::int64_t numero, siguiente_numero(base, venta.terminal));
    POS_ASIGNAR(const std::string turno_id, turno_abierto_o_nuevo(base, venta.terminal, venta.creadaEn));

    // The header goes in before the lines and payments that carry its id. The user is read from
    // temp.sesion, and an empty table there yields NULL.
    POS_PROPAGAR(base.ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva,"
                               " tasa_iva_pb, turno_id, usuario_id, cliente_id)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                               " (SELECT usuario_id FROM temp.sesion), ?11)",
                               venta.id, venta.terminal, numero, venta.creadaEn, venta.pais, venta.totales.total,
                               venta.totales.neto, venta.totales.iva, venta.totales.tasaIvaPb, turno_id,
                               venta.clienteId));

    for (const Linea& linea : venta.lineas) POS_PROPAGAR(registrar_linea(base, venta, linea));

    for (const Pago& pago : venta.pagos) {
        POS_PROPAGAR(base.ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo,"
                                   " total_cobrado, monto_recibido, vuelto) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                   pago.id, venta.id, pago.medio, pago.totalDocumento, pago.ajusteRedondeo,
                                   pago.totalCobrado, pago.montoRecibido, pago.vuelto));
    }

    std::string folio = formatear_folio(venta.terminal, numero);

    const std::int64_t fiado = total_fiado(venta.pagos);
    // A sale without credit sums to 0 and skips this block. The customer is required only here,
    // after the rows are written, so a refusal relies on the transaction to take them back. The
    // amount charged is totalCobrado, after any rounding adjustment.
    if (fiado >= 1) {
        if (!venta.clienteId) return fallo("Elige el cliente para vender fiado");
        POS_PROPAGAR(cargar_a_cuenta(base, *venta.clienteId, fiado, venta.id, folio, venta.creadaEn));
    }

    nlohmann::json cuerpo;
    // Turns a JSON exception into an ordinary failure, so that it takes the same way out as the
    // other errors of this function.
    try {
        cuerpo = venta_a_json(venta);
        cuerpo["folio"] = folio;
    } catch (const nlohmann::json::exception& e) {
        return fallo(texto_error_json(e));
    }
    // Queued within the sale's transaction, so neither the sale nor its event can be kept without
    // the other.
    POS_PROPAGAR(almacen::encolar_evento(base, "venta.registrada", 1, venta.terminal, venta.creadaEn, cuerpo));
    return folio;
}

}  // namespace

Resultado<std::int64_t> siguiente_numero(almacen::Base& base, std::string_view terminal) {
    return base.valor<std::int64_t>("SELECT COALESCE(MAX(numero), 0) + 1 FROM ventas WHERE terminal = ?1", terminal);
}

std::string formatear_folio(std::string_view terminal, std::int64_t numero) {
    std::string digitos = std::to_string(numero);
    // Pads but never cuts: 42 becomes 000042, while 1234567 keeps its seven digits. The unsigned
    // subtraction is valid only because the size was tested first.
    if (digitos.size() < 6) digitos.insert(0, 6 - digitos.size(), '0');
    std::string folio(terminal);
    folio += '-';
    folio += digitos;
    return folio;
}

std::int64_t total_fiado(const std::vector<Pago>& pagos) {
    // Adds in 128 bits and clamps the result to the 64-bit limits, so a sum that is too large
    // cannot wrap round to a negative one.
    __int128 total = 0;
    for (const Pago& pago : pagos) {
        if (pago.medio == "fiado") total += pago.totalCobrado;
    }
    if (total > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (total < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(total);
}

Resultado<std::string> registrar_venta(almacen::Base& base, const Venta& venta) {
    // Checked before the transaction opens, so a sale that does not add up is refused without
    // using a number or opening a shift.
    POS_PROPAGAR(validar_venta(venta));
    return almacen::transaccion(base, [&] { return escribir_venta(base, venta); });
}

Resultado<std::vector<VentaReciente>> ventas_recientes(almacen::Base& base, std::int64_t limite) {
    // The payments are summed in a subquery, which keeps one row per document however many
    // payments it has, and gives 0 for none. Documents created at the same instant are ordered by
    // number, highest first.
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::int64_t, std::string, std::int64_t,
                                        std::int64_t, std::string>(
                                "SELECT v.id, v.terminal, v.numero, v.creada_en, v.total,"
                                " COALESCE((SELECT SUM(p.total_cobrado) FROM venta_pagos p WHERE p.venta_id = v.id), 0),"
                                " v.tipo FROM ventas v ORDER BY v.creada_en DESC, v.numero DESC LIMIT ?1",
                                limite)));
    std::vector<VentaReciente> ventas;
    ventas.reserve(filas.size());
    for (auto& [id, terminal, numero, creada_en, total, cobrado, tipo] : filas) {
        ventas.push_back(VentaReciente{std::move(id), formatear_folio(terminal, numero), std::move(creada_en), total,
                                       cobrado, std::move(tipo)});
    }
    return ventas;
}

Resultado<std::optional<VentaDevolvible>> obtener_venta(almacen::Base& base, std::string_view id) {
    // Returns are documents whose venta_origen_id is this one, and their payments are stored as
    // negative amounts. The minus sign turns the sum into a positive refund: -500 and -300 give
    // 800. A document without returns gives 0.
    POS_ASIGNAR(auto cabecera, (base.fila_opcional<std::string, std::string, std::int64_t, std::string, std::string,
                                                   std::int64_t, std::int64_t, std::int64_t>(
                                   "SELECT v.id, v.terminal, v.numero, v.tipo, v.creada_en, v.total,"
                                   " (SELECT COALESCE(SUM(total_cobrado), 0) FROM venta_pagos WHERE venta_id = v.id),"
                                   " -COALESCE((SELECT SUM(p.total_cobrado) FROM venta_pagos p"
                                   " JOIN ventas d ON d.id = p.venta_id WHERE d.venta_origen_id = v.id), 0)"
                                   " FROM ventas v WHERE v.id = ?1",
                                   id)));
    // An unknown id is a success with an empty value, which the caller can tell from a failed
    // query.
    if (!cabecera) return std::optional<VentaDevolvible>{};
    auto& [venta_id, terminal, numero, tipo, creada_en, total, cobrado, reembolsado] = *cabecera;
    VentaDevolvible venta{std::move(venta_id), formatear_folio(terminal, numero), std::move(tipo),
                          std::move(creada_en), total, cobrado, reembolsado, {}, {}};

    // The returned quantity of each line adds up the lines that name it in linea_origen_id, over
    // all returns so far, and is 0 when there are none. Ordering by rowid gives the lines back in
    // the order they were inserted.
    POS_ASIGNAR(auto lineas, (base.filas<std::string, std::string, std::string, std::string, std::int64_t,
                                         std::int64_t, std::int64_t, std::int64_t, std::string>(
                                 "SELECT l.id, l.producto_id, l.codigo, l.nombre, l.precio_unitario, l.cantidad,"
                                 " l.subtotal,"
                                 " (SELECT COALESCE(SUM(d.cantidad), 0) FROM venta_lineas d WHERE d.linea_origen_id = l.id),"
                                 " l.unidad FROM venta_lineas l WHERE l.venta_id = ?1 ORDER BY l.rowid",
                                 id)));
    for (auto& [linea_id, producto_id, codigo, nombre, precio, cantidad, subtotal, devuelta, unidad] : lineas) {
        venta.lineas.push_back(LineaDevolvible{std::move(linea_id), std::move(producto_id), std::move(codigo),
                                               std::move(nombre), precio, cantidad, subtotal, devuelta,
                                               std::move(unidad)});
    }

    POS_ASIGNAR(auto pagos, (base.filas<std::string, std::int64_t>(
                                "SELECT medio, total_cobrado FROM venta_pagos WHERE venta_id = ?1", id)));
    for (auto& [medio, cobrado_pago] : pagos) venta.pagos.push_back(PagoDevolvible{std::move(medio), cobrado_pago});
    return std::optional<VentaDevolvible>(std::move(venta));
}

}  // namespace pos
