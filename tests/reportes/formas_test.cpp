// The reports, the kardex and the shrinkage list read through ranges of instants and other
// faster forms; here each is held against its own definition, the query that turns every row
// into its local day with date(x, 'localtime'), on random histories in Chile's zone around the
// April change of clocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "apoyo/tienda.hpp"
#include "apoyo/zona_horaria.hpp"
#include "compras/caja_chica.hpp"
#include "compras/compras.hpp"
#include "compras/cuentas_por_pagar.hpp"
#include "inventario/kardex.hpp"
#include "inventario/mermas.hpp"
#include "inventario/tomas.hpp"
#include "registros/marco.hpp"
#include "reportes/criticos.hpp"
#include "reportes/ganancias.hpp"
#include "reportes/memoria_catalogo.hpp"
#include "reportes/resumen_dia.hpp"
#include "reportes/sugeridos.hpp"

namespace pos {
namespace {

// Runs a query and returns its rows as tuples, with C giving the column types in order. A failure
// throws with the SQL attached, since the definitions below build long queries and the error alone
// wouldn't tell which one broke.
template <class... C, class... A>
std::vector<std::tuple<C...>> filas(almacen::Base& base, const std::string& sql, const A&... args) {
    auto f = base.filas<C...>(sql, args...);
    if (!f) throw std::runtime_error(f.error() + ": " + sql);
    return *f;
}

// Takes the value out of a result or throws its error, so a failing report ends the test instead
// of being compared. The result comes by value so that its content can be moved out, as with the
// Base opened in both tests.
template <class T>
T exigir(Resultado<T> r) {
    if (!r) throw std::runtime_error(r.error());
    return std::move(*r);
}

// A store filled with random history, drawn from one seeded generator. The constructor writes the
// bulk of it, and escribir adds single writes later. The draws are shaped so that awkward cases
// turn up often: equal names, equal instants, lines without cost, returns, negative stock and
// instants next to a local midnight. The rows are inserted directly as SQL and not through the
// operations of the till, so a sale and its stock movements agree just because the helpers here
// write both.
class Historia {
public:
    explicit Historia(std::uint64_t semilla) : azar_(semilla) {
        // cat1 has no department, so the profit by category also meets a category whose
        // departamento is null.
        ejecutar("INSERT INTO departamentos (id, nombre) VALUES ('d0', 'Frescos');"
                 "INSERT INTO categorias (id, nombre, departamento_id) VALUES ('cat0', 'Lácteos', 'd0'),"
                 " ('cat1', 'Abarrotes', NULL), ('cat2', 'Carnes', 'd0')");
        // The properties follow from i with different divisors so that they mix. Names repeat
        // every 11 products, p0, p11 and p22 being all "Producto 0", which forces the orderings to
        // fall back on the id. Products 4, 13 and 22 are inactive, 3, 10, 17 and 24 go by kg,
        // multiples of 5 have no category, and 1, 5, 9 and so on have no reference cost.
        for (int i = 0; i < 30; ++i) {
            productos_.push_back("p" + std::to_string(i));
            const bool kg = i % 7 == 3;
            const std::string categoria = i % 5 == 0 ? "NULL" : "'cat" + std::to_string(i % 3) + "'";
            ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario, activo, costo_referencia, unidad,"
                     " categoria_id) VALUES ('p" + std::to_string(i) + "', 'C" + std::to_string(i) + "', 'Producto " +
                     std::to_string(i % 11) + "', 1000, " + (i % 9 == 4 ? "0" : "1") + ", " +
                     (i % 4 == 1 ? "NULL" : std::to_string(100 + i * 37)) + ", '" + (kg ? "kg" : "u") + "', " +
                     categoria + ")");
        }
        // Six suppliers share four names: s0 and s4 are both "Proveedor 0". Rows of two suppliers
        // can therefore mix when sorted by name, which the comparison of suggested orders has to
        // undo.
        for (int i = 0; i < 6; ++i) {
            ejecutar("INSERT INTO proveedores (id, nombre, creado_en, dias_cobertura) VALUES ('s" + std::to_string(i) +
                     "', 'Proveedor " + std::to_string(i % 4) + "', 't', 100000)");
        }
        // A single transaction for all the rows spares one commit for each insert. compra and
        // cambio_de_producto ask whether a transaction is open, so this also has a bearing on what
        // they do.
        t.ejecutar("BEGIN");
        for (int i = 0; i < 400; ++i) documento(i);
        for (int i = 0; i < 60; ++i) merma(i);
        for (int i = 0; i < 8; ++i) inventario(i);
        for (int i = 0; i < 40; ++i) {
            ejecutar("INSERT INTO caja_chica (id, tipo, monto, categoria, motivo, ocurrido_en) VALUES ('g" +
                     std::to_string(i) + "', '" + (uno_de(4) == 0 ? "ingreso" : "egreso") + "', " +
                     std::to_string(1 + uno_de(5000)) + ", '" + (uno_de(3) == 0 ? "proveedor" : "otros") + "', 'm', '" +
                     instante() + "')");
        }
        for (int i = 0; i < 50; ++i) compra(i);
        // From zero to three adjustments for each product, of -6 to 2 units. They lean downwards,
        // so a good number of products end below zero. The cast to a signed type has to come
        // before the subtraction, or a small draw would wrap around to a huge quantity.
        for (const std::string& p : productos_) {
            for (int k = uno_de(4); k > 0; --k) movimiento(p, static_cast<std::int64_t>(uno_de(9)) - 6, "ajuste_inicial");
        }
        t.ejecutar("COMMIT");
    }

    almacen::Base& base() { return t.base(); }

