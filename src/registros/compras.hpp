/*
 * Declares the records for buying: a purchase with its lines and totals, payments against it,
 * petty cash operations and order suggestions. Records refer to one another by id strings such as
 * compraId and productoId, not by pointers, so one can be copied or destroyed without touching
 * another. Money is held in 64-bit integers, and totals and balances are stored as given, with
 * nothing here keeping them in step. POS_REGISTRO then pairs the members with text keys.
 */
#pragma once
// Purchases, supplier payments, petty cash and suggested orders.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registros/marco.hpp"

namespace pos {

// Declared neto, iva, total: not the order of the sale's Totales.
struct TotalesCompra {
    // Three independent amounts: the struct does not force neto plus iva to equal total.
    // Positional initialisation follows this order, so {100, 19, 119} sets neto to 100, iva to 19
    // and total to 119.
    std::int64_t neto = 0;
    std::int64_t iva = 0;
    std::int64_t total = 0;
};

// Carries a unit cost and a quantity but no line amount, so a reader that needs one has to
// multiply.
struct LineaCompra {
    std::string id;
    std::string productoId;
    std::int64_t cantidad = 0;
    std::int64_t costoUnitario = 0;
    std::string lote;
    std::string ubicacion;
};

struct Compra {
    std::string id;
    std::string terminal;
    std::string proveedorId;
    std::string tipoDocumento;
    // Can be absent, while tipoDocumento and fechaDocumento are plain strings that are merely
    // empty until set.
    std::optional<std::string> folioDocumento;
    std::string fechaDocumento;
    std::string pago;  // "caja" or "credito"
    // Not tied to pago by the type: a due date can be set or missing with either form of payment.
    std::optional<std::string> venceEn;
    std::string creadaEn;
    // Held by value next to lineas; editing a line does not update it.
    TotalesCompra totales;
    std::vector<LineaCompra> lineas;
};

// Points at one purchase through compraId and names no supplier, so the supplier has to be reached
// through that purchase.
struct PagoProveedor {
    std::string id;
    std::string compraId;
    std::int64_t monto = 0;
    std::string origen;
    std::optional<std::string> nota;
};

struct OperacionCajaChica {
    std::string id;
    // Plain text and not an enum: the compiler accepts any word, so the receiver has to tell the
    // known ones apart.
    std::string accion;
    std::int64_t monto = 0;
    std::string motivo;
    // Optional here but a plain string in MovimientoCajaChica, so code that turns an operation
    // into a movement has to choose a text for the missing case.
    std::optional<std::string> categoria;
};

struct Proveedor {
    std::string id;
    std::string nombre;
    std::optional<std::string> rut;
};

// Carries the supplier as text with no proveedorId, and a single total in place of TotalesCompra
// and the lines.
struct CompraReciente {
    std::string id;
    std::string proveedor;
    std::string tipoDocumento;
    std::optional<std::string> folioDocumento;
    std::int64_t total = 0;
    std::string pago;
    std::string creadaEn;
};

// saldo is kept beside total and pagado as a third number, so whoever fills the record has to make
// the three agree.
struct CuentaPorPagar {
    std::string compraId;
    std::string proveedor;
    std::string tipoDocumento;
    std::optional<std::string> folioDocumento;
    std::int64_t total = 0;
    std::int64_t pagado = 0;
    std::int64_t saldo = 0;
    std::optional<std::string> venceEn;
    std::string creadaEn;
};

// categoria comes before motivo here, the reverse of OperacionCajaChica.
struct MovimientoCajaChica {
    std::string id;
    std::string tipo;
    std::int64_t monto = 0;
    std::string categoria;
    std::string motivo;
    std::string ocurridoEn;
};

struct EstadoCajaChica {
    std::int64_t saldo = 0;
    std::vector<MovimientoCajaChica> movimientos;
};

struct LineaSugerida {
    std::string productoId;
    std::string codigo;
    std::string nombre;
    std::int64_t stock = 0;
    double demandaDiaria = 0;  // the one non-integer number of any reply
    std::int64_t stockIdeal = 0;
    std::int64_t sugerido = 0;
    // No value says there is no cost to give, which a zero could not say.
    std::optional<std::int64_t> costoUnitario;
    std::string explicacion;
};

// proveedorId can be missing while proveedor is a plain string, so the type allows a suggestion
// that has no supplier id but still has a text to show.
struct PedidoSugerido {
    std::optional<std::string> proveedorId;
    std::string proveedor;
    std::int64_t plazoEntrega = 0;
    std::int64_t diasCobertura = 0;
    std::vector<LineaSugerida> lineas;
};

POS_REGISTRO(TotalesCompra,
             campo("neto", &TotalesCompra::neto),
             campo("iva", &TotalesCompra::iva),
             campo("total", &TotalesCompra::total));

POS_REGISTRO(LineaCompra,
             campo("id", &LineaCompra::id),
             campo("productoId", &LineaCompra::productoId),
             campo("cantidad", &LineaCompra::cantidad),
             campo("costoUnitario", &LineaCompra::costoUnitario),
             campo("lote", &LineaCompra::lote),
             campo("ubicacion", &LineaCompra::ubicacion));

// TotalesCompra and LineaCompra have registrations of their own, so the purchase lists them as
// single members and does not repeat their keys.
POS_REGISTRO(Compra,
             campo("id", &Compra::id),
             campo("terminal", &Compra::terminal),
             campo("proveedorId", &Compra::proveedorId),
             campo("tipoDocumento", &Compra::tipoDocumento),
             campo("folioDocumento", &Compra::folioDocumento),
             campo("fechaDocumento", &Compra::fechaDocumento),
             campo("pago", &Compra::pago),
             campo("venceEn", &Compra::venceEn),
             campo("creadaEn", &Compra::creadaEn),
             campo("totales", &Compra::totales),
             campo("lineas", &Compra::lineas));

POS_REGISTRO(PagoProveedor,
             campo("id", &PagoProveedor::id),
             campo("compraId", &PagoProveedor::compraId),
             campo("monto", &PagoProveedor::monto),
             campo("origen", &PagoProveedor::origen),
             campo("nota", &PagoProveedor::nota));

POS_REGISTRO(OperacionCajaChica,
             campo("id", &OperacionCajaChica::id),
             campo("accion", &OperacionCajaChica::accion),
             campo("monto", &OperacionCajaChica::monto),
             campo("motivo", &OperacionCajaChica::motivo),
             campo("categoria", &OperacionCajaChica::categoria));

POS_REGISTRO(Proveedor,
             campo("id", &Proveedor::id),
             campo("nombre", &Proveedor::nombre),
             campo("rut", &Proveedor::rut));

POS_REGISTRO(CompraReciente,
             campo("id", &CompraReciente::id),
             campo("proveedor", &CompraReciente::proveedor),
             campo("tipoDocumento", &CompraReciente::tipoDocumento),
             campo("folioDocumento", &CompraReciente::folioDocumento),
             campo("total", &CompraReciente::total),
             campo("pago", &CompraReciente::pago),
             campo("creadaEn", &CompraReciente::creadaEn));

POS_REGISTRO(CuentaPorPagar,
             campo("compraId", &CuentaPorPagar::compraId),
             campo("proveedor", &CuentaPorPagar::proveedor),
             campo("tipoDocumento", &CuentaPorPagar::tipoDocumento),
             campo("folioDocumento", &CuentaPorPagar::folioDocumento),
             campo("total", &CuentaPorPagar::total),
             campo("pagado", &CuentaPorPagar::pagado),
             campo("saldo", &CuentaPorPagar::saldo),
             campo("venceEn", &CuentaPorPagar::venceEn),
             campo("creadaEn", &CuentaPorPagar::creadaEn));

// Member pointers bind each key by name, so this order cannot swap categoria and motivo.
// Positional initialisation could do so unnoticed, because both are strings.
POS_REGISTRO(MovimientoCajaChica,
             campo("id", &MovimientoCajaChica::id),
             campo("tipo", &MovimientoCajaChica::tipo),
             campo("monto", &MovimientoCajaChica::monto),
             campo("categoria", &MovimientoCajaChica::categoria),
             campo("motivo", &MovimientoCajaChica::motivo),
             campo("ocurridoEn", &MovimientoCajaChica::ocurridoEn));

POS_REGISTRO(EstadoCajaChica,
             campo("saldo", &EstadoCajaChica::saldo),
             campo("movimientos", &EstadoCajaChica::movimientos));

// stockIdeal and sugerido are integers beside the fractional demandaDiaria, so any rounding has to
// be done before they are filled.
POS_REGISTRO(LineaSugerida,
             campo("productoId", &LineaSugerida::productoId),
             campo("codigo", &LineaSugerida::codigo),
             campo("nombre", &LineaSugerida::nombre),
             campo("stock", &LineaSugerida::stock),
             campo("demandaDiaria", &LineaSugerida::demandaDiaria),
             campo("stockIdeal", &LineaSugerida::stockIdeal),
             campo("sugerido", &LineaSugerida::sugerido),
             campo("costoUnitario", &LineaSugerida::costoUnitario),
             campo("explicacion", &LineaSugerida::explicacion));

POS_REGISTRO(PedidoSugerido,
             campo("proveedorId", &PedidoSugerido::proveedorId),
             campo("proveedor", &PedidoSugerido::proveedor),
             campo("plazoEntrega", &PedidoSugerido::plazoEntrega),
             campo("diasCobertura", &PedidoSugerido::diasCobertura),
             campo("lineas", &PedidoSugerido::lineas));

}  // namespace pos
