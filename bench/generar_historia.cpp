// The history generator: a pos.db holding years of a shop's trading, for the history
// benchmark. The file goes through the program's own migrations; the rows are written
// straight into the tables, one day per transaction, with foreign keys enforced, and they
// are the rows the program's operations would have written: sales with their lines, costs
// taken from FIFO cost layers, stock movements, pack components and payments; returns;
// shifts closed daily against a cash count; purchases with their layers, paid from the till
// or on credit and paid later; shrinkage; cash movements; customers on credit and their
// payments; petty cash; price changes; and one outbox event per operation, all sent but the
// last hours'. At the end the file is read back through the commands.
//
//   generar_historia <pos.db> [--productos N] [--ventas N] [--dias N] [--semilla N]
//
// Without options it makes "three busy years": 50,000 products and 330,000 sales over the
// 1,095 days that end today. The file is made beside the path under a name of its own and
// takes the path's name only once it is complete and read back: a failure, Ctrl+C or a kill
// leaves the path as it was.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "caja_bench.hpp"
#include "json_texto.hpp"
#include "registros/compras.hpp"
#include "registros/inventario.hpp"
#include "registros/venta.hpp"
#include "usuarios/usuarios.hpp"
#include "ventas/costos.hpp"
#include "ventas/ventas.hpp"