    // The days of the window, and texts that are not days.
    std::vector<std::string> dias() const {
        std::vector<std::string> d;
        for (int dia = 25; dia <= 31; ++dia) d.push_back("2025-03-" + std::to_string(dia));
        for (int dia = 1; dia <= 15; ++dia) d.push_back("2025-04-" + std::string(dia < 10 ? "0" : "") + std::to_string(dia));
        // The definitions compare days as text, so these have a meaning too: "2025-04" sorts
        // before 1 April, "2025-04-06x" between the 6th and the 7th, "abril" after all the dates
        // and "" before them. From "" a report takes the whole history and from "abril" nothing.
        for (const char* x : {"2025-04", "2025-04-06x", "abril", ""}) d.push_back(x);
        return d;
    }
    const std::vector<std::string>& productos() const { return productos_; }

private:
    // A number from 0 to n - 1; n must not be 0. All the random choices of the class pass through
    // here, so adding or moving one call changes the history that follows it for a given seed.
    unsigned uno_de(unsigned n) { return static_cast<unsigned>(azar_() % n); }
    void ejecutar(const std::string& sql) {
        try {
            t.ejecutar(sql);
        } catch (const std::exception& e) {
            // Adds the start of the statement to the error. It is cut at 200 characters because
            // some inserts carry several rows.
            throw std::runtime_error(std::string(e.what()) + ": " + sql.substr(0, 200));
        }
    }

    // 03:00 UTC is a local midnight until 6 April, 04:00 after; a tenth of the instants fall
    // on or just before one of them.
    std::string instante() {
        static const char* bordes[] = {"T03:00:00.000Z", "T02:59:59.999Z", "T04:00:00.000Z", "T03:59:59.999Z",
                                       "T03:30:00.000Z"};
        const unsigned dia = 25 + uno_de(21);  // 25 March to 14 April
        char buf[40];
        // Day numbers above 31 run on into April: 40 becomes 9 April, and 45, the highest, 14
        // April.
        const unsigned mes = dia > 31 ? 4 : 3, d = dia > 31 ? dia - 31 : dia;
        // The edge T03:30 lies between the two midnights. On 30 March it is 00:30 of that same
        // day, on 10 April 23:30 of the 9th, so a report that used one fixed offset would put one
        // of the two on the wrong day.
        if (uno_de(10) == 0) {
            std::snprintf(buf, sizeof buf, "2025-%02u-%02u%s", mes, d, bordes[uno_de(5)]);
        } else {
            std::snprintf(buf, sizeof buf, "2025-%02u-%02uT%02u:%02u:%02u.%03uZ", mes, d, uno_de(24), uno_de(60),
                          uno_de(60), uno_de(1000));
        }
        return buf;
    }
    const std::string& producto() { return productos_[uno_de(static_cast<unsigned>(productos_.size()))]; }
    std::string costo(std::int64_t signo) {
        // A fifth of the costs is unknown, which isn't the same as 0: lines with NULL are counted
        // apart in the profit report. The sign makes the cost of a return negative, so that it
        // takes back the cost of a sale in a plain sum.
        if (uno_de(5) == 0) return "NULL";
        return std::to_string(signo * static_cast<std::int64_t>(uno_de(3000)));
    }
    void movimiento(const std::string& producto, std::int64_t cantidad, const std::string& tipo,
                    const std::string& documento = "x", const std::string& cuando = "") {
        // The counter isn't turned back by a ROLLBACK, so the ids of undone movements aren't used
        // again. Without an instant one is drawn here; the documents pass their own, so that the
        // movement falls at the same moment as its document.
        ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion, documento_id,"
                 " ocurrido_en) VALUES ('mv" + std::to_string(++movimientos_) + "', '" + producto + "', " +
                 std::to_string(cantidad) + ", '" + tipo + "', 'sin lote', 'bodega principal', '" + documento + "', '" +
                 (cuando.empty() ? instante() : cuando) + "')");
    }

    void documento(int i) {
        // One document in six is a return. Its sign goes into the subtotals and the costs, while
        // the quantity of a line stays positive and the queries turn it round by tipo.
        const bool devolucion = uno_de(6) == 0;
        const std::string id = "v" + std::to_string(i), cuando = instante();
        const std::int64_t signo = devolucion ? -1 : 1;
        const int n = 1 + static_cast<int>(uno_de(4));
        std::int64_t total = 0;
        std::vector<std::string> lineas;
        for (int k = 0; k < n; ++k) {
            // The same product can be drawn twice in one document. The kardex then has two
            // movements for it, and its definition takes the cost of the first line for both.
            const std::string p = producto();
            const std::int64_t cantidad = 1 + uno_de(5);
            const std::int64_t subtotal = signo * static_cast<std::int64_t>(1 + uno_de(20000));
            total += subtotal;
            // The lines are kept as text for now: the header needs their total, and they are to be
            // inserted after the header that they refer to.
            lineas.push_back("('" + id + "-" + std::to_string(k) + "', '" + id + "', '" + p + "', 'C-" + p +
                             "', 'N-" + p + "', 0, " + std::to_string(cantidad) + ", " + std::to_string(subtotal) +
                             ", 'sin lote', 'bodega principal', " + costo(signo) + ")");
            // A sale of 3 moves the stock by -3 and a return of 3 by +3.
            movimiento(p, -signo * cantidad, devolucion ? "devolucion" : "venta", id, cuando);
        }
        const std::int64_t tasa = uno_de(4) == 0 ? 0 : 1900;
        // Integer division, with the iva taken as the remainder, so neto + iva gives total
        // exactly: 1000 at 1900 gives 840 and 160. Lines are rounded one by one in the queries, so
        // their sum may differ from this figure by a little; the day summary uses the header and
        // the profit report the lines.
        const std::int64_t neto = total * 10000 / (10000 + tasa);
        ejecutar("INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo)"
                 " VALUES ('" + id + "', 'CAJA0" + std::to_string(1 + uno_de(2)) + "', " + std::to_string(i + 1) + ", '" +
                 cuando + "', 'CL', " + std::to_string(total) + ", " + std::to_string(neto) + ", " +
                 std::to_string(total - neto) + ", " + std::to_string(tasa) + ", '" +
                 (devolucion ? "devolucion" : "venta") + "')");
        std::string valores;
        for (const std::string& l : lineas) valores += (valores.empty() ? "" : ", ") + l;
        ejecutar("INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad,"
                 " subtotal, lote, ubicacion, costo) VALUES " + valores);
        static const char* medios[] = {"efectivo", "debito", "credito", "fiado"};
        // One payment covers the whole document, negative for a return, so the totals by payment
        // method add up to the total of the day.
        ejecutar("INSERT INTO venta_pagos (id, venta_id, medio, total_documento, ajuste_redondeo, total_cobrado,"
                 " monto_recibido, vuelto) VALUES ('" + id + "-p', '" + id + "', '" + medios[uno_de(4)] + "', " +
                 std::to_string(total) + ", 0, " + std::to_string(total) + ", 0, 0)");
    }

    void merma(int i) {
        // One in eight shares a fixed instant. Those ties make the list of recent shrinkages
        // depend on its second criterion, the order of insertion.
        const std::string id = "m" + std::to_string(i), cuando = uno_de(8) == 0 ? "2025-04-01T12:00:00.000Z" : instante();
        ejecutar("INSERT INTO mermas (id, terminal, motivo, creada_en) VALUES ('" + id + "', 'CAJA01', 'robo', '" +
                 cuando + "')");
        for (int k = static_cast<int>(uno_de(3)); k >= 0; --k) {
            const std::string p = producto();
            const std::int64_t cantidad = 1 + uno_de(4);
            ejecutar("INSERT INTO merma_lineas (id, merma_id, producto_id, cantidad, costo, lote, ubicacion) VALUES ('" +
                     id + "-" + std::to_string(k) + "', '" + id + "', '" + p + "', " + std::to_string(cantidad) + ", " +
                     costo(1) + ", 'sin lote', 'bodega principal')");
            movimiento(p, -cantidad, "merma", id, cuando);
        }
    }

    void inventario(int i) {
        const std::string id = "i" + std::to_string(i);
        ejecutar("INSERT INTO inventarios (id, terminal, alcance, creado_en, cerrado_en) VALUES ('" + id +
                 "', 'CAJA01', 'general', 't', '" + instante() + "')");
        // Five products are drawn, but a repeated one is dropped by OR IGNORE, so a count may hold
        // fewer. The adjustment runs from -1200 to 799, or is NULL in a quarter of the rows: the
        // profit report takes the negative ones as missing goods and must leave out the others.
        for (int k = 0; k < 5; ++k) {
            ejecutar("INSERT OR IGNORE INTO inventario_conteos (inventario_id, producto_id, stock_al_contar, contado,"
                     " contado_en, ajuste_costo) VALUES ('" + id + "', '" + producto() + "', 5, 3, 't', " +
                     (uno_de(4) == 0 ? std::string("NULL") : std::to_string(static_cast<int>(uno_de(2000)) - 1200)) + ")");
        }
    }

    void compra(int i) {
        // A fifth of the purchases share one instant, so the last supplier of a product and the
        // recent purchases must be settled by insertion order. A quarter have a total of 0: on
        // credit they owe nothing and must not be listed as debts. Due dates fall on three days or
        // are missing, to give ties there as well.
        const std::string id = "c" + std::to_string(i), cuando = uno_de(5) == 0 ? "2025-04-02T10:00:00.000Z" : instante();
        const std::string total = std::to_string(uno_de(4) == 0 ? 0 : 1 + uno_de(9000));
        const std::string vence = uno_de(4) == 0 ? "NULL" : "'2025-05-" + std::to_string(10 + uno_de(3)) + "'";
        ejecutar("INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, folio_documento, fecha_documento,"
                 " neto, iva, total, pago, vence_en, creada_en) VALUES ('" + id + "', 'CAJA01', 's" +
                 std::to_string(uno_de(6)) + "', 'factura', " + (uno_de(2) == 0 ? "NULL" : "'F" + std::to_string(i) + "'") +
                 ", 'f', " + total + ", 0, " + total + ", '" + (uno_de(3) == 0 ? "caja" : "credito") + "', " + vence +
                 ", '" + cuando + "')");
        // One undone with its transaction takes no payments later.
        if (!t.base().en_transaccion()) compras_.push_back(id);
        // One to three lines of two units each. A product may be in two of them, and its kardex
        // cost is then the sum of both.
        for (int k = static_cast<int>(uno_de(3)); k >= 0; --k) {
            const std::string p = producto();
            ejecutar("INSERT INTO compra_lineas (id, compra_id, producto_id, cantidad, costo_total, lote, ubicacion)"
                     " VALUES ('" + id + "-" + std::to_string(k) + "', '" + id + "', '" + p + "', 2, " +
                     std::to_string(uno_de(5000)) + ", 'sin lote', 'bodega principal')");
            movimiento(p, 2, "compra", id, cuando);
        }
    }

    // A payment of part of what a purchase may still owe (refused by no trigger: the check
    // against the balance is the operation's).
    void pago(int i) {
        // No purchase has been kept yet, so there is nothing to pay; drawing from the empty list
        // would divide by 0.
        if (compras_.empty()) return;
        const std::string& compra = compras_[uno_de(static_cast<unsigned>(compras_.size()))];
        ejecutar("INSERT INTO pagos_proveedor (id, compra_id, monto, origen, pagado_en) VALUES ('g" + std::to_string(i) +
                 "', '" + compra + "', " + std::to_string(1 + uno_de(6000)) + ", 'transferencia', 't')");
    }