namespace {

using namespace pos;
using Json = nlohmann::json;

// Two kinds of time run through the code: instants, in milliseconds since 1970 in UTC, and days,
// as plain counts from 1970-01-01. Both are std::int64_t, so the compiler does not catch a mix-up.
// A day becomes an instant through medianoche_local, or by multiplying by kDiaMs when UTC midnight
// is meant.
constexpr std::int64_t kHoraMs = 3'600'000;
constexpr std::int64_t kDiaMs = 24 * kHoraMs;
constexpr const char* kTerminal = "CAJA01";
// These two texts also stand as literals inside the INSERT statements of Historia. The constants
// go into the structures that become event bodies, the literals into the tables, so a change here
// has to be made there too or the events and the rows disagree.
constexpr const char* kLote = "sin lote";
constexpr const char* kUbicacion = "bodega principal";

template <class R>
void exigir(const R& r, const char* que) {
    // The exception climbs to main, and on its way out the destructor of ArchivoTemporal removes
    // the unfinished file. So there is no local clean-up at the calls: a failed statement abandons
    // the whole history.
    if (!r) throw std::runtime_error(std::string(que) + ": " + r.error());
}

struct Opciones {
    std::string ruta;
    // The lower bounds of these numbers are kept by leer_opciones, not here. Later code leans on
    // them: vender needs twelve different products for its longest sale, and catalogo divides by
    // the number of days.
    int productos = 50000;
    int ventas = 330000;
    int dias = 1095;
    std::uint64_t semilla = 20250307;
};

// --- Time ----------------------------------------------------------------------------

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
struct Civil {
    std::int64_t y;
    unsigned m, d;
};

// The count is shifted so that day 0 is 0000-03-01, which puts the leap day at the end of a year
// and makes the month lengths regular. Day 0 of 1970 becomes 719468: era 4, day 135080 of the era,
// year 369 of the era, day 306 of the March year, month 10 from March, so 1 January of 369 + 1600
// + 1 = 1970.
Civil civil_desde_dias(std::int64_t z) {
    z += 719468;
    // An era is 400 years, 146097 days. Division truncates toward zero, so a negative count is
    // first lowered by 146096 to get the floor; without it the day within the era would come out
    // negative and wrap when cast to unsigned.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The three corrections take out the leap days passed so far (one each 1460 days, less the
    // century ones, plus the one at the end of the era), so that dividing by 365 gives the year
    // from 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0. From March on, five months always add up to 153 days, and (153
    // * mp + 2) / 5 is the number of days before month mp: 0, 31, 61, 92 and so on.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March year, so they belong to the next civil year; the
    // comparison adds that 1.
    return Civil{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Needs v from 0 to 99: a larger value would push a character past '9' instead of a third digit.
void dos(std::string& s, unsigned v) {
    s.push_back(static_cast<char>('0' + v / 10));
    s.push_back(static_cast<char>('0' + v % 10));
}

// The form of `ahora`: "2025-03-07T12:00:00.000Z".
std::string instante(std::int64_t ms) {
    // Rounded down, not toward zero, so that `resto` stays between 0 and kDiaMs - 1 for instants
    // before 1970 as well. For ms = -1 the day is -1 and `resto` 86,399,999, which reads
    // 1969-12-31T23:59:59.999Z.
    const std::int64_t dias = ms >= 0 ? ms / kDiaMs : (ms - kDiaMs + 1) / kDiaMs;
    const std::int64_t resto = ms - dias * kDiaMs;
    const Civil c = civil_desde_dias(dias);
    std::string s = std::to_string(c.y);
    s += '-';
    dos(s, c.m);
    s += '-';
    dos(s, c.d);
    s += 'T';
    dos(s, static_cast<unsigned>(resto / kHoraMs));
    s += ':';
    dos(s, static_cast<unsigned>(resto / 60000 % 60));
    s += ':';
    dos(s, static_cast<unsigned>(resto / 1000 % 60));
    s += '.';
    // Milliseconds take three digits: the hundreds by hand and the rest through dos, so 7 is
    // written 007. The fixed width keeps the texts in the order of their instants when they are
    // compared as strings.
    const auto mil = static_cast<unsigned>(resto % 1000);
    s.push_back(static_cast<char>('0' + mil / 100));
    dos(s, mil % 100);
    s += 'Z';
    return s;
}

std::string fecha(std::int64_t dia) {
    const Civil c = civil_desde_dias(dia);
    std::string s = std::to_string(c.y);
    s += '-';
    dos(s, c.m);
    s += '-';
    dos(s, c.d);
    return s;
}

// Chile near enough for a history: UTC-4 from April to August, UTC-3 the rest of the year.
std::int64_t medianoche_local(std::int64_t dia) {
    // Local time runs behind UTC, so local midnight is a later UTC instant: for a day in July it
    // is 04:00Z of that date. A sale at 21:15 local in January is therefore stamped 00:15Z of the
    // next date. The offset changes with whole months, on the first of April and of September.
    const unsigned m = civil_desde_dias(dia).m;
    return dia * kDiaMs + (m >= 4 && m <= 8 ? 4 : 3) * kHoraMs;
}

// --- Identifiers ---------------------------------------------------------------------

// UUID version 7 of the simulated instant, increasing within a millisecond.
class Uuids {
public:
    // Keeps a reference to the generator of Historia, so the ids draw from the same sequence as
    // the sales. One id more or less shifts the random draws after it, and with them the rest of
    // the history for a given seed.
    explicit Uuids(std::mt19937_64& rng) : rng_(rng) {}
    std::string nuevo(std::int64_t ms) {
        // An instant no later than the last one reuses the last time and raises the counter, so
        // ids grow in the order they are asked for, not in the order of the instants. It happens
        // daily: deliveries from 9:00 are written before the sales that start at 8:30, whose ids
        // then carry the time of the last delivery.
        if (ms <= ultimo_) {
            ms = ultimo_;
            ++contador_;
        } else {
            ultimo_ = ms;
            contador_ = 0;
        }
        const auto t = static_cast<std::uint64_t>(ms);
        // The upper half holds 48 bits of time, the version digit 7 and the top 12 bits of the
        // counter; the lower half holds the variant bits, the other 30 bits of the counter and 32
        // random bits. With the counter at 5 the last three groups read 7000, 8000 and 0005
        // followed by eight random digits, so comparing the texts compares time first and counter
        // next.
        const std::uint64_t alto = (t << 16) | 0x7000u | ((contador_ >> 30) & 0xfffu);
        const std::uint64_t bajo =
            (std::uint64_t{2} << 62) | ((contador_ & 0x3fffffffu) << 32) | (rng_() & 0xffffffffu);
        // Thirty-two hexadecimal digits, four hyphens and the closing zero: 37 characters.
        char buf[37];
        std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(alto >> 32),
                      static_cast<unsigned>((alto >> 16) & 0xffff), static_cast<unsigned>(alto & 0xffff),
                      static_cast<unsigned>(bajo >> 48), static_cast<unsigned long long>(bajo & 0xffffffffffffull));
        return buf;
    }

private:
    std::mt19937_64& rng_;
    std::int64_t ultimo_ = -1;
    std::uint64_t contador_ = 0;
};

// --- Statements ----------------------------------------------------------------------

// One prepared statement, run again and again with new values.
class Sql {
public:
    // Preparing fails at once if a table or column is not there, so the database must have been
    // through its migrations before an Sql is built. The text is copied because later failures
    // quote it, and the caller's view may be gone by then.
    Sql(almacen::Base& base, std::string_view sql) {
        auto st = almacen::Sentencia::preparar(base.crudo(), sql);
        exigir(st, std::string(sql).c_str());
        st_.emplace(std::move(*st));
        texto_ = sql;
    }
    template <class... A>
    void operator()(const A&... args) {
        // SQLite refuses to bind values to a statement that is still in the middle of a run, so
        // the reset comes before the binding. The arguments go to ?1, ?2 and so on by position:
        // their order at the call has to follow the columns of the INSERT.
        st_->reiniciar();
        exigir(st_->ligar_todos(args...), texto_.c_str());
        exigir(st_->ejecutar(), texto_.c_str());
    }

private:
    std::optional<almacen::Sentencia> st_;
    std::string texto_;
};

// --- The shop ------------------------------------------------------------------------

struct Capa {
    std::string id;
    std::int64_t restante = 0;
    // The cost of everything that remains, not of one unit: ten units bought at 500 make a layer
    // with `restante` 10 and `costo` 5,000. consumir lowers both together, and both reach zero
    // together.
    std::int64_t costo = 0;
    // The row is inserted with its first quantities and consumption happens in memory alone; this
    // mark tells terminar which rows have to be updated.
    bool cambiada = false;
};

struct Producto {
    std::string id, codigo, nombre;
    std::optional<std::string> barras;
    // For a product sold by the kilo this is the price of a kilo, while its quantities and stock
    // are in grams. Amounts are therefore price times grams over 1000, written (x * 2 + 1000) /
    // 2000 to round halves up.
    std::int64_t precio = 0;
    bool kg = false;
    bool activo = true;
    // Each pair is an index into Historia::productos_ and the units that one pack takes. Empty
    // means a plain product. A pack has no stock, layers or purchases of its own: its sales and
    // its demand pass to the components.
    std::vector<std::pair<int, std::int64_t>> receta;  // a pack's components
    std::string categoria;
    int proveedor = 0;
    // What a unit, or a kilo, cost in the latest purchase; empty until the first one. consumir
    // falls back on it when the layers do not cover a quantity, and terminar writes it to the
    // product's row.
    std::optional<std::int64_t> costo_referencia;
    // The running sum of the product's stock movements. A sale does not check it, so it can drop
    // below zero; the next purchase then orders that much more.
    std::int64_t stock = 0;
    // Indexes rather than pointers, because `capas_` grows with each purchase and moves its
    // elements in memory.
    std::deque<std::size_t> capas;  // FIFO, into Historia::capas_
    double demanda = 0;             // expected units (grams) sold per day
};

struct LineaVendida {
    std::string id;
    int producto = 0;
    std::int64_t precio = 0, cantidad = 0, subtotal = 0;
    // Empty when the cost was not known at the time of the sale. A return then gives the goods
    // back to the stock without making a cost layer.
    std::optional<std::int64_t> costo;
};

// What a later return needs of a sale.
struct VentaGuardada {
    std::string id, folio, medio;
    std::int64_t cobrado = 0;
    // An index into `clientes_`, set for a sale on credit alone; devolver uses it to lower that
    // customer's debt.
    std::optional<int> cliente;
    std::vector<LineaVendida> lineas;  // lines of plain products
};

struct Cliente {
    std::string id, nombre;
    // `saldo` is what the customer owes. A `limite` of 0 means without limit, not without credit:
    // vender tests it before comparing.
    std::int64_t limite = 0, saldo = 0;
};

struct Proveedor {
    std::string id, nombre;
    std::vector<int> productos;
    std::vector<bool> entrega;  // by day of the week, 0 = Sunday
    // Days between deliveries as comprar reckons them to decide how much stock has to last until
    // the next one.
    int intervalo = 7;
};

struct Deuda {
    std::string compra_id, proveedor, folio;
    std::int64_t total = 0;
    std::int64_t vence = 0;  // day
};

struct Turno {
    std::string id;
    std::int64_t numero = 0;
    std::string abierto_en;
    // `ventas` counts sales and is no amount. `efectivo` is cash from sales less cash refunds,
    // without the float or the other movements, so the drawer should hold fondo + efectivo +
    // entradas - salidas.
    std::int64_t fondo = 0, ventas = 0, entradas = 0, salidas = 0, efectivo = 0;
    std::map<std::string, std::int64_t> por_medio;
};

enum class Suceso { venta, devolucion, movimiento_caja, abono, merma, pago_proveedor, caja_chica };

struct Agenda {
    std::int64_t ms;
    Suceso que;
    // What it indexes depends on `que`: `guardadas_` for a return, `deudas_` for a supplier's
    // payment. The other kinds leave it at 0 and do not read it.
    std::size_t dato = 0;
    bool operator<(const Agenda& o) const { return ms < o.ms; }
};

// The net part of an amount with 19 % tax in it, total / 1.19 rounded to the nearest peso: 1,000
// gives 840, which leaves 160 of tax. The rounding holds for amounts of zero or more, so devolver
// computes with positive figures and changes the sign when it writes them.
std::int64_t neto_de(std::int64_t total) { return (total * 20000 + 11900) / 23800; }

// Cash totals are rounded to 10 pesos: 1 to 5 down, 6 to 9 up.
std::int64_t ajuste_efectivo(std::int64_t total) {
    // The second remainder keeps r from 0 to 9 for negative totals too. A total of 1,995 is
    // adjusted by -5 to 1,990 and one of 1,996 by +4 to 2,000.
    const std::int64_t r = ((total % 10) + 10) % 10;
    return r <= 5 ? -r : 10 - r;
}

std::string folio_de(std::int64_t numero) { return formatear_folio(kTerminal, numero); }

class Historia {
public:
    // Preparing each statement once here spares parsing it again for hundreds of thousands of
    // rows. The members are initialised in the order of their declaration, which the class has to
    // keep: `rng_` before `ids_`, since ids_ refers to it, and base_ ahead of the statements. The
    // statements live as long as this object, so it has to go before the connection closes.
    Historia(almacen::Base& base, const Opciones& o)
        : base_(base), o_(o), rng_(o.semilla), ids_(rng_),
          venta_(base, "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb,"
                       " turno_id, tipo, venta_origen_id, usuario_id, cliente_id)"
                       " VALUES (?1, ?2, ?3, ?4, 'CL', ?5, ?6, ?7, 1900, ?8, ?9, ?10, ?11, ?12)"),
          linea_(base, "INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad,"
                       " subtotal, lote, ubicacion, costo, descuento, unidad, linea_origen_id)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'sin lote', 'bodega principal', ?9, ?10, ?11, ?12)"),
          componente_(base, "INSERT INTO venta_linea_componentes (venta_linea_id, componente_id, cantidad, costo)"
                            " VALUES (?1, ?2, ?3, ?4)"),
          pago_(base, "INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo, total_cobrado,"
                      " monto_recibido, vuelto) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
          movimiento_(base, "INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                            " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, ?4, 'sin lote', 'bodega principal', ?5, ?6)"),
          consumo_(base, "INSERT INTO consumos_capa (venta_linea_id, capa_id, cantidad, costo) VALUES (?1, ?2, ?3, ?4)"),
          capa_(base, "INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
                      " cantidad_restante, costo_restante) VALUES (?1, ?2, ?3, ?4, ?5, 'sin lote', 'bodega principal', ?6, ?7)"),
          outbox_(base, "INSERT INTO outbox (id, tipo, version, terminal, ocurrido_en, cuerpo, estado, intentos,"
                        " ultimo_error, enviado_en) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
          caja_(base, "INSERT INTO movimientos_caja (id, turno_id, terminal, tipo, monto, motivo, creado_en, usuario_id)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
          cuenta_(base, "INSERT INTO cuenta_corriente (id, cliente_id, tipo, monto, documento_id, motivo, ocurrido_en,"
                        " usuario_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
          turno_(base, "INSERT INTO turnos (id, terminal, numero, abierto_en, fondo_inicial) VALUES (?1, ?2, ?3, ?4, ?5)"),
          cerrar_turno_(base, "UPDATE turnos SET cerrado_en = ?2 WHERE id = ?1"),
          arqueo_(base, "INSERT INTO arqueos (id, turno_id, efectivo_esperado, efectivo_contado, diferencia,"
                        " fondo_siguiente, creado_en, usuario_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
          arqueo_detalle_(base, "INSERT INTO arqueo_detalle (arqueo_id, valor, cantidad) VALUES (?1, ?2, ?3)"),
          compra_(base, "INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, folio_documento,"
                        " fecha_documento, neto, iva, total, pago, vence_en, creada_en, usuario_id)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"),
          compra_linea_(base, "INSERT INTO compra_lineas (id, compra_id, producto_id, cantidad, costo_total, lote,"
                              " ubicacion) VALUES (?1, ?2, ?3, ?4, ?5, 'sin lote', 'bodega principal')"),
          pago_proveedor_(base, "INSERT INTO pagos_proveedor (id, compra_id, monto, origen, nota, pagado_en, usuario_id)"
                                " VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6)"),
          merma_(base, "INSERT INTO mermas (id, terminal, motivo, nota, creada_en, usuario_id)"
                       " VALUES (?1, ?2, ?3, NULL, ?4, ?5)"),
          merma_linea_(base, "INSERT INTO merma_lineas (id, merma_id, producto_id, cantidad, costo, lote, ubicacion)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, 'sin lote', 'bodega principal')"),
          caja_chica_(base, "INSERT INTO caja_chica (id, tipo, monto, categoria, motivo, documento_id, ocurrido_en,"
                            " usuario_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
          precio_(base, "UPDATE productos SET precio_unitario = ?2 WHERE id = ?1") {}

    void generar();
    // Run after generar: it compares what the commands answer with the stocks, balances and shift
    // that generar left in memory.
    void verificar(bench::Caja& caja);
    // What was made, as the last line says it.
    std::string resumen(double segundos) const;

private:
    // From 0 up to but not including 1. Each call moves the shared generator on, so a new draw, or
    // one taken in another order, changes what follows for the same seed.
    double azar() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    // Both ends are included: entre(1, 3) can answer 1, 2 or 3.
    std::int64_t entre(std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng_); }

    void lote(std::string_view sql) { exigir(base_.ejecutar_lote(sql), "lote"); }
    void evento(std::string_view tipo, std::int64_t ms, const Json& cuerpo);

    void usuarios();
    void catalogo();
    void clientes_y_proveedores();
    void dia(std::int64_t d);

    // The open shift, opened at `ms` with `fondo` when there is none.
    Turno& turno(std::int64_t ms, std::int64_t fondo = 0);
    // `monto` is positive in both directions; `tipo` says whether the money comes in or goes out.
    void movimiento_caja(std::int64_t ms, const std::string& tipo, std::int64_t monto, const std::string& motivo);
    // Takes `cantidad` out of the product's layers; the cost as consumir_capas answers it.
    std::optional<std::int64_t> consumir(const std::string& linea_id, int producto, std::int64_t cantidad);
    void agregar_capa(int producto, const std::string& origen, const std::string& documento, std::int64_t ms,
                      std::int64_t cantidad, std::int64_t costo);

    void vender(std::int64_t ms);
    void devolver(std::int64_t ms, std::size_t cual);
    void comprar(std::int64_t ms, std::int64_t d, int proveedor);
    void pagar_deuda(std::int64_t ms, std::size_t cual);
    void mermar(std::int64_t ms);
    void abonar(std::int64_t ms);
    void caja_chica(std::int64_t ms);
    void cambiar_precios(std::int64_t ms);
    void cerrar(std::int64_t ms);
    void terminar();

    int elegir_producto();

    almacen::Base& base_;
    Opciones o_;
    // Has to stay declared before `ids_`, which takes a reference to it when it is built.
    std::mt19937_64 rng_;
    Uuids ids_;
    Sql venta_, linea_, componente_, pago_, movimiento_, consumo_, capa_, outbox_, caja_, cuenta_, turno_,
        cerrar_turno_, arqueo_, arqueo_detalle_, compra_, compra_linea_, pago_proveedor_, merma_, merma_linea_,
        caja_chica_, precio_;

    std::string admin_, cajero_, supervisor_;
    std::vector<Producto> productos_;
    std::vector<int> vendibles_;     // by rank of popularity
    // Parallel to `vendibles_`: the element at rank r is the sum of the weights up to that rank.
    // It only rises, which the binary search in elegir_producto depends on.
    std::vector<double> acumulada_;  // Zipf, over vendibles_
    // Grows and never shrinks, used-up layers included, since the products hold indexes into it
    // and terminar still has to write the emptied ones.
    std::vector<Capa> capas_;
    std::vector<Cliente> clientes_;
    std::vector<Proveedor> proveedores_;
    std::vector<Deuda> deudas_;
    // Holds the sales chosen for a return, not the whole history. Nothing is removed from it, so
    // the indexes kept in the agenda stay good.
    std::vector<VentaGuardada> guardadas_;
    std::vector<Agenda> futuras_;  // returns and payments of later days
    std::optional<Turno> turno_abierto_;
    // `numero_` is one series shared by sales and returns, so a return takes the folio after the
    // last document's, whichever kind it was.
    std::int64_t numero_ = 0, numero_turno_ = 0, folio_compra_ = 0;
    // `fin_ms_` is 22:00 local of the last day, which bounds returns and tells which events are
    // still unsent. `inicio_dia_` is the first day as a count from 1970. generar sets both before
    // it writes any row.
    std::int64_t fin_ms_ = 0, inicio_dia_ = 0;
    std::int64_t saldo_caja_chica_ = 0;

    std::int64_t ventas_hechas_ = 0, devoluciones_ = 0, compras_ = 0, mermas_ = 0, eventos_ = 0;
    std::int64_t lineas_ = 0;
};

void Historia::evento(std::string_view tipo, std::int64_t ms, const Json& cuerpo) {
    // Counted before the choice below, which uses the count in place of a random draw: which
    // events were refused depends on their number, not on the generator.
    ++eventos_;
    const std::string id = ids_.nuevo(ms);
    const std::string cuando = instante(ms);
    const std::string texto = json_compacto(cuerpo);
    // Sent a few seconds later, but for the last hours; now and then one the cloud refused.
    if (ms >= fin_ms_ - 3 * kHoraMs) {
        // From 19:00 local of the last day on, an event has no attempts and no sending time yet,
        // so the outbox of the finished file has work waiting.
        outbox_(id, tipo, kTerminal, cuando, texto, "pendiente", std::int64_t{0}, nullptr, nullptr);
    } else if (eventos_ % 9973 == 0) {
        outbox_(id, tipo, kTerminal, cuando, texto, "rechazado", std::int64_t{1}, "cuerpo inválido", nullptr);
    } else {
        outbox_(id, tipo, kTerminal, cuando, texto, "enviado", std::int64_t{1}, nullptr, instante(ms + 4000));
    }
}

// Comes first in generar because later rows carry these ids: sales, shifts' counts and cash
// movements name the cashier, purchases and petty cash the administrator, and shrinkage the
// supervisor.
void Historia::usuarios() {
    const std::string cuando = instante(inicio_dia_ * kDiaMs);
    Sql usuario(base_, "INSERT INTO usuarios (id, nombre, rol, pin_hash, activo, creado_en, modificado_en)"
                       " VALUES (?1, ?2, ?3, ?4, 1, ?5, ?5)");
    const struct {
        std::string* id;
        const char* nombre;
        const char* rol;
        const char* pin;
    } lista[] = {{&admin_, "Marta Rojas", "administrador", "1234"},
                 {&cajero_, "Pedro Soto", "cajero", "2345"},
                 {&supervisor_, "Carla Díaz", "supervisor", "3456"}};
    for (const auto& u : lista) {
        *u.id = ids_.nuevo(inicio_dia_ * kDiaMs);
        auto hash = hashear_pin(u.pin);
        exigir(hash, "hashear_pin");
        usuario(*u.id, u.nombre, u.rol, *hash, cuando);
    }
}

// catalogo picks from these lists with their lengths written out as numbers (40 names, 30 brands,
// 16 variants, 10 formats, 10 bulk goods), so a list that grows or shrinks needs its divisor
// changed there. The suppliers take their names from the brands as well.
const char* const kNombres[] = {
    "Leche",   "Café",     "Arroz",      "Azúcar",   "Galletas", "Jugo",     "Bebida",   "Yogur",
    "Queso",   "Jamón",    "Pan de molde", "Fideos", "Aceite",   "Harina",   "Té",       "Mantequilla",
    "Detergente", "Champú", "Jabón",     "Papel higiénico", "Atún", "Porotos", "Lentejas", "Salsa de tomate",
    "Mayonesa", "Ketchup", "Cerveza",    "Vino",     "Agua mineral", "Chocolate", "Cereal", "Avena",
    "Mermelada", "Manjar", "Sal",        "Pimienta", "Orégano",  "Servilletas", "Cloro", "Lavaloza",
};
const char* const kMarcas[] = {
    "Colun", "Soprole", "Nestlé", "Carozzi", "Lucchetti", "Tucapel", "Iansa", "Costa", "McKay", "Watt's",
    "Andina", "CCU", "Ideal", "PF", "San Jorge", "Belmont", "Chef", "Natura", "Omo", "Ballerina",
    "Elite", "Confort", "Van Camp's", "Wasil", "Hellmann's", "Kunstmann", "Santa Rita", "Cachantún", "Savory",
    "Líder",
};
const char* const kVariantes[] = {
    "entera", "descremada", "light", "sin lactosa", "natural", "frutilla", "vainilla", "chocolate",
    "original", "premium", "familiar", "económico", "integral", "clásico", "limón", "durazno",
};
const char* const kFormatos[] = {"1L", "500 g", "1 kg", "250 ml", "2L", "6 un", "200 g", "3 kg", "1,5L", "90 g"};
// The first entry names product 0, the bread. verificar searches for that name and expects product
// 0 at the top of the answer, so the two go together.
const char* const kGranel[] = {"Pan marraqueta", "Pan hallulla", "Tomate", "Palta", "Plátano", "Manzana",
                               "Papa",           "Cebolla",      "Queso laminado", "Jamón laminado"};
const char* const kDepartamentos[] = {"Abarrotes", "Bebidas",  "Lácteos",   "Panadería",  "Carnes y fiambres",
                                      "Frutas y verduras", "Limpieza", "Perfumería", "Congelados", "Confites",
                                      "Licores",   "Mascotas"};

void Historia::catalogo() {
    // 7:00 local on the first day, ahead of the first delivery at 9:00 and the first sale at 8:30.
    const std::int64_t ms = medianoche_local(inicio_dia_) + 7 * kHoraMs;
    const std::string cuando = instante(ms);
    Sql departamento(base_, "INSERT INTO departamentos (id, nombre) VALUES (?1, ?2)");
    Sql categoria(base_, "INSERT INTO categorias (id, nombre, departamento_id) VALUES (?1, ?2, ?3)");
    Sql producto(base_, "INSERT INTO productos (id, codigo, codigo_barras, nombre, precio_unitario, activo,"
                        " categoria_id, unidad) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    Sql receta(base_, "INSERT INTO pack_componentes (pack_id, componente_id, cantidad) VALUES (?1, ?2, ?3)");
    Sql especial(base_, "INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad, precio)"
                        " VALUES (?1, ?2, 'cantidad', 3, ?3)");
    Sql promocion(base_, "INSERT INTO promociones (id, nombre, precio, activa) VALUES (?1, ?2, ?3, ?4)");
    Sql grupo(base_, "INSERT INTO promocion_grupos (promocion_id, orden, nombre, cantidad) VALUES (?1, ?2, ?3, ?4)");
    Sql en_grupo(base_, "INSERT INTO promocion_productos (promocion_id, orden, producto_id) VALUES (?1, ?2, ?3)");

    // Twelve departments of ten categories make 120, dealt out to the products in turn by index.
    std::vector<std::string> categorias;
    for (std::size_t d = 0; d < std::size(kDepartamentos); ++d) {
        const std::string dep = ids_.nuevo(ms);
        departamento(dep, kDepartamentos[d]);
        evento("departamento.guardado", ms, {{"id", dep}, {"nombre", kDepartamentos[d]}});
        for (int c = 1; c <= 10; ++c) {
            const std::string id = ids_.nuevo(ms);
            const std::string nombre = std::string(kDepartamentos[d]) + " " + std::to_string(c);
            categoria(id, nombre, dep);
            evento("categoria.guardada", ms, {{"id", id}, {"nombre", nombre}, {"departamentoId", dep}});
            categorias.push_back(id);
        }
    }

    const int n = o_.productos;
    // The price depends on the index alone, without a random draw, so a pack can be priced before
    // its two components, which come after it, have been built. Other goods run from 290 to
    // 10,080, and the kilo ones after the bread from 990 in steps of 250.
    auto precio_de = [](int i) -> std::int64_t {
        if (i % 25 == 0) return i == 0 ? 2490 : 990 + (i % 37) * 250;
        return 290 + (i % 90) * 110;
    };
    // Sized in one go, so references to its elements stay good while the rest of the catalogue is
    // filled in.
    productos_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Producto& p = productos_[static_cast<std::size_t>(i)];
        p.id = ids_.nuevo(ms);
        // Codes are the numbers 1 to N, every 50th with letters; the bread is code 1.
        p.codigo = i % 50 == 49 ? "PRD" + std::to_string(i + 1) : std::to_string(i + 1);
        p.kg = i % 25 == 0;
        // Packs fall between the products sold by the kilo (every 25th), never on one.
        const bool pack = i % 100 == 51 && i + 2 < n;
        // The bulk goods below index 250 bear the bare name and those after it get a brand, so
        // there is one plain bread for the search in verificar to put first.
        if (p.kg) {
            p.nombre = std::string(kGranel[(i / 25) % 10]) + (i < 250 ? "" : " " + std::string(kMarcas[(i / 250) % 30]));
        } else {
            p.nombre = std::string(kNombres[i % 40]) + " " + kMarcas[(i / 40) % 30] + " " + kVariantes[(i / 1200) % 16] +
                       " " + kFormatos[(i / 7) % 10];
        }
        // A pack costs 90 % of its components bought apart (one of the first, two of the second).
        p.precio = pack ? (precio_de(i + 1) + 2 * precio_de(i + 2)) * 9 / 10 / 10 * 10 : precio_de(i);
        // Several products now and then share a barcode.
        if (i % 10 != 9) p.barras = "780" + std::to_string(1000000000 + std::int64_t{i % 400 == 1 ? i - 1 : i} * 7);
        // Indexes 7, 27, 47 and so on are off sale: they have a row, stock and an event, but are
        // left out of `vendibles_` and of the suppliers' lists, so they are neither sold nor
        // bought.
        p.activo = i == 0 || i % 20 != 7;
        p.categoria = categorias[static_cast<std::size_t>(i) % categorias.size()];
        // Supplier 0, the bakery, brings the bread alone; the other products are spread over
        // suppliers 1 to 19.
        p.proveedor = i == 0 ? 0 : 1 + i % 19;
        const std::int64_t inicial = p.kg ? entre(2000, 30000) : entre(6, 60);
        producto(p.id, p.codigo, p.barras, p.nombre, p.precio, std::int64_t{p.activo ? 1 : 0}, p.categoria,
                 p.kg ? "kg" : "u");
        // The opening stock gets a movement but no cost layer. Until its first purchase a product
        // has neither layer nor reference cost, so consumir answers no cost for what is sold from
        // it.
        if (!pack) {
            movimiento_(ids_.nuevo(ms), p.id, inicial, "ajuste_inicial", p.id, cuando);
            p.stock = inicial;
        }
        evento("producto.creado", ms,
               {{"id", p.id}, {"codigo", p.codigo}, {"codigoBarras", p.barras ? Json(*p.barras) : Json(nullptr)},
                {"nombre", p.nombre}, {"precioUnitario", p.precio}, {"stockInicial", pack ? 0 : inicial},
                {"categoriaId", p.categoria}, {"unidad", p.kg ? "kg" : "u"}});
        if (i % 20 == 5) especial(ids_.nuevo(ms), p.id, p.precio * 9 / 10);
    }
    // Every 100th product is a pack of the two after it (which are never packs nor sold by
    // the kilo).
    for (int i = 51; i + 2 < n; i += 100) {
        // In a second pass because the recipe's rows point to products that come after the pack:
        // with foreign keys enforced, those have to be in the table first. The bound i + 2 < n is
        // the same as in the first pass, so a product priced as a pack is also given its
        // components.
        Producto& pack = productos_[static_cast<std::size_t>(i)];
        Json lista = Json::array();
        for (int c = 1; c <= 2; ++c) {
            const auto j = static_cast<std::size_t>(i + c);
            // `c` serves as both position and quantity: one unit of the product after the pack and
            // two of the one after that.
            receta(pack.id, productos_[j].id, std::int64_t{c});
            pack.receta.emplace_back(i + c, c);
            lista.push_back({{"productoId", productos_[j].id}, {"cantidad", c}});
        }
        evento("pack.guardado", ms, {{"packId", pack.id}, {"componentes", lista}});
    }
    for (int k = 0; k < 25; ++k) {
        const std::string id = ids_.nuevo(ms);
        const std::string nombre = "Combo " + std::to_string(k + 1);
        // Goes in before its groups, and each group before its products, since the rows point back
        // to it. Prices climb by 100 from 1,000 to 3,400, and one combo in five is stored
        // inactive.
        promocion(id, nombre, std::int64_t{1000 + k * 100}, std::int64_t{k % 5 != 4 ? 1 : 0});
        Json grupos = Json::array();
        for (int g = 0; g < 2; ++g) {
            grupo(id, std::int64_t{g}, g == 0 ? "Bebidas" : "Snacks", std::int64_t{1});
            Json ids = Json::array();
            for (int m = 0; m < 4; ++m) {
                const auto& p = productos_[static_cast<std::size_t>((k * 37 + g * 11 + m * 101 + 3) % n)];
                en_grupo(id, std::int64_t{g}, p.id);
                ids.push_back(p.id);
            }
            grupos.push_back({{"nombre", g == 0 ? "Bebidas" : "Snacks"}, {"cantidad", 1}, {"productoIds", ids}});
        }
        evento("promocion.guardada", ms,
               {{"id", id}, {"nombre", nombre}, {"precio", 1000 + k * 100}, {"activa", k % 5 != 4},
                {"desde", nullptr}, {"hasta", nullptr}, {"grupos", grupos}});
    }

    // Popularity: the bread first, then a shuffled catalogue; a Zipf law over the ranks.
    for (int i = 1; i < n; ++i) {
        if (productos_[static_cast<std::size_t>(i)].activo) vendibles_.push_back(i);
    }
    std::shuffle(vendibles_.begin(), vendibles_.end(), rng_);
    // Put in front after the shuffle, so the bread has rank 0 whatever the seed.
    vendibles_.insert(vendibles_.begin(), 0);
    double suma = 0;
    for (std::size_t r = 0; r < vendibles_.size(); ++r) {
        // The weight of rank r is 1 / (r + 1), so the running sums begin 1, 1.5, 1.833. With the
        // default catalogue about 47,500 products are on sale, the sum is near 11.35 and the bread
        // gets close to 9 % of the picks.
        suma += 1.0 / static_cast<double>(r + 1);
        acumulada_.push_back(suma);
    }
    // 4.3 is the average number of lines in a sale under the weights in vender, which give 4.32;
    // if those change, this has to follow or the purchases stop matching the sales. By default it
    // makes about 1,296 lines a day.
    const double lineas_por_dia = static_cast<double>(o_.ventas) * 4.3 / o_.dias;
    for (std::size_t r = 0; r < vendibles_.size(); ++r) {
        Producto& p = productos_[static_cast<std::size_t>(vendibles_[r])];
        const double parte = 1.0 / static_cast<double>(r + 1) / suma;
        // Added, not assigned, because a product that is a component may already hold demand from
        // a pack of a better rank. A line is reckoned at 700 grams or 1.4 units.
        p.demanda += lineas_por_dia * parte * (p.kg ? 700.0 : 1.4);
        for (const auto& [c, cantidad] : p.receta) {
            // What a pack is expected to sell is passed on to its components, as they are the ones
            // comprar restocks.
            productos_[static_cast<std::size_t>(c)].demanda += lineas_por_dia * parte * static_cast<double>(cantidad);
        }
    }
}

void Historia::clientes_y_proveedores() {
    const std::int64_t ms = medianoche_local(inicio_dia_) + 7 * kHoraMs;
    Sql cliente(base_, "INSERT INTO clientes (id, nombre, rut, telefono, limite_credito, creado_en)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    const char* const nombres[] = {"María", "José", "Juana", "Luis", "Rosa", "Carlos", "Ana", "Jorge", "Elena", "Raúl"};
    const char* const apellidos[] = {"González", "Muñoz", "Rojas", "Díaz", "Pérez", "Soto", "Contreras", "Silva",
                                     "Martínez", "Sepúlveda", "Morales", "Rodríguez", "López", "Fuentes", "Hernández"};
    for (int k = 0; k < 150; ++k) {
        Cliente c;
        c.id = ids_.nuevo(ms);
        // The two indexes together run through the 10 by 15 pairs, so the 150 customers have
        // different names.
        c.nombre = std::string(nombres[k % 10]) + " " + apellidos[(k / 10) % 15];
        // One customer in three gets 0, which vender reads as no limit; the others may owe from
        // 30,000 to 150,000.
        c.limite = k % 3 == 0 ? 0 : 30000 + (k % 7) * 20000;
        cliente(c.id, c.nombre, k % 2 == 0 ? std::optional<std::string>(std::to_string(10000000 + k * 7919) + "-" +
                                                                        std::to_string(k % 10))
                                           : std::nullopt,
                std::optional<std::string>("+569" + std::to_string(50000000 + k * 313)), c.limite, instante(ms));
        clientes_.push_back(std::move(c));
    }

    Sql proveedor(base_, "INSERT INTO proveedores (id, nombre, rut, dias_pedido, dias_despacho, creado_en)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    const char* const dias[] = {"domingo", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado"};
    for (int s = 0; s < 20; ++s) {
        Proveedor p;
        p.id = ids_.nuevo(ms);
        p.nombre = s == 0 ? "Panificadora del Barrio" : "Distribuidora " + std::string(kMarcas[s]);
        p.entrega.assign(7, false);
        if (s == 0) {
            for (int d = 1; d <= 6; ++d) p.entrega[static_cast<std::size_t>(d)] = true;
            p.intervalo = 1;
        } else {
            // One weekday from Monday to Friday by the supplier's number, and a second one, two
            // places on and wrapping at Friday, for the even ones: supplier 2 comes on Wednesday
            // and Friday, supplier 4 on Friday and Tuesday.
            p.entrega[static_cast<std::size_t>(1 + s % 5)] = true;
            if (s % 2 == 0) p.entrega[static_cast<std::size_t>(1 + (s + 2) % 5)] = true;
            p.intervalo = s % 2 == 0 ? 4 : 7;
        }
        // The row stores the days as names joined by commas, such as "miercoles,viernes", and the
        // same text serves for ordering and for delivery. `dias` starts on Sunday to match the
        // indexes of `entrega`.
        std::string texto;
        for (int d = 0; d < 7; ++d) {
            if (!p.entrega[static_cast<std::size_t>(d)]) continue;
            if (!texto.empty()) texto += ',';
            texto += dias[d];
        }
        proveedor(p.id, p.nombre, std::to_string(76000000 + s * 104729) + "-" + std::to_string(s % 10), texto, texto,
                  instante(ms));
        proveedores_.push_back(std::move(p));
    }
    for (int i = 0; i < o_.productos; ++i) {
        const Producto& p = productos_[static_cast<std::size_t>(i)];
        // Needs the catalogue already built. Packs are left out because comprar buys their
        // components.
        if (p.receta.empty() && p.activo) proveedores_[static_cast<std::size_t>(p.proveedor)].productos.push_back(i);
    }
}

int Historia::elegir_producto() {
    const double u = azar() * acumulada_.back();
    // The first running sum above u gives the rank: with sums 1, 1.5 and 1.833, u = 1.2 picks rank
    // 1. A rank is hit in proportion to its own weight.
    const auto it = std::upper_bound(acumulada_.begin(), acumulada_.end(), u);
    // Floating-point rounding could let u equal the last sum, and the search would then end past
    // the vector; the minimum keeps it on the last rank.
    const auto r = std::min<std::size_t>(static_cast<std::size_t>(it - acumulada_.begin()), vendibles_.size() - 1);
    return vendibles_[r];
}

Turno& Historia::turno(std::int64_t ms, std::int64_t fondo) {
    // The shift opens the first time an operation needs one. From then on cerrar leaves the next
    // one open, so `fondo` counts only when a shift is really opened here. The reference returned
    // is good until cerrar empties the optional.
    if (!turno_abierto_) {
        Turno t;
        t.id = ids_.nuevo(ms);
        t.numero = ++numero_turno_;
        t.abierto_en = instante(ms);
        t.fondo = fondo;
        turno_(t.id, kTerminal, t.numero, t.abierto_en, t.fondo);
        turno_abierto_ = std::move(t);
    }
    return *turno_abierto_;
}

void Historia::movimiento_caja(std::int64_t ms, const std::string& tipo, std::int64_t monto, const std::string& motivo) {
    // Also called by purchases, supplier payments, customer payments and petty cash, so that each
    // of them moves the drawer of the open shift. Those operations then send their own event
    // besides the one sent here.
    Turno& t = turno(ms);
    const std::string id = ids_.nuevo(ms);
    caja_(id, t.id, kTerminal, tipo, monto, motivo, instante(ms), cajero_);
    (tipo == "entrada" ? t.entradas : t.salidas) += monto;
    evento("caja.movimiento", ms, {{"id", id}, {"turnoId", t.id}, {"tipo", tipo}, {"monto", monto}, {"motivo", motivo}});
}

// `linea_id` is a sale line, or a shrinkage line when mermar calls. The answer is empty when
// nothing at all is known: no layer touched and no reference cost. That is different from a cost
// of zero, and callers keep the difference in the rows.
std::optional<std::int64_t> Historia::consumir(const std::string& linea_id, int producto, std::int64_t cantidad) {
    Producto& p = productos_[static_cast<std::size_t>(producto)];
    std::int64_t resta = cantidad, costo = 0;
    bool tocada = false;
    while (resta > 0 && !p.capas.empty()) {
        Capa& capa = capas_[p.capas.front()];
        const std::int64_t toma = std::min(capa.restante, resta);
        // Part of a layer takes its share of the cost; the take that empties it carries off
        // whatever cost is left, so rounding never strands a peso. Three units costing 1,000, sold
        // one at a time, give three amounts that add up to exactly 1,000.
        const std::int64_t costo_toma =
            capa.restante > resta ? monto_proporcional(capa.costo, toma, capa.restante) : capa.costo;
        consumo_(linea_id, capa.id, toma, costo_toma);
        capa.restante -= toma;
        capa.costo -= costo_toma;
        capa.cambiada = true;
        // The layer leaves the product's queue but stays in `capas_`, where terminar finds it and
        // writes its zeros.
        if (capa.restante == 0) p.capas.pop_front();
        resta -= toma;
        costo += costo_toma;
        tocada = true;
    }
    if (resta <= 0) return costo;
    // What the layers did not cover is valued at the latest purchase cost, per unit or per kilo:
    // 250 grams at 1,990 a kilo are 497.5, rounded up to 498.
    if (p.costo_referencia) return costo + (p.kg ? (resta * *p.costo_referencia * 2 + 1000) / 2000
                                                 : resta * *p.costo_referencia);
    // With no reference cost for the rest, the answer is the cost of the part that the layers did
    // cover.
    if (tocada) return costo;
    return std::nullopt;
}

void Historia::agregar_capa(int producto, const std::string& origen, const std::string& documento, std::int64_t ms,
                            std::int64_t cantidad, std::int64_t costo) {
    if (cantidad <= 0) return;
    Capa c;
    c.id = ids_.nuevo(ms);
    c.restante = cantidad;
    c.costo = costo;
    capa_(c.id, productos_[static_cast<std::size_t>(producto)].id, origen, documento, instante(ms), cantidad, costo);
    // The index is taken before the layer is added, when the size is still the place it will have.
    // Layers queue in the order of the calls, and consumir uses them in that order.
    productos_[static_cast<std::size_t>(producto)].capas.push_back(capas_.size());
    capas_.push_back(std::move(c));
}

void Historia::vender(std::int64_t ms) {
    static const int kPesos[] = {18, 16, 14, 12, 10, 8, 6, 5, 4, 3, 2, 2};
    int total_pesos = 0;
    for (int w : kPesos) total_pesos += w;
    int cuantas = 1;
    // Picks 1 to 12 lines by weight. The weights add up to 100: a draw of 18 stops at one line, 19
    // passes the first weight, leaves 1 and stops at two, and 100 reaches twelve. As r never
    // exceeds the total, the index stays inside the list.
    for (int r = static_cast<int>(entre(1, total_pesos)); r > kPesos[cuantas - 1]; ++cuantas) r -= kPesos[cuantas - 1];

    // Filled in with the program's own structure so that venta_a_json can make the event's body
    // from it; the table rows below are written from the same values.
    Venta v;
    v.id = ids_.nuevo(ms);
    v.terminal = kTerminal;
    v.creadaEn = instante(ms);
    v.pais = "CL";
    std::vector<int> elegidos;
    // Repeats are drawn again, so a product has one line at most in a sale. The loop ends because
    // the smallest catalogue allowed has far more products than the twelve lines it can ask for.
    while (static_cast<int>(elegidos.size()) < cuantas) {
        const int p = elegir_producto();
        if (std::find(elegidos.begin(), elegidos.end(), p) == elegidos.end()) elegidos.push_back(p);
    }
    std::int64_t total = 0;
    for (const int i : elegidos) {
        const Producto& p = productos_[static_cast<std::size_t>(i)];
        Linea l;
        l.id = ids_.nuevo(ms);
        l.productoId = p.id;
        l.codigo = p.codigo;
        l.nombre = p.nombre;
        l.precioUnitario = p.precio;
        l.lote = kLote;
        l.ubicacion = kUbicacion;
        l.unidad = p.kg ? "kg" : "u";
        const double u = azar();
        // Grams for goods by the kilo, one for packs; for the rest 70 % take one unit, 20 % two
        // and 10 % from three to six.
        l.cantidad = p.kg ? entre(150, 2500) : (!p.receta.empty() || u < 0.7 ? 1 : u < 0.9 ? 2 : entre(3, 6));
        std::int64_t bruto = p.precio * l.cantidad;
        // From price times grams to pesos: 350 grams at 2,490 a kilo are 871.5, rounded up to 872.
        if (p.kg) bruto = (bruto * 2 + 1000) / 2000;
        if (azar() < 0.02) l.descuento = bruto / 10;
        l.subtotal = bruto - l.descuento;
        total += l.subtotal;
        v.lineas.push_back(std::move(l));
    }
    const std::int64_t neto = neto_de(total);
    // The tax is what is left after the net, not a rounding of its own, so the two add up to the
    // total exactly.
    v.totales = Totales{total, neto, total - neto, 1900};

    // Credit only for a customer with room under the limit.
    std::optional<int> cliente;
    const double m = azar();
    std::string medio = m < 0.55 ? "efectivo" : m < 0.85 ? "debito" : m < 0.92 ? "credito" : m < 0.97 ? "transferencia"
                                                                                                  : "fiado";
    if (medio == "fiado") {
        const int c = static_cast<int>(entre(0, static_cast<std::int64_t>(clientes_.size()) - 1));
        Cliente& k = clientes_[static_cast<std::size_t>(c)];
        // The balance plus this sale may reach the limit but not pass it. When it would, the sale
        // goes ahead in cash, and the rounding below, the shift's totals and a later return treat
        // it as a cash sale.
        if (k.limite == 0 || k.saldo + total <= k.limite) {
            cliente = c;
            v.clienteId = k.id;
        } else {
            medio = "efectivo";
        }
    }
    Pago pago;
    pago.id = ids_.nuevo(ms);
    pago.medio = medio;
    pago.totalDocumento = total;
    pago.ajusteRedondeo = medio == "efectivo" ? ajuste_efectivo(total) : 0;
    pago.totalCobrado = total + pago.ajusteRedondeo;
    // Six in ten cash customers hand over the next full thousand: 4,990 is paid with 5,000 and
    // gets 10 back, while 5,000 is paid exactly. Everyone else pays the exact amount.
    pago.montoRecibido = medio == "efectivo" && azar() < 0.6 ? (pago.totalCobrado + 999) / 1000 * 1000 : pago.totalCobrado;
    pago.vuelto = pago.montoRecibido - pago.totalCobrado;
    v.pagos.push_back(pago);

    Turno& t = turno(ms);
    const std::int64_t numero = ++numero_;
    const std::string folio = folio_de(numero);
    // Written ahead of the lines, movements and payment that carry its id, and after turno has
    // made sure that the shift it names exists.
    venta_(v.id, kTerminal, numero, v.creadaEn, total, neto, total - neto, t.id, "venta", nullptr, cajero_, v.clienteId);

    VentaGuardada guardada{v.id, folio, medio, pago.totalCobrado, cliente, {}};
    for (std::size_t k = 0; k < v.lineas.size(); ++k) {
        const Linea& l = v.lineas[k];
        Producto& p = productos_[static_cast<std::size_t>(elegidos[k])];
        // What really leaves the shelf: the product itself, or a pack's components times the packs
        // sold. Two packs that take one and two units give 2 and 4.
        std::vector<std::pair<int, std::int64_t>> items;
        if (p.receta.empty()) {
            items.emplace_back(elegidos[k], l.cantidad);
        } else {
            for (const auto& [c, cantidad] : p.receta) items.emplace_back(c, cantidad * l.cantidad);
        }
        std::vector<std::optional<std::int64_t>> costos;
        // Starts at a known zero and is emptied for good by the first item without a cost: a
        // pack's cost is the sum of its components' or unknown, never a partial sum.
        std::optional<std::int64_t> costo_linea = 0;
        for (const auto& [i, cantidad] : items) {
            costos.push_back(consumir(l.id, i, cantidad));
            if (!costos.back()) costo_linea.reset();
            else if (costo_linea) *costo_linea += *costos.back();
        }
        // The line goes in before the component rows that carry its id; `costos` holds their costs
        // until then.
        linea_(l.id, v.id, l.productoId, l.codigo, l.nombre, l.precioUnitario, l.cantidad, l.subtotal, costo_linea,
               l.descuento, l.unidad, nullptr);
        for (std::size_t j = 0; j < items.size(); ++j) {
            Producto& item = productos_[static_cast<std::size_t>(items[j].first)];
            movimiento_(ids_.nuevo(ms), item.id, -items[j].second, "venta", v.id, v.creadaEn);
            item.stock -= items[j].second;
            if (!p.receta.empty()) componente_(l.id, item.id, items[j].second, costos[j]);
        }
        if (p.receta.empty()) guardada.lineas.push_back({l.id, elegidos[k], l.precioUnitario, l.cantidad, l.subtotal, costo_linea});
        ++lineas_;
    }
    pago_(pago.id, v.id, medio, pago.totalDocumento, pago.ajusteRedondeo, pago.totalCobrado, pago.montoRecibido,
          pago.vuelto);
    if (cliente) {
        Cliente& k = clientes_[static_cast<std::size_t>(*cliente)];
        // The ledger takes the amount charged, and `saldo` is kept in step, so the next sale to
        // this customer sees the debt. Sales on credit are not rounded to 10 pesos.
        cuenta_(ids_.nuevo(ms), k.id, "cargo", pago.totalCobrado, v.id, "Venta " + folio, v.creadaEn, cajero_);
        k.saldo += pago.totalCobrado;
    }
    Json cuerpo = venta_a_json(v);
    cuerpo["folio"] = folio;
    evento("venta.registrada", ms, cuerpo);

    ++t.ventas;
    // Every means of payment is added up for the closing report; `efectivo` is kept apart because
    // it alone enters the count of the drawer.
    t.por_medio[medio] += pago.totalCobrado;
    if (medio == "efectivo") t.efectivo += pago.totalCobrado;
    ++ventas_hechas_;

    // One sale in a hundred comes back: most the same day, the rest within a week.
    if (!guardada.lineas.empty() && azar() < 0.01) {
        const std::int64_t cuando = ms + (azar() < 0.6 ? entre(10, 240) * 60000 : entre(1, 7) * kDiaMs);
        if (cuando < fin_ms_) {
            // The index is the size before the sale is added, so this line has to stay ahead of
            // the next. A return that would fall after the end of the history is not planned, and
            // the sale is not kept.
            futuras_.push_back({cuando, Suceso::devolucion, guardadas_.size()});
            guardadas_.push_back(std::move(guardada));
        }
    }
}

void Historia::devolver(std::int64_t ms, std::size_t cual) {
    const VentaGuardada& venta = guardadas_[cual];
    // The first line, whole or in part, sometimes the second one too.
    const std::size_t cuantas = venta.lineas.size() > 1 && azar() < 0.3 ? 2 : 1;
    const std::string id = ids_.nuevo(ms);
    const std::string cuando = instante(ms);
    struct Vuelta {
        const LineaVendida* origen;
        std::int64_t cantidad, subtotal;
        std::optional<std::int64_t> costo;
    };
    std::vector<Vuelta> vueltas;
    std::int64_t total = 0;
    for (std::size_t k = 0; k < cuantas; ++k) {
        const LineaVendida& l = venta.lineas[k];
        const bool kg = productos_[static_cast<std::size_t>(l.producto)].kg;
        // Goods by the kilo and single units come back whole; of several units, anything from one
        // to all of them.
        const std::int64_t cantidad = kg || l.cantidad == 1 ? l.cantidad : entre(1, l.cantidad);
        const bool completa = cantidad == l.cantidad;
        // A whole line gives back the very amounts sold, with no rounding. A part gets its share:
        // two units of three from a line of 2,970 return 1,980.
        const std::int64_t subtotal = completa ? l.subtotal : monto_proporcional(l.subtotal, cantidad, l.cantidad);
        std::optional<std::int64_t> costo;
        // The cap keeps a rounded share from giving back more cost than the line took.
        if (l.costo) costo = completa ? *l.costo : std::min(monto_proporcional(*l.costo, cantidad, l.cantidad), *l.costo);
        vueltas.push_back({&l, cantidad, subtotal, costo});
        total += subtotal;
    }
    const std::int64_t ajuste = venta.medio == "efectivo" ? ajuste_efectivo(total) : 0;
    const std::int64_t cobrado = total + ajuste;
    // Rounding can bring a tiny refund to nothing, as with 5 pesos, or push one above what was
    // charged; either way there is no return. The test comes before any row is written and before
    // `numero_` advances, so giving up leaves no gap in the folios.
    if (cobrado < 1 || cobrado > venta.cobrado) return;

    Turno& t = turno(ms);
    const std::int64_t numero = ++numero_;
    const std::int64_t neto = neto_de(total);
    // The totals, subtotals, costs and payment of a return are stored negative and its quantities
    // positive, while the event sends positive amounts. The row belongs to the shift open now, not
    // to the one that made the sale.
    venta_(id, kTerminal, numero, cuando, -total, -neto, -(total - neto), t.id, "devolucion", venta.id, cajero_,
           nullptr);
    Json lineas = Json::array();
    for (const Vuelta& v : vueltas) {
        const Producto& p = productos_[static_cast<std::size_t>(v.origen->producto)];
        const std::string linea_id = ids_.nuevo(ms);
        // As the sold line had it: its code, name, price, place and unit.
        linea_(linea_id, id, p.id, p.codigo, p.nombre, v.origen->precio, v.cantidad, -v.subtotal,
               v.costo ? std::optional<std::int64_t>(-*v.costo) : std::nullopt, std::int64_t{0}, p.kg ? "kg" : "u",
               v.origen->id);
        // The goods come back as a new layer at the end of the queue, at the cost they left with:
        // they are sold again after the layers already waiting, and those keep their own costs.
        if (v.costo) agregar_capa(v.origen->producto, "devolucion", id, ms, v.cantidad, *v.costo);
        movimiento_(ids_.nuevo(ms), p.id, v.cantidad, "devolucion", id, cuando);
        productos_[static_cast<std::size_t>(v.origen->producto)].stock += v.cantidad;
        lineas.push_back({{"lineaOrigenId", v.origen->id}, {"cantidad", v.cantidad}, {"subtotal", v.subtotal}});
    }
    pago_(ids_.nuevo(ms), id, venta.medio, -total, -ajuste, -cobrado, -cobrado, std::int64_t{0});
    if (venta.medio == "fiado" && venta.cliente) {
        Cliente& k = clientes_[static_cast<std::size_t>(*venta.cliente)];
        cuenta_(ids_.nuevo(ms), k.id, "abono", cobrado, id, "Devolución", cuando, cajero_);
        // Lowers the debt without touching the drawer. A customer who paid in the meantime can end
        // below zero, and abonar passes over such balances.
        k.saldo -= cobrado;
    }
    const std::string folio = folio_de(numero);
    evento("devolucion.registrada", ms,
           {{"id", id}, {"folio", folio}, {"ventaOrigenId", venta.id}, {"folioOrigen", venta.folio},
            {"totales", {{"total", total}, {"neto", neto}, {"iva", total - neto}, {"tasaIvaPb", 1900}}},
            {"lineas", lineas},
            {"pagos", Json::array({{{"medio", venta.medio}, {"totalDocumento", total}, {"ajusteRedondeo", ajuste},
                                    {"totalCobrado", cobrado}}})}});
    // Taken from the current shift, so a means of payment can close the day negative when a shift
    // refunds more than it sells. `ventas` does not go down: it counts sales made.
    t.por_medio[venta.medio] -= cobrado;
    if (venta.medio == "efectivo") t.efectivo -= cobrado;
    ++devoluciones_;
}

void Historia::comprar(std::int64_t ms, std::int64_t d, int proveedor) {
    const Proveedor& s = proveedores_[static_cast<std::size_t>(proveedor)];
    Compra c;
    std::vector<int> cuales;
    for (const int i : s.productos) {
        const Producto& p = productos_[static_cast<std::size_t>(i)];
        // An order is due when the stock would not last until the next delivery plus two days, and
        // fills up to four days more. At 3 units a day from a weekly supplier that is below 27, up
        // to 39: with 20 left, 19 are bought. The floors keep slow goods from ordering nothing.
        const double minimo = std::max(p.demanda * (s.intervalo + 2), p.kg ? 1000.0 : 1.0);
        if (static_cast<double>(p.stock) >= minimo) continue;
        const double meta = std::max(p.demanda * (s.intervalo + 6), p.kg ? 5000.0 : 6.0);
        LineaCompra l;
        l.productoId = p.id;
        l.cantidad = static_cast<std::int64_t>(std::ceil(meta)) - p.stock;
        l.lote = kLote;
        l.ubicacion = kUbicacion;
        c.lineas.push_back(std::move(l));
        cuales.push_back(i);
        // A document has at most 60 lines. Products further down the list are looked at again at
        // the next delivery, when those bought now no longer need it.
        if (c.lineas.size() == 60) break;
    }
    if (c.lineas.empty()) return;

    const double u = azar();
    c.tipoDocumento = u < 0.8 ? "factura" : u < 0.95 ? "boleta" : "guia";
    // Invoices and delivery notes carry net costs, with the tax apart, while a receipt's costs
    // include it. That decides both the unit cost and the way the totals are built below.
    const bool credito_fiscal = c.tipoDocumento != "boleta";
    c.id = ids_.nuevo(ms);
    c.terminal = kTerminal;
    c.proveedorId = s.id;
    c.folioDocumento = std::to_string(++folio_compra_ + 10000);
    c.fechaDocumento = fecha(d);
    // The bakery is paid in cash without a draw; of the other purchases, 40 % are.
    c.pago = proveedor == 0 || azar() < 0.4 ? "caja" : "credito";
    if (c.pago == "credito") c.venceEn = fecha(d + 30);
    c.creadaEn = instante(ms);
    std::int64_t suma = 0;
    std::vector<std::int64_t> costos;
    for (std::size_t k = 0; k < c.lineas.size(); ++k) {
        LineaCompra& l = c.lineas[k];
        const Producto& p = productos_[static_cast<std::size_t>(cuales[k])];
        l.id = ids_.nuevo(ms);
        // 52 % of the price net, or 62 % with tax, which is about the same since 62 / 1.19 is
        // 52.1: a product at 1,000 costs 520 or 620. At least one peso, so a purchase is never
        // free.
        l.costoUnitario = std::max<std::int64_t>(1, p.precio * (credito_fiscal ? 52 : 62) / 100);
        const std::int64_t costo = p.kg ? (l.cantidad * l.costoUnitario * 2 + 1000) / 2000 : l.cantidad * l.costoUnitario;
        costos.push_back(costo);
        suma += costo;
    }
    // Net costs have tax added: 10,000 makes 1,900 of tax and 11,900 in all. Costs that include
    // tax are split instead: 11,900 gives back 10,000 and 1,900.
    if (credito_fiscal) {
        c.totales.neto = suma;
        c.totales.iva = (suma * 19 + 50) / 100;
        c.totales.total = c.totales.neto + c.totales.iva;
    } else {
        c.totales.total = suma;
        c.totales.neto = neto_de(suma);
        c.totales.iva = suma - c.totales.neto;
    }
    compra_(c.id, kTerminal, s.id, c.tipoDocumento, c.folioDocumento, c.fechaDocumento, c.totales.neto, c.totales.iva,
            c.totales.total, c.pago, c.venceEn, c.creadaEn, admin_);
    for (std::size_t k = 0; k < c.lineas.size(); ++k) {
        const LineaCompra& l = c.lineas[k];
        Producto& p = productos_[static_cast<std::size_t>(cuales[k])];
        compra_linea_(l.id, c.id, p.id, l.cantidad, costos[k]);
        movimiento_(ids_.nuevo(ms), p.id, l.cantidad, "compra", c.id, c.creadaEn);
        // Each purchase line becomes one cost layer, made before the day's sales are run, so they
        // can draw on it.
        agregar_capa(cuales[k], "compra", c.id, ms, l.cantidad, costos[k]);
        p.stock += l.cantidad;
        p.costo_referencia = l.costoUnitario;
    }
    if (c.pago == "caja") {
        movimiento_caja(ms, "salida", c.totales.total,
                        "Compra a " + s.nombre + " (" + c.tipoDocumento + " " + *c.folioDocumento + ")");
    } else {
        deudas_.push_back({c.id, s.nombre, c.tipoDocumento + " " + *c.folioDocumento, c.totales.total, d + 30});
        // Due at 10:00 local thirty days on. dia picks it up when that day comes; a debt due after
        // the last day stays unpaid, so the file ends with accounts payable.
        futuras_.push_back({medianoche_local(d + 30) + 10 * kHoraMs, Suceso::pago_proveedor, deudas_.size() - 1});
    }
    evento("compra.registrada", ms, registros::a_json(c));
    ++compras_;
}

void Historia::pagar_deuda(std::int64_t ms, std::size_t cual) {
    const Deuda& deuda = deudas_[cual];
    PagoProveedor pago;
    pago.id = ids_.nuevo(ms);
    pago.compraId = deuda.compra_id;
    pago.monto = deuda.total;
    // Debts are settled whole, in a single payment. A transfer leaves the shift alone; the one in
    // five paid from the till also needs the cash movement below, or the closing count would not
    // agree.
    pago.origen = azar() < 0.8 ? "transferencia" : "caja";
    pago_proveedor_(pago.id, pago.compraId, pago.monto, pago.origen, instante(ms), admin_);
    if (pago.origen == "caja") movimiento_caja(ms, "salida", pago.monto, "Pago a " + deuda.proveedor + " (" + deuda.folio + ")");
    evento("pago_proveedor.registrado", ms, registros::a_json(pago));
}

void Historia::mermar(std::int64_t ms) {
    static const char* const motivos[] = {"vencido", "danado", "robo", "consumo_interno", "otro"};
    Merma m;
    m.id = ids_.nuevo(ms);
    m.terminal = kTerminal;
    m.motivo = motivos[entre(0, 4)];
    m.creadaEn = instante(ms);
    merma_(m.id, kTerminal, m.motivo, m.creadaEn, supervisor_);
    std::int64_t costo_total = 0;
    const std::int64_t cuantas = entre(1, 3);
    for (std::int64_t k = 0; k < cuantas; ++k) {
        int i = elegir_producto();
        // A pack has no stock to lose, so its first component is written off in its place.
        if (!productos_[static_cast<std::size_t>(i)].receta.empty()) i = productos_[static_cast<std::size_t>(i)].receta[0].first;
        Producto& p = productos_[static_cast<std::size_t>(i)];
        // The braces evaluate from left to right, so the id is drawn before the quantity; that
        // order is part of what a seed reproduces.
        LineaMerma l{ids_.nuevo(ms), p.id, p.kg ? entre(100, 1500) : entre(1, 3), kLote, kUbicacion};
        const auto costo = consumir(l.id, i, l.cantidad);
        merma_linea_(l.id, m.id, p.id, l.cantidad, costo);
        movimiento_(ids_.nuevo(ms), p.id, -l.cantidad, "merma", m.id, m.creadaEn);
        p.stock -= l.cantidad;
        // An unknown cost stays unknown in the line's row and counts as zero in the event's total.
        costo_total += costo.value_or(0);
        m.lineas.push_back(std::move(l));
    }
    Json cuerpo = registros::a_json(m);
    cuerpo["costo"] = costo_total;
    evento("merma.registrada", ms, cuerpo);
    ++mermas_;
}

void Historia::abonar(std::int64_t ms) {
    std::vector<std::size_t> deudores;
    for (std::size_t k = 0; k < clientes_.size(); ++k) {
        if (clientes_[k].saldo > 0) deudores.push_back(k);
    }
    if (deudores.empty()) return;
    Cliente& c = clientes_[deudores[static_cast<std::size_t>(entre(0, static_cast<std::int64_t>(deudores.size()) - 1))]];
    // Half of the payments clear the debt. The others pay half of it cut down to tens: 12,345
    // gives 6,172 and then 6,170. A debt under 20 would come to zero, so at least one peso is
    // paid.
    const std::int64_t monto = azar() < 0.5 ? c.saldo : std::max<std::int64_t>(1, c.saldo / 2 / 10 * 10);
    cuenta_(ids_.nuevo(ms), c.id, "abono", monto, nullptr, "Pago del cliente", instante(ms), cajero_);
    c.saldo -= monto;
    movimiento_caja(ms, "entrada", monto, "Abono de " + c.nombre);
    evento("cuenta_corriente.movimiento", ms, {{"clienteId", c.id}, {"tipo", "abono"}, {"monto", monto}});
}

void Historia::caja_chica(std::int64_t ms) {
    OperacionCajaChica op;
    op.id = ids_.nuevo(ms);
    const std::string cuando = instante(ms);
    // The fund starts empty, so the first call fills it. An expense is at most 15,000 and needs
    // 20,000 or more in the fund, so the balance does not fall below 5,000 once it has been
    // filled.
    if (saldo_caja_chica_ < 20000) {
        op.accion = "reponer_desde_caja";
        op.monto = 50000;
        op.motivo = "Fondo de la semana";
        // A refill is written twice, as cash leaving the shift and as income of the fund, so that
        // both balances hold.
        movimiento_caja(ms, "salida", op.monto, "Reposición de caja chica: " + op.motivo);
        caja_chica_(ids_.nuevo(ms), "ingreso", op.monto, "reposicion", op.motivo, nullptr, cuando, admin_);
        saldo_caja_chica_ += op.monto;
    } else {
        static const char* const categorias[] = {"servicios", "transporte", "otros"};
        op.accion = "gasto";
        op.categoria = categorias[entre(0, 2)];
        op.monto = entre(5, 150) * 100;
        op.motivo = *op.categoria == "transporte" ? "Flete de mercadería" : "Gastos del local";
        caja_chica_(ids_.nuevo(ms), "egreso", op.monto, *op.categoria, op.motivo, nullptr, cuando, admin_);
        saldo_caja_chica_ -= op.monto;
    }
    evento("caja_chica.movimiento", ms, registros::a_json(op));
}

void Historia::cambiar_precios(std::int64_t ms) {
    for (int k = 0; k < o_.productos / 100; ++k) {
        const int i = static_cast<int>(entre(0, o_.productos - 1));
        Producto& p = productos_[static_cast<std::size_t>(i)];
        const std::int64_t anterior = p.precio;
        // Five per cent more, cut down to tens: 290 becomes 304 and then 300. The price in memory
        // and the one in the table change together, since vender charges the one in memory; lines
        // already sold keep theirs.
        p.precio = p.precio * 105 / 100 / 10 * 10;
        precio_(p.id, p.precio);
        evento("producto.modificado", ms,
               {{"id", p.id}, {"codigo", p.codigo}, {"codigoBarras", p.barras ? Json(*p.barras) : Json(nullptr)},
                {"nombre", p.nombre}, {"precioUnitario", p.precio}, {"precioAnterior", anterior}, {"activo", p.activo},
                {"categoriaId", p.categoria}, {"unidad", p.kg ? "kg" : "u"}});
    }
}

// The shift closes against a count of the drawer and the next one opens with the float.
void Historia::cerrar(std::int64_t ms) {
    Turno& t = turno(ms);
    // What the drawer should hold. It can be negative when purchases paid from the till exceed the
    // takings.
    const std::int64_t esperado = t.fondo + t.efectivo + t.entradas - t.salidas;
    // Counted in tens because the smallest coin below is 10, and never under zero, as a drawer
    // cannot be. The gap to the expected amount goes into the count as its difference. One close
    // in twenty is also off by up to 500 either way.
    std::int64_t contado = std::max<std::int64_t>(0, esperado / 10 * 10);
    if (azar() < 0.05) contado = std::max<std::int64_t>(0, contado + entre(-50, 50) * 10);
    // The float is in whole thousands, 50,000 at most: 63,450 counted leaves 50,000 and 23,450
    // leaves 23,000.
    const std::int64_t fondo = std::min<std::int64_t>(contado / 1000 * 1000, 50000);
    const std::string cuando = instante(ms);
    const std::string arqueo = ids_.nuevo(ms);
    arqueo_(arqueo, t.id, esperado, contado, contado - esperado, fondo, cuando, cajero_);
    Json conteo = Json::array();
    std::int64_t resto = contado;
    // From the largest value down, each takes as many as fit. As the count is a multiple of 10,
    // nothing is left at the end: 37,660 is one of each value except 1,000.
    for (const std::int64_t valor : {20000, 10000, 5000, 2000, 1000, 500, 100, 50, 10}) {
        const std::int64_t cantidad = resto / valor;
        resto -= cantidad * valor;
        if (cantidad == 0) continue;
        arqueo_detalle_(arqueo, valor, cantidad);
        conteo.push_back({{"valor", valor}, {"cantidad", cantidad}});
    }
    cerrar_turno_(t.id, cuando);
    Json por_medio = Json::array();
    for (const auto& [medio, total] : t.por_medio) por_medio.push_back({{"medio", medio}, {"total", total}});
    const Json cuerpo = {{"abiertoEn", t.abierto_en}, {"cerradoEn", cuando},       {"conteo", conteo},
                         {"diferencia", contado - esperado}, {"efectivoContado", contado}, {"efectivoEsperado", esperado},
                         {"entradas", t.entradas}, {"fondoInicial", t.fondo},     {"fondoSiguiente", fondo},
                         {"numero", t.numero},     {"porMedio", por_medio},       {"salidas", t.salidas},
                         {"turnoId", t.id},        {"ventas", t.ventas}};
    // `t` refers to what this destroys, so the event's body is built above. The next shift opens
    // at the same instant, so there is no moment without one.
    turno_abierto_.reset();
    turno(ms, fondo);
    evento("turno.cerrado", ms, cuerpo);
}

void Historia::dia(std::int64_t d) {
    const std::int64_t medianoche = medianoche_local(d);
    // 0 is Sunday: day 0 gives 11 % 7 = 4, a Thursday. Adding 11 and not 4 keeps the sum positive
    // for days before 1970, whose remainder can be as low as -6.
    const int semana = static_cast<int>(((d % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    std::vector<Agenda> agenda;

    // The day's sales: busier at the weekend, spread over opening hours.
    const std::int64_t dia_n = d - inicio_dia_;
    // The sales still to make are shared among the days left by their weekday's weight, so
    // that the last day gets a day's worth, not what chance left over.
    auto de_semana = [](std::int64_t dia) {
        const int s = static_cast<int>(((dia % 7) + 11) % 7);
        // Two days at 1.25 and five at 0.9 add up to 7, so an average week keeps the daily mean.
        return s == 0 || s == 6 ? 1.25 : 0.9;
    };
    double resto = 0;
    for (std::int64_t k = d; k < inicio_dia_ + o_.dias; ++k) resto += de_semana(k);
    const std::int64_t faltan = o_.ventas - ventas_hechas_;
    const std::int64_t dias_faltan = o_.dias - dia_n;
    const double peso = de_semana(d) * (0.85 + 0.3 * azar());
    // Today's part of what is still to be sold, by its weight over the weights of the days left.
    // With 1,000 sales to make on two ordinary weekdays and a random factor of 1, it is 1000 * 0.9
    // / 1.8 = 500. Being worked out afresh daily, it corrects earlier highs and lows.
    std::int64_t hoy = std::llround(static_cast<double>(faltan) * peso / resto);
    // The last day takes what is left, so the number of sales asked for is met exactly.
    if (dias_faltan == 1) hoy = faltan;
    hoy = std::clamp<std::int64_t>(hoy, 0, faltan);
    for (std::int64_t k = 0; k < hoy; ++k) {
        // From 8:30 to just before 21:30 local, ahead of the close at 22:00.
        agenda.push_back({medianoche + 8 * kHoraMs + 30 * 60000 + entre(0, 13 * kHoraMs - 1), Suceso::venta});
    }
    if (azar() < 0.5) agenda.push_back({medianoche + 15 * kHoraMs + entre(0, kHoraMs), Suceso::movimiento_caja});
    if (azar() < 0.35) agenda.push_back({medianoche + 12 * kHoraMs + entre(0, 6 * kHoraMs), Suceso::abono});
    if (dia_n % 3 == 1) agenda.push_back({medianoche + 11 * kHoraMs, Suceso::merma});
    if (semana == 1 || semana == 4) agenda.push_back({medianoche + 10 * kHoraMs + 30 * 60000, Suceso::caja_chica});
    for (auto it = futuras_.begin(); it != futuras_.end();) {
        // The test has no lower bound, so entries already due are taken as well. What vender and
        // comprar plan while the agenda runs is seen from the next day's call on, because this
        // scan is over by then.
        if (it->ms < medianoche + kDiaMs) {
            agenda.push_back(*it);
            it = futuras_.erase(it);
        } else {
            ++it;
        }
    }
    // The order looks at the instant alone; stability keeps events of the same millisecond in the
    // order they were added, so a seed gives the same day again.
    std::stable_sort(agenda.begin(), agenda.end());
    // A file without history holds the catalogue only.
    if (o_.ventas == 0) return;

    // One transaction for the day spares a commit per statement. With the journal off SQLite
    // cannot roll it back: if something throws before the COMMIT, the file is of no use and is
    // thrown away.
    exigir(base_.ejecutar_lote("BEGIN"), "BEGIN");
    // On days 15, 45, 75 and so on of the history, before the deliveries, because comprar derives
    // its costs from the price.
    if (dia_n % 30 == 15) cambiar_precios(medianoche + 7 * kHoraMs + 30 * 60000);
    // Deliveries first thing in the morning.
    for (std::size_t s = 0; s < proveedores_.size(); ++s) {
        if (proveedores_[s].entrega[static_cast<std::size_t>(semana)]) {
            // Suppliers come a minute apart from 9:00, but all of them are handled before the
            // agenda, so the whole day's sales find the goods in stock.
            comprar(medianoche + 9 * kHoraMs + static_cast<std::int64_t>(s) * 60000, d, static_cast<int>(s));
        }
    }
    for (const Agenda& a : agenda) {
        switch (a.que) {
            case Suceso::venta: vender(a.ms); break;
            case Suceso::devolucion: devolver(a.ms, a.dato); break;
            case Suceso::movimiento_caja:
                if (azar() < 0.7) {
                    // Cash goes to the safe only when this shift's cash sales are above 120,000,
                    // so taking out 100,000 leaves something to give change with.
                    if (turno(a.ms).efectivo > 120000) movimiento_caja(a.ms, "salida", 100000, "Retiro a caja fuerte");
                } else {
                    movimiento_caja(a.ms, "entrada", 20000, "Sencillo para vuelto");
                }
                break;
            case Suceso::abono: abonar(a.ms); break;
            case Suceso::merma: mermar(a.ms); break;
            case Suceso::pago_proveedor: pagar_deuda(a.ms, a.dato); break;
            case Suceso::caja_chica: caja_chica(a.ms); break;
        }
    }
    // The last day's shift is still open.
    if (dias_faltan > 1) cerrar(medianoche + 22 * kHoraMs);
    exigir(base_.ejecutar_lote("COMMIT"), "COMMIT");
}

// Consumption and purchase costs were kept in memory to spare an update per sale. Without this
// step the layers would still show the quantities they were created with, and the products no
// reference cost.
void Historia::terminar() {
    exigir(base_.ejecutar_lote("BEGIN"), "BEGIN");
    Sql capa(base_, "UPDATE capas_costo SET cantidad_restante = ?2, costo_restante = ?3 WHERE id = ?1");
    for (const Capa& c : capas_) {
        if (c.cambiada) capa(c.id, c.restante, c.costo);
    }
    Sql costo(base_, "UPDATE productos SET costo_referencia = ?2 WHERE id = ?1");
    for (const Producto& p : productos_) {
        if (p.costo_referencia) costo(p.id, *p.costo_referencia);
    }
    exigir(base_.ejecutar_lote("COMMIT"), "COMMIT");
}

void Historia::generar() {
    const auto ahora = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // The day is counted in UTC. The last day runs to its local closing time whatever the hour
    // now, so some of its instants can lie ahead of the clock.
    const std::int64_t hoy = ahora / kDiaMs;
    inicio_dia_ = hoy - o_.dias + 1;
    // Set before the first event is written, because evento compares against it.
    fin_ms_ = medianoche_local(hoy) + 22 * kHoraMs;

    exigir(base_.ejecutar_lote("BEGIN"), "BEGIN");
    // The order matters: the catalogue creates the products that the suppliers' lists then share
    // out, and the daily operations need users, products, customers and suppliers in place.
    usuarios();
    catalogo();
    clientes_y_proveedores();
    exigir(base_.ejecutar_lote("COMMIT"), "COMMIT");
    for (std::int64_t d = inicio_dia_; d <= hoy; ++d) dia(d);
    terminar();
}

std::string Historia::resumen(double segundos) const {
    char texto[256];
    // The casts match %lld on platforms where std::int64_t is a long and not a long long.
    std::snprintf(texto, sizeof texto,
                  "%lld ventas (%lld líneas), %lld devoluciones, %lld compras, %lld mermas, %lld eventos, %d días, %.1f s\n",
                  static_cast<long long>(ventas_hechas_), static_cast<long long>(lineas_),
                  static_cast<long long>(devoluciones_), static_cast<long long>(compras_),
                  static_cast<long long>(mermas_), static_cast<long long>(eventos_), o_.dias, segundos);
    return texto;
}

// The file read back through the commands, against what was written.
void Historia::verificar(bench::Caja& caja) {
    auto comprobar = [](bool bien, const std::string& que) {
        if (!bien) throw std::runtime_error("lectura: " + que);
    };
    const Producto& pan = productos_[0];
    const Json codigo = caja.exigir("buscar_por_codigo", {{"codigo", pan.codigo}});
    comprobar(codigo.size() == 1 && codigo[0]["id"] == pan.id && codigo[0]["stock"] == pan.stock,
              "buscar_por_codigo del pan: " + codigo.dump());
    for (int i : {1, 2, 50, 51, 777}) {
        if (i >= o_.productos) continue;
        const Producto& p = productos_[static_cast<std::size_t>(i)];
        std::int64_t stock = p.stock;
        for (std::size_t k = 0; k < p.receta.size(); ++k) {
            const auto& [c, cantidad] = p.receta[k];
            const std::int64_t s = productos_[static_cast<std::size_t>(c)].stock / cantidad;
            // A pack's stock is how many whole packs its components allow: with 10 units of the
            // first and 7 of the second, of which it takes two, the answer is min(10, 3) = 3.
            stock = k == 0 ? s : std::min(stock, s);
        }
        const Json r = caja.exigir("buscar_por_codigo", {{"codigo", p.codigo}});
        // Products off sale are looked up too, but their answer is not checked.
        comprobar(!p.activo || (r.size() == 1 && r[0]["stock"] == stock), "stock de " + p.codigo + ": " + r.dump());
    }
    const Json recientes = caja.exigir("ventas_recientes", {{"limite", 15}});
    // Compared with `numero_`, not with the count of sales, since returns are in the same list and
    // the last folio may be one of theirs.
    comprobar(static_cast<std::int64_t>(recientes.size()) == std::min<std::int64_t>(15, numero_) &&
                  (numero_ == 0 || recientes[0]["folio"] == folio_de(numero_)),
              "ventas_recientes");
    const Json resumen = caja.exigir("resumen_turno", {{"terminal", kTerminal}});
    // A history without sales opens no shift, and the command has to answer null; otherwise the
    // expected cash is worked out with the same sum as in cerrar.
    comprobar(turno_abierto_ ? resumen.is_object() && resumen["numero"] == numero_turno_ &&
                                   resumen["ventas"] == turno_abierto_->ventas &&
                                   resumen["efectivoEsperado"] == turno_abierto_->fondo + turno_abierto_->efectivo +
                                                                      turno_abierto_->entradas - turno_abierto_->salidas
                             : resumen.is_null(),
              "resumen_turno: " + resumen.dump());
    std::int64_t devueltas = 0;
    for (const VentaGuardada& g : guardadas_) {
        // Stops once twenty refunded sales have been seen. A kept sale without a refund is
        // accepted, as its return may not have been made; one refund at least has to turn up if
        // any sale was kept.
        if (devueltas == 20) break;
        const Json v = caja.exigir("obtener_venta", {{"id", g.id}});
        comprobar(v.is_object() && v["folio"] == g.folio && v["totalCobrado"] == g.cobrado, "obtener_venta " + g.folio);
        if (v["reembolsado"].get<std::int64_t>() > 0) ++devueltas;
    }
    comprobar(devueltas > 0 || guardadas_.empty(), "obtener_venta de una venta devuelta");
    const Json encontrados = caja.exigir("buscar_productos", {{"texto", "pan marraqueta"}, {"limite", 8}});
    comprobar(!encontrados.empty() && encontrados[0]["id"] == pan.id, "buscar_productos: " + encontrados.dump());
    const Json cliente = caja.exigir("estado_cuenta", {{"clienteId", clientes_[1].id}, {"limite", 10}});
    comprobar(cliente["cliente"]["saldo"] == clientes_[1].saldo, "estado_cuenta: " + cliente.dump());
    const Json deudas = caja.exigir("cuentas_por_pagar", Json::object());
    comprobar(deudas.is_array(), "cuentas_por_pagar");
    const Json fondo = caja.exigir("estado_caja_chica", {{"limite", 5}});
    comprobar(fondo["saldo"] == saldo_caja_chica_, "estado_caja_chica: " + fondo.dump());
    auto claves = base_.valor<std::int64_t>("SELECT count(*) FROM pragma_foreign_key_check");
    exigir(claves, "foreign_key_check");
    comprobar(*claves == 0, "claves foráneas");
}

constexpr const char* kUso =
    "uso: generar_historia <pos.db> [--productos N] [--ventas N] [--dias N] [--semilla N]\n"
    "\n"
    "Escribe en <pos.db> la historia de una tienda: sin opciones, \"tres años de mucho\n"
    "trabajo\": 50.000 productos y 330.000 ventas en los 1.095 días que terminan hoy (unos\n"
    "2,2 GB, de uno a seis minutos). La hace en un archivo temporal a su lado, que reemplaza a\n"
    "<pos.db> (con su -wal y su -shm) solo al final; si algo falla o se interrumpe, <pos.db>\n"
    "queda como estaba. Nunca toca lo que no sea un archivo común (una carpeta, una FIFO...).\n"
    "  --productos N  productos del catálogo (al menos 300; 50000)\n"
    "  --ventas N     ventas en todo el período (0 o más; 330000)\n"
    "  --dias N       días que terminan hoy (al menos 1; 1095)\n"
    "  --semilla N    semilla del azar, de 0 a 18446744073709551615 (la misma da la misma historia)\n";

// The usage text was asked for: printed on standard output, nothing written.
struct PidioAyuda {};

// The value of option `clave`: decimal digits alone (a minus sign first at most), from
// `minimo` to `maximo`. Anything else is refused, never wrapped or cut to fit.
template <class T>
T entero(const std::string& clave, const std::string& texto, T minimo, T maximo) {
    const bool negativo = !texto.empty() && texto[0] == '-';
    const std::string_view cifras = std::string_view(texto).substr(negativo ? 1 : 0);
    // Checked before converting, because from_chars stops at the first character it cannot use and
    // would read "12abc" as 12. A plus sign, blanks and decimals are refused here too.
    if (cifras.empty() || cifras.find_first_not_of("0123456789") != std::string_view::npos) {
        throw std::runtime_error(clave + " espera un número entero, no \"" + texto + "\"");
    }
    T v{};
    const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    // An unsigned T reads no minus sign: the number is negative, so below its range.
    if (ec != std::errc() || fin != texto.data() + texto.size() || v < minimo || v > maximo) {
        throw std::runtime_error(clave + " espera un número de " + std::to_string(minimo) + " a " +
                                 std::to_string(maximo) + ", no " + texto);
    }
    return v;
}

Opciones leer_opciones(int argc, char** argv) {
    Opciones o;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        // Looked for through the whole command line first, so help is given even beside arguments
        // that would be refused.
        if (a == "--help" || a == "-h") throw PidioAyuda{};
    }
    if (argc < 2) throw std::runtime_error(kUso);
    o.ruta = argv[1];
    // A file named like an option is a mistyped option, never the file to replace.
    if (o.ruta.empty() || o.ruta[0] == '-') {
        throw std::runtime_error("el primer argumento es el archivo a escribir, no una opción: \"" + o.ruta +
                                 "\"\n" + kUso);
    }
    constexpr int kMaximo = std::numeric_limits<int>::max();
    // Options come in pairs, name and value. If one is repeated, the last value stays.
    for (int k = 2; k < argc; k += 2) {
        const std::string clave = argv[k];
        if (clave != "--productos" && clave != "--ventas" && clave != "--dias" && clave != "--semilla") {
            throw std::runtime_error("opción desconocida: " + clave + "\n" + kUso);
        }
        if (k + 1 >= argc) throw std::runtime_error(clave + " espera un valor\n" + kUso);
        const std::string valor = argv[k + 1];
        if (clave == "--productos") o.productos = entero(clave, valor, 300, kMaximo);
        else if (clave == "--ventas") o.ventas = entero(clave, valor, 0, kMaximo);
        else if (clave == "--dias") o.dias = entero(clave, valor, 1, kMaximo);
        else o.semilla = entero(clave, valor, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max());
    }
    return o;
}

// --- The file ------------------------------------------------------------------------

// What the signal handler removes: the temporary file and what SQLite keeps beside it. Filled
// while the signals are blocked, before the handler can run; emptied once the file has taken
// the path's name.
constexpr const char* kSufijosSqlite[] = {"", "-wal", "-shm", "-journal"};
// Fixed arrays, because a signal handler may not allocate memory or use std::string. The names are
// composed beforehand and the handler just reads them.
char g_temporales[std::size(kSufijosSqlite)][4096];
// 1 while there is a temporary file to remove; the handler and the destructor of ArchivoTemporal
// both go by it.
volatile sig_atomic_t g_hay_temporales = 0;
constexpr int kSenales[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void al_recibir_senal(int senal) {
    if (g_hay_temporales) {
        // Names that do not exist, such as a journal never made, simply fail to unlink and are
        // passed over. unlink and raise are among the few calls allowed inside a handler.
        for (const char* nombre : g_temporales) ::unlink(nombre);
    }
    // The handler was reset on entry: the signal, raised again, ends the program as it would have.
    ::raise(senal);
}

// Blocks the signals of `kSenales` while it lives.
class SinSenales {
public:
    // A signal that arrives meanwhile is held by the system and delivered when the destructor puts
    // the old mask back. Restoring that mask, instead of unblocking, leaves blocked what was
    // blocked before.
    SinSenales() {
        sigset_t senales;
        sigemptyset(&senales);
        for (int s : kSenales) sigaddset(&senales, s);
        ::pthread_sigmask(SIG_BLOCK, &senales, &antes_);
    }
    ~SinSenales() { ::pthread_sigmask(SIG_SETMASK, &antes_, nullptr); }
    SinSenales(const SinSenales&) = delete;
    SinSenales& operator=(const SinSenales&) = delete;

private:
    sigset_t antes_;
};

const char* que_es(mode_t modo) {
    if (S_ISDIR(modo)) return "una carpeta";
    if (S_ISFIFO(modo)) return "una FIFO";
    if (S_ISCHR(modo) || S_ISBLK(modo)) return "un dispositivo";
    if (S_ISSOCK(modo)) return "un socket";
    if (S_ISLNK(modo)) return "un enlace simbólico";
    return "algo que no es un archivo común";
}

// The regular file that `ruta` names (at the end of its symbolic links), or `ruta` when
// nothing is there yet. Anything else already there is refused and left alone: a folder, a
// FIFO, a device, a link to one of them or to nothing; the same for the -wal and -shm that
// are replaced with it.
std::string archivo_a_reemplazar(const std::string& ruta) {
    struct stat st {};
    std::string archivo = ruta;
    // lstat looks at the link itself and stat at what it leads to, so a link is told apart from
    // its target and both are checked.
    if (::lstat(ruta.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (::stat(ruta.c_str(), &st) != 0) {
                throw std::runtime_error(ruta + " es un enlace simbólico a algo que no se puede abrir (" +
                                         std::strerror(errno) + "); no se toca");
            }
            if (!S_ISREG(st.st_mode)) {
                throw std::runtime_error(ruta + " es un enlace simbólico a " + que_es(st.st_mode) +
                                         ", no a un archivo común; no se toca");
            }
            // The real path, so that the final rename replaces the file and leaves the link
            // pointing to it. Renaming onto the link would put a file in its place.
            archivo = std::filesystem::canonical(ruta).string();
        } else if (!S_ISREG(st.st_mode)) {
            throw std::runtime_error(ruta + " es " + que_es(st.st_mode) + ", no un archivo común; no se toca");
        }
    } else if (errno != ENOENT) {
        throw std::runtime_error(ruta + ": " + std::strerror(errno));
    }
    for (const char* sufijo : {"-wal", "-shm"}) {
        const std::string otro = archivo + sufijo;
        if (::lstat(otro.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                throw std::runtime_error(otro + " es " + que_es(st.st_mode) + ", no un archivo común; no se toca");
            }
        } else if (errno != ENOENT) {
            throw std::runtime_error(otro + ": " + std::strerror(errno));
        }
    }
    return archivo;
}

// Where the history is made: a new file beside the one it replaces, which takes that one's
// name at `reemplazar`. Until then a failure (the destructor) or a signal removes it with
// whatever SQLite made beside it, and the path stays as it was.
class ArchivoTemporal {
public:
    explicit ArchivoTemporal(const std::string& ruta) : ruta_(ruta), destino_(archivo_a_reemplazar(ruta)) {
        // In the same folder as the target, because rename replaces a file in one step only within
        // a file system.
        std::string plantilla = destino_ + ".generando-XXXXXX";
        // "-journal" is the longest suffix, and >= leaves room for the closing zero: with 4,096
        // characters the name itself may have up to 4,087. Otherwise snprintf would cut the names
        // short and the handler would unlink others.
        if (plantilla.size() + std::strlen("-journal") >= sizeof g_temporales[0]) {
            throw std::runtime_error(ruta + ": la ruta es demasiado larga");
        }
        // Blocked until the handler knows the names: a signal in between would leave the file.
        SinSenales bloqueo;
        const int fd = ::mkstemp(plantilla.data());
        if (fd < 0) {
            throw std::runtime_error("no se pudo crear el archivo temporal " + plantilla + ": " + std::strerror(errno));
        }
        // The permissions SQLite gives a file it creates, not mkstemp's 0600.
        const mode_t mascara = ::umask(0);
        ::umask(mascara);
        ::fchmod(fd, 0666 & ~mascara);
        ::close(fd);
        temporal_ = plantilla;
        for (std::size_t k = 0; k < std::size(kSufijosSqlite); ++k) {
            std::snprintf(g_temporales[k], sizeof g_temporales[k], "%s%s", temporal_.c_str(), kSufijosSqlite[k]);
        }
        // After the names are complete: the handler trusts them as soon as this is set.
        g_hay_temporales = 1;
        struct sigaction accion {};
        accion.sa_handler = &al_recibir_senal;
        accion.sa_flags = SA_RESETHAND;
        sigemptyset(&accion.sa_mask);
        for (int s : kSenales) {
            // One ignored from the start stays ignored (nohup, a shell's background job).
            struct sigaction antes {};
            if (::sigaction(s, nullptr, &antes) == 0 && antes.sa_handler == SIG_IGN) continue;
            ::sigaction(s, &accion, nullptr);
        }
    }

    ~ArchivoTemporal() {
        // Already 0 when reemplazar succeeded, and then there is nothing to remove. It also runs
        // when an exception leaves main's block, after the connections inside have closed.
        if (!g_hay_temporales) return;
        SinSenales bloqueo;
        for (const char* nombre : g_temporales) ::unlink(nombre);
        g_hay_temporales = 0;
    }
    ArchivoTemporal(const ArchivoTemporal&) = delete;
    ArchivoTemporal& operator=(const ArchivoTemporal&) = delete;

    const std::string& ruta() const { return temporal_; }

    // The complete file, closed, takes the place of the old one; the old one's -wal and -shm,
    // which would be read as the new one's, go first.
    void reemplazar() {
        for (const char* sufijo : {"-wal", "-shm", "-journal"}) {
            // SQLite removes these when the last connection closes properly. One still here means
            // that content may not have reached the main file, which alone takes the name.
            if (std::filesystem::exists(temporal_ + sufijo)) {
                throw std::runtime_error(temporal_ + sufijo + " quedó junto al archivo: no está completo");
            }
        }
        // Written without flushes: on the disk before it has the name, so a power cut never
        // leaves half a file there either.
        const int fd = ::open(temporal_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            // Kept aside because close can overwrite errno before the message is made.
            const int e = errno;
            if (fd >= 0) ::close(fd);
            throw std::runtime_error("no se pudo escribir " + temporal_ + " en el disco: " + std::strerror(e));
        }
        ::close(fd);
        // Held to the end, so a signal cannot fall between removing the old -wal and -shm and
        // giving the new file its name.
        SinSenales bloqueo;
        // Looked at again: whatever took the path's place meanwhile is not replaced either.
        if (archivo_a_reemplazar(ruta_) != destino_) throw std::runtime_error(ruta_ + " cambió mientras se hacía la historia");
        for (const char* sufijo : {"-wal", "-shm"}) {
            const std::string viejo = destino_ + sufijo;
            if (::unlink(viejo.c_str()) != 0 && errno != ENOENT) {
                throw std::runtime_error("no se pudo quitar " + viejo + ": " + std::strerror(errno));
            }
        }
        if (::rename(temporal_.c_str(), destino_.c_str()) != 0) {
            throw std::runtime_error("no se pudo dejar la historia en " + destino_ + ": " + std::strerror(errno));
        }
        // The file now belongs to the path; from here neither the handler nor the destructor may
        // touch it.
        g_hay_temporales = 0;
    }

private:
    std::string ruta_;
    // The path with its links resolved, fixed at the start; `ruta_` is kept as it was typed so
    // that reemplazar can resolve it again and compare.
    std::string destino_;
    std::string temporal_;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        // Read before anything is created, so a mistake in the options touches no file.
        const Opciones o = leer_opciones(argc, argv);
        const auto inicio = std::chrono::steady_clock::now();
        // Declared outside the inner block so that it outlives both connections: the file can be
        // renamed, or removed after a failure, only once they are closed.
        ArchivoTemporal archivo(o.ruta);
        std::string resumen;
        {
            auto base = almacen::Base::abrir(archivo.ruta());
            exigir(base, "abrir");
            exigir(almacen::preparar_base(*base), "preparar_base");
            // Written once, start to end: no journal and no flush while it is being built.
            exigir(base->ejecutar_lote("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                                       " PRAGMA cache_size = -1000000;"),
                   "pragmas");
            // Built after the migrations, because its constructor prepares statements on tables
            // they create, and after `base`, so that it is destroyed first.
            Historia h(*base, o);
            h.generar();
            // No ANALYZE: the program never runs it, so the planner must do without statistics here too.
            exigir(base->ejecutar_lote("PRAGMA journal_mode = WAL"), "pragmas");
            // Measured before the reading back, so the seconds shown are those of making the
            // history.
            const double segundos =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
            bench::Caja caja(archivo.ruta());
            h.verificar(caja);
            resumen = h.resumen(segundos);
        }
        // Both connections closed: the file is whole, its WAL copied in.
        archivo.reemplazar();
        // Printed once the file has its final name, so the summary on standard output means that
        // it is there.
        std::fputs(resumen.c_str(), stdout);
        return 0;
    } catch (const PidioAyuda&) {
        std::fputs(kUso, stdout);
        return 0;
    } catch (const std::exception& e) {
        // Errors go to standard error with status 1, and by this point the temporary file has been
        // removed.
        std::fprintf(stderr, "generar_historia: %s\n", e.what());
        return 1;
    }
}