    // A product renamed, switched off or on, moved to another category or given another
    // reference cost; now and then a new one, which later sales may sell (not inside a
    // transaction, which may be undone), or a category renamed.
    void cambio_de_producto(int i) {
        // Three categories share four possible names, so two may end up with the same one. The
        // profit by category must still keep them apart, as it groups by id.
        if (uno_de(6) == 0) {
            ejecutar("UPDATE categorias SET nombre = 'Categoría " + std::to_string(uno_de(4)) + "' WHERE id = 'cat" +
                     std::to_string(uno_de(3)) + "'");
            return;
        }
        // The transaction is asked for because productos_ isn't undone by a ROLLBACK: it would
        // keep an id that the table has lost, and later sales would draw it.
        if (uno_de(4) == 0 && !t.base().en_transaccion()) {
            const std::string id = "pn" + std::to_string(i);
            ejecutar("INSERT INTO productos (id, codigo, nombre, precio_unitario, categoria_id) VALUES ('" + id +
                     "', 'CN" + std::to_string(i) + "', 'Nuevo " + std::to_string(i % 3) + "', 500, 'cat1')");
            productos_.push_back(id);
            return;
        }
        const std::string categoria = uno_de(3) == 0 ? "NULL" : "'cat" + std::to_string(uno_de(3)) + "'";
        // All the fields are set in one update on a single product. The change reaches past sales
        // too: the profit by category goes by the category that the product has now.
        ejecutar("UPDATE productos SET nombre = 'Producto " + std::to_string(uno_de(11)) + "', activo = " +
                 std::to_string(uno_de(5) == 0 ? 0 : 1) + ", categoria_id = " + categoria + ", costo_referencia = " +
                 std::to_string(uno_de(900)) + " WHERE id = '" + producto() + "'");
    }

public:
    // One write of the till: a purchase, a payment, a sale or a return, a shrinkage, a stock
    // adjustment (negative stock comes and goes) or a change to the catalogue.
    void escribir(int i) {
        // Each kind has one chance in seven, except the adjustment, which takes two and moves the
        // stock by -8 to 4. Adding 1000 keeps the new ids and sale numbers clear of those written
        // by the constructor. The caller must still not repeat an i whose write was kept.
        switch (uno_de(7)) {
            case 0: compra(1000 + i); break;
            case 1: pago(1000 + i); break;
            case 2: documento(1000 + i); break;
            case 3: merma(1000 + i); break;
            case 4: cambio_de_producto(1000 + i); break;
            default: movimiento(producto(), static_cast<std::int64_t>(uno_de(13)) - 8, "ajuste_inicial"); break;
        }
    }
    // Lets a test open a second connection to the same database.
    std::string ruta() const { return t.ruta(); }

private:
    std::mt19937_64 azar_;
    prueba::Tienda t;
    std::vector<std::string> productos_;
    std::vector<std::string> compras_;
    int movimientos_ = 0;
};

// The net of one line, pasted as text into the queries, which must name the tables l and v.
// 10000.0 makes the division real; between integers it would be cut before ROUND. A line of 1000
// at 1900 gives 840.34 and so 840.
#define POS_NETO "ROUND(l.subtotal * 10000.0 / (10000 + v.tasa_iva_pb))"

// The day summary straight from its meaning: each query turns the instant of the sale into a local
// day and compares it with fecha as text. It is slow but plain, which is what makes it fit to
// judge the report.
ResumenDia resumen_definido(almacen::Base& b, const std::string& fecha) {
    ResumenDia r;
    r.fecha = fecha;
    // An aggregate without GROUP BY gives one row even on a day without sales, so at(0) holds;
    // COALESCE turns the empty sums into 0.
    std::tie(r.ventas, r.devoluciones, r.total, r.neto, r.iva) =
        filas<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
            b, "SELECT COUNT(CASE WHEN tipo = 'venta' THEN 1 END), COUNT(CASE WHEN tipo = 'devolucion' THEN 1 END),"
               " COALESCE(SUM(total), 0), COALESCE(SUM(neto), 0), COALESCE(SUM(iva), 0) FROM ventas v"
               " WHERE date(v.creada_en, 'localtime') = ?1", fecha).at(0);
    for (auto& [m, total] : filas<std::string, std::int64_t>(
             b, "SELECT p.medio, SUM(p.total_cobrado) FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id"
                " WHERE date(v.creada_en, 'localtime') = ?1 GROUP BY p.medio ORDER BY p.medio", fecha)) {
        r.porMedio.push_back({m, total});
    }
    // The hour is local, and sales on both sides of the clock change can share it: 02:30 and 03:30
    // UTC on 6 April are both 23:30 of the 5th and go into hour 23.
    for (auto& [hora, total] : filas<std::int64_t, std::int64_t>(
             b, "SELECT CAST(strftime('%H', v.creada_en, 'localtime') AS INTEGER) AS hora, SUM(v.total) FROM ventas v"
                " WHERE date(v.creada_en, 'localtime') = ?1 GROUP BY hora ORDER BY hora", fecha)) {
        r.porHora.push_back({hora, total});
    }
    // A product whose returns equal or exceed its sales is left out. The code and name come from
    // whichever row SQLite takes within the group, which does no harm here as documento writes the
    // same ones for a product each time.
    for (auto& [codigo, nombre, cantidad, total] : filas<std::string, std::string, std::int64_t, std::int64_t>(
             b, "SELECT l.codigo, l.nombre, SUM(CASE WHEN v.tipo = 'devolucion' THEN -l.cantidad ELSE l.cantidad END),"
                " SUM(l.subtotal) FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id"
                " WHERE date(v.creada_en, 'localtime') = ?1 GROUP BY l.producto_id HAVING SUM(l.subtotal) > 0"
                " ORDER BY SUM(l.subtotal) DESC, l.producto_id LIMIT 20", fecha)) {
        r.productos.push_back({codigo, nombre, cantidad, total});
    }
    return r;
}

// The profit report by its definition. The range includes both ends and is compared as text, so it
// is empty when desde sorts after hasta. The sums by day, product and category rest on the same
// condition, rango or its equal.
Ganancias ganancias_definidas(almacen::Base& b, const std::string& desde, const std::string& hasta) {
    const std::string rango = " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id"
                              " WHERE date(v.creada_en, 'localtime') BETWEEN ?1 AND ?2";
    Ganancias g;
    g.desde = desde;
    g.hasta = hasta;
    std::tie(g.ventas, g.total) = filas<std::int64_t, std::int64_t>(
        b, "SELECT COUNT(CASE WHEN tipo = 'venta' THEN 1 END), COALESCE(SUM(total), 0) FROM ventas v"
           " WHERE date(v.creada_en, 'localtime') BETWEEN ?1 AND ?2", desde, hasta).at(0);
    // neto counts just the lines with a known cost, because a profit on the others would be
    // overstated; their number and net are given apart. SUM skips NULL, so costo needs no
    // condition of its own.
    std::tie(g.neto, g.costo, g.lineasSinCosto, g.netoSinCosto) =
        filas<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
            b, "SELECT CAST(COALESCE(SUM(CASE WHEN l.costo IS NOT NULL THEN " POS_NETO " END), 0) AS INTEGER),"
               " COALESCE(SUM(l.costo), 0), COUNT(CASE WHEN l.costo IS NULL THEN 1 END),"
               " CAST(COALESCE(SUM(CASE WHEN l.costo IS NULL THEN " POS_NETO " END), 0) AS INTEGER)" + rango,
            desde, hasta).at(0);
    g.utilidad = g.neto - g.costo;
    // Lines without cost aren't filtered out here: a day that has nothing else still appears, with
    // zeros. The products and categories below do filter them.
    for (auto& [dia, neto, costo] : filas<std::string, std::int64_t, std::int64_t>(
             b, "SELECT date(v.creada_en, 'localtime') AS dia,"
                " CAST(COALESCE(SUM(CASE WHEN l.costo IS NOT NULL THEN " POS_NETO " END), 0) AS INTEGER),"
                " COALESCE(SUM(l.costo), 0)" + rango + " GROUP BY dia ORDER BY dia", desde, hasta)) {
        g.porDia.push_back({dia, neto, costo, neto - costo});
    }
    for (auto& [codigo, nombre, cantidad, neto, costo] :
         filas<std::string, std::string, std::int64_t, std::int64_t, std::int64_t>(
             b, "SELECT l.codigo, l.nombre, SUM(CASE WHEN v.tipo = 'devolucion' THEN -l.cantidad ELSE l.cantidad END),"
                " CAST(SUM(" POS_NETO ") AS INTEGER), SUM(l.costo)" + rango +
                " AND l.costo IS NOT NULL GROUP BY l.producto_id"
                " ORDER BY SUM(" POS_NETO ") - SUM(l.costo) DESC, l.producto_id LIMIT 10", desde, hasta)) {
        g.productos.push_back({codigo, nombre, cantidad, neto, costo, neto - costo});
    }
    // The LEFT JOINs keep products without category, which form one group named in the query, and
    // categories without department. Grouping by id keeps two categories of equal name as two
    // rows.
    for (auto& [categoria, departamento, neto, costo] :
         filas<std::string, std::optional<std::string>, std::int64_t, std::int64_t>(
             b, "SELECT COALESCE(c.nombre, 'Sin categoría'), d.nombre, CAST(SUM(" POS_NETO ") AS INTEGER), SUM(l.costo)"
                " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id JOIN productos p ON p.id = l.producto_id"
                " LEFT JOIN categorias c ON c.id = p.categoria_id LEFT JOIN departamentos d ON d.id = c.departamento_id"
                " WHERE date(v.creada_en, 'localtime') BETWEEN ?1 AND ?2 AND l.costo IS NOT NULL GROUP BY p.categoria_id"
                " ORDER BY SUM(" POS_NETO ") - SUM(l.costo) DESC, c.nombre", desde, hasta)) {
        g.porCategoria.push_back({categoria, departamento, neto, costo, neto - costo});
    }
    // Petty cash paid to suppliers is left out of the expenses, and so are the incomes.
    g.gastos = std::get<0>(filas<std::int64_t>(
        b, "SELECT COALESCE(SUM(monto), 0) FROM caja_chica WHERE tipo = 'egreso' AND categoria <> 'proveedor'"
           " AND date(ocurrido_en, 'localtime') BETWEEN ?1 AND ?2", desde, hasta).at(0));
    g.mermas = std::get<0>(filas<std::int64_t>(
        b, "SELECT COALESCE(SUM(l.costo), 0) FROM merma_lineas l JOIN mermas m ON m.id = l.merma_id"
           " WHERE date(m.creada_en, 'localtime') BETWEEN ?1 AND ?2", desde, hasta).at(0));
    // Shortages are stored as negative adjustments and reported as a positive sum. Surpluses don't
    // offset them: -300 and 200 give 300, not 100.
    g.faltantes = std::get<0>(filas<std::int64_t>(
        b, "SELECT COALESCE(-SUM(c.ajuste_costo), 0) FROM inventario_conteos c JOIN inventarios i ON i.id = c.inventario_id"
           " WHERE c.ajuste_costo < 0 AND date(i.cerrado_en, 'localtime') BETWEEN ?1 AND ?2", desde, hasta).at(0));
    return g;
}

#undef POS_NETO

// Builds the three reasons as rows with a priority and keeps the lowest for each product. antes is
// the running sum minus the product's own, so the one that crosses 80 % is still in. Inactive
// products are removed at the end, after taking their part in the total and the running sum. In
// SQLite a negative LIMIT means no limit.
std::vector<ProductoCritico> criticos_definidos(almacen::Base& b, const std::string& desde, std::int64_t limite) {
    std::vector<ProductoCritico> v;
    for (auto& [id, codigo, nombre, stock, razon, unidad] :
         filas<std::string, std::string, std::string, std::int64_t, std::string, std::string>(
             b,
             "WITH ventas_producto AS (SELECT l.producto_id AS id, SUM(l.subtotal) AS suma FROM ventas v"
             "  JOIN venta_lineas l ON l.venta_id = v.id WHERE date(v.creada_en, 'localtime') >= ?1"
             "  GROUP BY l.producto_id HAVING SUM(l.subtotal) > 0),"
             " orden AS (SELECT id, suma, SUM(suma) OVER (ORDER BY suma DESC, id) - suma AS antes,"
             "  SUM(suma) OVER () AS todo FROM ventas_producto),"
             " r AS (SELECT id, 1 AS prio FROM orden WHERE antes < todo * 0.8"
             "  UNION SELECT l.producto_id, 2 FROM merma_lineas l JOIN mermas m ON m.id = l.merma_id"
             "   WHERE date(m.creada_en, 'localtime') >= ?1"
             "  UNION SELECT producto_id, 3 FROM movimientos_stock GROUP BY producto_id HAVING SUM(cantidad) < 0)"
             " SELECT p.id, p.codigo, p.nombre, (SELECT COALESCE(SUM(cantidad), 0) FROM movimientos_stock"
             "  WHERE producto_id = p.id), CASE MIN(r.prio) WHEN 1 THEN 'clase_a' WHEN 2 THEN 'mermas'"
             "  ELSE 'stock_negativo' END, p.unidad FROM r JOIN productos p ON p.id = r.id WHERE p.activo = 1"
             " GROUP BY p.id ORDER BY MIN(r.prio), p.nombre, p.id LIMIT ?2",
             desde, limite)) {
        v.push_back({id, codigo, nombre, stock, razon, unidad});
    }
    return v;
}

Kardex kardex_definido(almacen::Base& b, const std::string& producto, std::int64_t limite) {
    Kardex k = exigir(kardex(b, producto, 0));  // the summary, checked apart from the movements
    // The balance is summed over the whole history in the inner query and the limit is applied
    // outside, so the last 3 movements show their true balance and not one starting from 0. Types
    // without a branch in the CASE get NULL as document and cost. A return's cost is stored
    // negative and shown positive, -(-500) = 500. A purchase without folio keeps just the
    // supplier's name: joining a NULL gives NULL, which COALESCE replaces with an empty text.
    for (auto& [fecha, tipo, documento, cantidad, saldo, costo] :
         filas<std::string, std::string, std::optional<std::string>, std::int64_t, std::int64_t,
               std::optional<std::int64_t>>(
             b,
             "SELECT m.ocurrido_en, m.tipo,"
             " CASE WHEN m.tipo IN ('venta', 'devolucion') THEN (SELECT v.terminal || '-' || printf('%06d', v.numero)"
             "   FROM ventas v WHERE v.id = m.documento_id)"
             "  WHEN m.tipo = 'compra' THEN (SELECT p.nombre || COALESCE(' · ' || c.tipo_documento || ' ' ||"
             "   c.folio_documento, '') FROM compras c JOIN proveedores p ON p.id = c.proveedor_id"
             "   WHERE c.id = m.documento_id) END,"
             " m.cantidad, m.saldo,"
             " CASE m.tipo WHEN 'venta' THEN (SELECT l.costo FROM venta_lineas l WHERE l.venta_id = m.documento_id"
             "   AND l.producto_id = m.producto_id ORDER BY l.rowid LIMIT 1)"
             "  WHEN 'devolucion' THEN -(SELECT l.costo FROM venta_lineas l WHERE l.venta_id = m.documento_id"
             "   AND l.producto_id = m.producto_id ORDER BY l.rowid LIMIT 1)"
             "  WHEN 'compra' THEN (SELECT SUM(l.costo_total) FROM compra_lineas l WHERE l.compra_id = m.documento_id"
             "   AND l.producto_id = m.producto_id) END"
             " FROM (SELECT *, rowid AS fila, SUM(cantidad) OVER (ORDER BY ocurrido_en, rowid) AS saldo"
             "  FROM movimientos_stock WHERE producto_id = ?1) m ORDER BY m.ocurrido_en DESC, m.fila DESC LIMIT ?2",
             producto, limite)) {
        k.movimientos.push_back({fecha, tipo, documento, cantidad, saldo, costo});
    }
    return k;
}

// Recent shrinkages, newest first; rowid settles those of the same instant in favour of the later
// insert. Lines without cost still count in products and units and add 0 to the cost.
std::vector<MermaReciente> mermas_definidas(almacen::Base& b, std::int64_t limite) {
    std::vector<MermaReciente> v;
    for (auto& [id, motivo, productos, unidades, costo, creada] :
         filas<std::string, std::string, std::int64_t, std::int64_t, std::int64_t, std::string>(
             b, "SELECT m.id, m.motivo, COUNT(l.id), COALESCE(SUM(l.cantidad), 0), COALESCE(SUM(l.costo), 0), m.creada_en"
                " FROM mermas m JOIN merma_lineas l ON l.merma_id = m.id GROUP BY m.id"
                " ORDER BY m.creada_en DESC, m.rowid DESC LIMIT ?1", limite)) {
        v.push_back({id, motivo, productos, unidades, costo, creada});
    }
    return v;
}

// Every supplier's coverage is large enough for each product sold to be suggested, so the
// suggestion's lines are the rows of its query, in their order.
using FilaSugerida = std::tuple<std::string, std::int64_t, std::optional<std::string>, double>;
std::vector<FilaSugerida> sugeridos_definidos(almacen::Base& b, const std::string& desde) {
    std::vector<FilaSugerida> v;
    for (auto& [id, unidades, stock, proveedor] :
         filas<std::string, std::int64_t, std::int64_t, std::optional<std::string>>(
             b,
             "WITH vendidos AS (SELECT l.producto_id AS id, SUM(CASE WHEN v.tipo = 'devolucion' THEN -l.cantidad"
             "  ELSE l.cantidad END) AS u FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id"
             "  WHERE date(v.creada_en, 'localtime') >= ?1 GROUP BY l.producto_id),"
             " ultimos AS (SELECT cl.producto_id, c.proveedor_id, ROW_NUMBER() OVER (PARTITION BY cl.producto_id"
             "  ORDER BY c.creada_en DESC, c.rowid DESC) AS n FROM compra_lineas cl JOIN compras c ON c.id = cl.compra_id)"
             " SELECT p.id, s.u, (SELECT COALESCE(SUM(cantidad), 0) FROM movimientos_stock WHERE producto_id = p.id),"
             "  pr.id FROM vendidos s JOIN productos p ON p.id = s.id"
             " LEFT JOIN ultimos u ON u.producto_id = p.id AND u.n = 1 LEFT JOIN proveedores pr ON pr.id = u.proveedor_id"
             " WHERE p.activo = 1 AND s.u > 0 ORDER BY pr.id IS NULL, pr.nombre, p.nombre, p.id",
             desde)) {
        // The divisor is 28 whatever desde is, and the result keeps two decimals: 10 units give
        // 0.357 and so 0.36. The tuples are compared exactly, doubles included, so this must round
        // as the report does.
        v.emplace_back(id, stock, proveedor, std::round(static_cast<double>(unidades) / 28.0 * 100) / 100);
    }
    return v;
}

// Outside a transaction the reports answer from what the connection keeps in memory, read by
// itself or on another connection and handed over as at start-up; inside one, from the tables
// alone.
enum class Memorias { propias, de_otra_conexion, ninguna };

TEST(Formas, LasMismasFilasQueLaDefinicion) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    // Seed 1 is used in the three modes, so a failure in just one of them points to the memory and
    // not to the query. The other two seeds widen the histories.
    for (const auto& [semilla, memorias] : std::vector<std::pair<std::uint64_t, Memorias>>{
             {1, Memorias::propias},
             {2, Memorias::propias},
             {3, Memorias::propias},
             {1, Memorias::de_otra_conexion},
             {1, Memorias::ninguna}}) {
        SCOPED_TRACE(semilla);
        SCOPED_TRACE(static_cast<int>(memorias));
        Historia h(semilla);
        auto& b = h.base();
        const bool en_transaccion = memorias == Memorias::ninguna;
        if (memorias == Memorias::de_otra_conexion) {
            auto otra = exigir(almacen::Base::abrir(h.ruta()));
            // Both preloads read inside one transaction of the second connection and so see the
            // same state of the database. Each gives back a function that hands what was read to
            // b; the second connection is closed at the end of the block, before any report is
            // asked for.
            ASSERT_TRUE(otra.ejecutar_lote("BEGIN"));
            auto catalogo = exigir(precargar_catalogo_y_lineas(otra));
            auto ultimos = exigir(precargar_pedidos_sugeridos(otra));
            ASSERT_TRUE(otra.ejecutar_lote("COMMIT"));
            catalogo(b);
            ultimos(b);
        }
        if (en_transaccion) ASSERT_TRUE(b.ejecutar_lote("BEGIN"));
        const auto dias = h.dias();
        for (std::size_t i = 0; i < dias.size(); ++i) {
            const std::string& dia = dias[i];
            EXPECT_EQ(registros::respuesta(exigir(resumen_dia(b, dia))), registros::respuesta(resumen_definido(b, dia)))
                << dia;
            // Ranges of one, two and eight places in the list, and one up to its last entry, "".
            // From 25 March they end on the 25th, the 26th, 1 April and "", the last being empty
            // as "" sorts before the start. Near the end of the list a place may fall outside and
            // is skipped.
            for (const std::size_t j : {i, i + 1, i + 7, dias.size() - 1}) {
                if (j >= dias.size()) continue;
                EXPECT_EQ(registros::respuesta(exigir(ganancias(b, dia, dias[j]))),
                          registros::respuesta(ganancias_definidas(b, dia, dias[j])))
                    << dia << " " << dias[j];
            }
            // Both the complete list and its first 5, where ties in name would show if they were
            // cut differently.
            for (const std::int64_t limite : {-1, 5}) {
                EXPECT_EQ(registros::respuesta(exigir(productos_criticos(b, dia, limite))),
                          registros::respuesta(criticos_definidos(b, dia, limite)))
                    << dia << " " << limite;
            }
            std::vector<FilaSugerida> sugeridas;
            for (const PedidoSugerido& p : exigir(pedidos_sugeridos(b, dia))) {
                for (const LineaSugerida& l : p.lineas) sugeridas.emplace_back(l.productoId, l.stock, p.proveedorId, l.demandaDiaria);
            }
            // Grouped by supplier in the order each first appears, lines keeping the query's order.
            std::vector<FilaSugerida> definidas;
            const auto filas_definidas = sugeridos_definidos(b, dia);
            std::vector<bool> tomada(filas_definidas.size(), false);
            // Two suppliers of equal name can alternate in the query's rows, as s0, s4, s0; this
            // makes them s0, s0, s4. For each row not yet taken, the inner loop gathers it and the
            // later ones of its supplier. When row k was taken before, so were its companions, and
            // the pass adds nothing. Products without supplier form a group too, as two empty
            // optionals are equal.
            for (std::size_t k = 0; k < filas_definidas.size(); ++k) {
                for (std::size_t m = k; m < filas_definidas.size(); ++m) {
                    if (tomada[m] || std::get<2>(filas_definidas[m]) != std::get<2>(filas_definidas[k])) continue;
                    tomada[m] = true;
                    definidas.push_back(filas_definidas[m]);
                }
            }
            EXPECT_EQ(sugeridas, definidas) << dia;
        }
        for (const std::string& p : h.productos()) {
            // A limit of 0 gives the summary without movements; 3 checks that the balance of the
            // latest ones includes the older ones left out.
            for (const std::int64_t limite : {-1, 0, 3}) {
                EXPECT_EQ(registros::respuesta(exigir(kardex(b, p, limite))), registros::respuesta(kardex_definido(b, p, limite)))
                    << p << " " << limite;
            }
        }
        for (const std::int64_t limite : {-1, 0, 10}) {
            EXPECT_EQ(registros::respuesta(exigir(mermas_recientes(b, limite))),
                      registros::respuesta(mermas_definidas(b, limite)));
        }
        if (en_transaccion) ASSERT_TRUE(b.ejecutar_lote("COMMIT"));
    }
}

// The open debts and the recent purchases as their own queries define them, over every purchase.
std::vector<CuentaPorPagar> deudas_definidas(almacen::Base& b) {
    // A purchase is open while it was made on credit and its payments stay below its total. This
    // leaves out those with a total of 0 and those paid beyond it, so the balance, total - pagado,
    // is positive in each row. Debts without a due date go last, and equal dates are settled by
    // creation and then by insertion.
    std::vector<CuentaPorPagar> v;
    for (auto& [id, proveedor, tipo, folio, total, pagado, vence, creada] :
         filas<std::string, std::string, std::string, std::optional<std::string>, std::int64_t, std::int64_t,
               std::optional<std::string>, std::string>(
             b, "SELECT c.id, p.nombre, c.tipo_documento, c.folio_documento, c.total,"
                " COALESCE((SELECT SUM(g.monto) FROM pagos_proveedor g WHERE g.compra_id = c.id), 0) AS pagado,"
                " c.vence_en, c.creada_en FROM compras c JOIN proveedores p ON p.id = c.proveedor_id"
                " WHERE c.pago = 'credito' AND c.total > pagado"
                " ORDER BY c.vence_en IS NULL, c.vence_en, c.creada_en, c.rowid")) {
        v.push_back({id, proveedor, tipo, folio, total, pagado, total - pagado, vence, creada});
    }
    return v;
}

std::vector<CompraReciente> compras_definidas(almacen::Base& b, std::int64_t limite) {
    // Takes purchases of any kind, paid or not. The limit is applied after ordering by instant and
    // insertion, which decides which of several purchases of one instant are shown.
    std::vector<CompraReciente> v;
    for (auto& [id, proveedor, tipo, folio, total, pago, creada] :
         filas<std::string, std::string, std::string, std::optional<std::string>, std::int64_t, std::string, std::string>(
             b, "SELECT c.id, p.nombre, c.tipo_documento, c.folio_documento, c.total, c.pago, c.creada_en"
                " FROM compras c JOIN proveedores p ON p.id = c.proveedor_id ORDER BY c.creada_en DESC, c.rowid DESC"
                " LIMIT ?1", limite)) {
        v.push_back({id, proveedor, tipo, folio, total, pago, creada});
    }
    return v;
}

// What the reports keep in memory (the negative stocks, the last supplier of each product, the
// bound of the open debts, the catalogue, the recent sale lines) follows every write of the
// connection, forgets a rolled-back one and a write of another connection: after each step the reports answer what their definitions do.
TEST(Formas, LasMemoriasSiguenCadaEscritura) {
    const prueba::ZonaHoraria santiago("America/Santiago");
    for (const std::uint64_t semilla : {4u, 5u}) {
        SCOPED_TRACE(semilla);
        Historia h(semilla);
        auto& b = h.base();
        // Stays open through all the steps, so its writes come from outside while b holds its
        // memories. b isn't told about them and has to notice by itself.
        auto otra = exigir(almacen::Base::abrir(h.ruta()));
        // A generator apart from that of the history: it chooses the kind of step and the products
        // that the other connection touches.
        std::mt19937 azar(static_cast<unsigned>(semilla));
        for (int paso = 0; paso < 60; ++paso) {
            SCOPED_TRACE(paso);
            // One step in ten is undone, one comes from the other connection and the remaining
            // eight are kept writes of b.
            const unsigned que = azar() % 10;
            if (que == 0) {
                // Written and undone.
                ASSERT_TRUE(b.ejecutar_lote("BEGIN"));
                // paso * 10 + k gives each write its own number, one that no earlier step has
                // kept. Later steps may use it again, since these rows are gone after the
                // ROLLBACK.
                for (int k = 0; k < 3; ++k) h.escribir(paso * 10 + k);
                ASSERT_TRUE(b.ejecutar_lote("ROLLBACK"));
            } else if (que == 1) {
                // One write for several of the things remembered: stock that may turn negative, a
                // payment of 1 on the newest credit purchase and a product switched on or off. If
                // there is no credit purchase, the SELECT is empty and no payment is added. The
                // instant 't' is no date, but the stock counts whatever its date.
                ASSERT_TRUE(otra.ejecutar_lote(
                    "INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion, documento_id,"
                    " ocurrido_en) VALUES ('otra" + std::to_string(paso) + "', 'p" + std::to_string(azar() % 30) +
                    "', -9, 'ajuste_inicial', 'sin lote', 'bodega principal', 'x', 't');"
                    "INSERT INTO pagos_proveedor (id, compra_id, monto, origen, pagado_en)"
                    " SELECT 'otra" + std::to_string(paso) + "', id, 1, 'transferencia', 't' FROM compras"
                    " WHERE pago = 'credito' ORDER BY rowid DESC LIMIT 1;"
                    "UPDATE productos SET activo = 1 - activo WHERE id = 'p" + std::to_string(azar() % 30) + "'"));
            } else {
                h.escribir(paso);
            }
            // The start day alternates between a later and an earlier one, so sale lines kept for
            // 1 April aren't enough for the next step, which asks from 25 March.
            const std::string dia = paso % 2 == 0 ? "2025-04-01" : "2025-03-25";
            EXPECT_EQ(registros::respuesta(exigir(productos_criticos(b, dia, -1))),
                      registros::respuesta(criticos_definidos(b, dia, -1)));
            EXPECT_EQ(registros::respuesta(exigir(ganancias(b, dia, "2025-04-14"))),
                      registros::respuesta(ganancias_definidas(b, dia, "2025-04-14")));
            // Just the product and its supplier are compared, sorted on both sides, since the
            // supplier is what is remembered here. Order, stock and demand are checked in the test
            // above.
            std::vector<std::pair<std::string, std::optional<std::string>>> sugeridas, definidas;
            for (const PedidoSugerido& p : exigir(pedidos_sugeridos(b, dia))) {
                for (const LineaSugerida& l : p.lineas) sugeridas.emplace_back(l.productoId, p.proveedorId);
            }
            for (const auto& f : sugeridos_definidos(b, dia)) definidas.emplace_back(std::get<0>(f), std::get<2>(f));
            std::sort(sugeridas.begin(), sugeridas.end());
            std::sort(definidas.begin(), definidas.end());
            EXPECT_EQ(sugeridas, definidas);
            // The debts come after the other reports in each step, so they also show that asking
            // for those hasn't disturbed what is remembered about purchases and payments.
            EXPECT_EQ(registros::respuesta(exigir(cuentas_por_pagar(b))), registros::respuesta(deudas_definidas(b)));
            EXPECT_EQ(registros::respuesta(exigir(compras_recientes(b, 7))), registros::respuesta(compras_definidas(b, 7)));
        }
    }
}

}  // namespace
}  // namespace pos
