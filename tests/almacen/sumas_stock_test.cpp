// The ledger's sums kept in memory, against the direct queries. Random histories of
// sales, returns, purchases, recipe changes, transactions rolled back, statements undone
// halfway and writes from a second connection; after the steps, every read that takes its
// stock from memory (a product, the code search, a pack's components), the recent list and
// the customers' balances (served by migration 24's indexes) must answer exactly what the
// direct queries answer.

#include "almacen/sumas_stock.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "almacen/preparar.hpp"
#include "apoyo/compras.hpp"
#include "apoyo/referencia.hpp"
#include "apoyo/tienda.hpp"
#include "catalogo/packs.hpp"
#include "catalogo/productos.hpp"
#include "compras/compras.hpp"
#include "ventas/busqueda.hpp"
#include "ventas/clientes.hpp"
#include "ventas/costos.hpp"
#include "ventas/devoluciones.hpp"
#include "ventas/ventas.hpp"

namespace pos {
namespace {

template <class R>
void exigir(const R& r) {
    if (!r) throw std::runtime_error(r.error());
}

almacen::Base segunda_conexion(const std::string& ruta) {
    auto base = almacen::Base::abrir(ruta);
    exigir(base);
    exigir(almacen::preparar_base(*base));
    return std::move(*base);
}

const char* const kUnidades[] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "inactivo"};
const char* const kKilos[] = {"k0", "k1"};
const char* const kPacks[] = {"pk0", "pk1"};

struct VentaHecha {
    Venta venta;
    std::vector<std::int64_t> devueltas;  // per line
};

class HistoriaAlAzar : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : kUnidades) tienda.producto(id, "u", std::nullopt, std::string(id) != "inactivo");
        for (const char* id : kKilos) tienda.producto(id, "kg", 9000);
        for (const char* id : kPacks) tienda.producto(id);
        tienda.receta("pk0", {{"p1", 2}, {"p2", 1}});
        tienda.receta("pk1", {{"p3", 3}});
        // Two products share a barcode; a pack that had rows of its own before its recipe.
        tienda.ejecutar("UPDATE productos SET codigo_barras = '7801' WHERE id IN ('p0', 'p5')");
        tienda.movimiento("pk1", 7);
        for (const char* id : kUnidades) tienda.movimiento(id, 20);
        tienda.capa("capa-p1", "p1", 10, 7000);
        tienda.cliente("corto", "Cliente con poco crédito", 3000);
        tienda.cliente("largo", "Cliente sin límite", 0);
        prueba::proveedor(tienda, "prov", "Distribuidora");
        otra = std::make_unique<almacen::Base>(segunda_conexion(tienda.ruta()));
    }

    std::int64_t al_azar(std::int64_t desde, std::int64_t hasta) {
        return std::uniform_int_distribution<std::int64_t>(desde, hasta)(rng);
    }
    template <class T, std::size_t N>
    std::string uno_de(const T (&lista)[N]) {
        return lista[al_azar(0, N - 1)];
    }
    std::string producto_al_azar() {
        const std::int64_t k = al_azar(0, 9);
        if (k < 6) return uno_de(kUnidades);
        if (k < 8) return uno_de(kKilos);
        return uno_de(kPacks);
    }
    std::string nuevo_id(const std::string& prefijo) { return prefijo + std::to_string(++contador); }
    // Few instants and two terminals: documents that tie on the recent list's order.
    std::string instante() { return "2025-03-07T12:00:0" + std::to_string(al_azar(0, 3)) + ".000Z"; }

    void vender() {
        std::vector<prueba::LineaPrueba> lineas;
        const std::int64_t n = al_azar(1, 4);
        for (std::int64_t k = 0; k < n; ++k) {
            const std::string id = producto_al_azar();
            const bool kg = id[0] == 'k';
            lineas.push_back({id, 990, kg ? al_azar(100, 2500) : al_azar(1, 3), 0, kg ? "kg" : "u"});
        }
        // A line of no product fails inside the transaction, after other lines moved stock.
        if (al_azar(0, 19) == 0) lineas.push_back({"no-existe", 990, 1});
        const std::int64_t medio = al_azar(0, 3);
        Venta v = prueba::venta_de(nuevo_id("v"), lineas, medio == 0 ? "efectivo" : medio == 1 ? "debito" : "fiado",
                                   instante(), al_azar(0, 1) == 0 ? "CAJA01" : "CAJA02");
        // The customer with little credit refuses most credit sales, inside the transaction.
        if (medio >= 2) v.clienteId = medio == 2 ? "corto" : "largo";
        if (registrar_venta(tienda.base(), v)) ventas.push_back({v, std::vector<std::int64_t>(v.lineas.size(), 0)});
    }

    void devolver() {
        if (ventas.empty()) return;
        VentaHecha& hecha = ventas[static_cast<std::size_t>(al_azar(0, static_cast<std::int64_t>(ventas.size()) - 1))];
        const auto idx = static_cast<std::size_t>(al_azar(0, static_cast<std::int64_t>(hecha.venta.lineas.size()) - 1));
        const Linea& linea = hecha.venta.lineas[idx];
        const std::int64_t quedan = linea.cantidad - hecha.devueltas[idx];
        if (quedan < 1) return;
        const std::int64_t cantidad = linea.unidad == "kg" ? quedan : al_azar(1, quedan);
        const std::int64_t subtotal = monto_proporcional(linea.subtotal, cantidad, linea.cantidad);
        if (subtotal < 1) return;
        Devolucion d;
        d.id = nuevo_id("d");
        d.ventaOrigenId = hecha.venta.id;
        d.terminal = hecha.venta.terminal;
        d.creadaEn = instante();
        d.pais = "CL";
        const std::int64_t neto = (subtotal * 20000 + 11900) / 23800;
        d.totales = Totales{subtotal, neto, subtotal - neto, 1900};
        d.lineas.push_back(LineaDevuelta{d.id + "-l", linea.id, cantidad, subtotal});
        d.pago = PagoReembolso{d.id + "-p", hecha.venta.pagos[0].medio, subtotal, 0, subtotal};
        if (registrar_devolucion(tienda.base(), d)) hecha.devueltas[idx] += cantidad;
    }

    void comprar() {
        std::vector<prueba::LineaCompraPrueba> lineas;
        for (std::int64_t k = al_azar(1, 3); k > 0; --k) {
            const std::string id = al_azar(0, 3) == 0 ? uno_de(kKilos) : uno_de(kUnidades);
            lineas.push_back({id, id[0] == 'k' ? al_azar(500, 5000) : al_azar(1, 12), al_azar(100, 900), id[0] == 'k'});
        }
        exigir(registrar_compra(tienda.base(), prueba::compra_de(nuevo_id("c"), "prov", lineas)));
    }

    void cambiar_receta() {
        std::vector<ComponenteNuevo> componentes;
        if (al_azar(0, 3) > 0) {
            componentes.push_back({"p1", al_azar(1, 3)});
            if (al_azar(0, 1) == 0) componentes.push_back({"p4", al_azar(1, 2)});
        }
        exigir(guardar_pack(tienda.base(), "CAJA01", "pk0", componentes, "2025-03-07T12:00:00.000Z"));
    }

    void insertar_movimiento(almacen::Base& base, const std::string& producto, std::int64_t cantidad) {
        exigir(base.ejecutar("INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion,"
                             " documento_id, ocurrido_en) VALUES (?1, ?2, ?3, 'merma', 'sin lote', 'bodega principal',"
                             " 'doc', '2025-03-07T12:00:00.000Z')",
                             nuevo_id("m"), producto, cantidad));
    }

    // Inside a transaction the memo steps aside: the reads see the uncommitted rows, and
    // after the rollback they are gone.
    void deshacer_transaccion() {
        exigir(tienda.base().ejecutar_lote("BEGIN DEFERRED"));
        for (std::int64_t k = al_azar(1, 3); k > 0; --k) insertar_movimiento(tienda.base(), uno_de(kUnidades), -5);
        comparar("dentro de una transacción");
        exigir(tienda.base().ejecutar_lote("ROLLBACK"));
    }

    // Inside a transaction that goes on to commit: a statement writes its first row, then the
    // second one's key fails and the statement alone is undone; the next row reuses the rowid.
    void deshacer_sentencia() {
        exigir(tienda.base().ejecutar_lote("BEGIN DEFERRED"));
        insertar_movimiento(tienda.base(), "p2", 1);
        const std::string repetido = nuevo_id("m");
        auto r = tienda.base().ejecutar(
            "INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion, documento_id,"
            " ocurrido_en) VALUES (?1, ?2, 40, 'merma', 'sin lote', 'bodega principal', 'doc', 'x'),"
            " (?1, ?2, 40, 'merma', 'sin lote', 'bodega principal', 'doc', 'x')",
            repetido, uno_de(kUnidades));
        EXPECT_FALSE(r);
        insertar_movimiento(tienda.base(), uno_de(kUnidades), 2);
        exigir(tienda.base().ejecutar_lote("COMMIT"));
    }

    void escribir_desde_otra_conexion() {
        if (al_azar(0, 2) == 0) {
            exigir(otra->ejecutar("UPDATE pack_componentes SET cantidad = ?1 WHERE pack_id = 'pk1'", al_azar(1, 4)));
        } else {
            insertar_movimiento(*otra, producto_al_azar(), al_azar(-9, 9));
        }
    }

    void comparar(const std::string& donde) {
        SCOPED_TRACE(donde);
        auto& base = tienda.base();
        std::vector<std::string> todos(std::begin(kUnidades), std::end(kUnidades));
        todos.insert(todos.end(), std::begin(kKilos), std::end(kKilos));
        todos.insert(todos.end(), std::begin(kPacks), std::end(kPacks));
        for (const std::string& id : todos) {
            EXPECT_EQ(prueba::como_respuesta(leer_producto(base, id)),
                      prueba::como_respuesta(prueba::leer_producto_directo(base, id)))
                << id;
            const std::string codigo = "C-" + id;
            EXPECT_EQ(prueba::como_respuesta(buscar_por_codigo(base, codigo)),
                      prueba::como_respuesta(prueba::buscar_por_codigo_directo(base, codigo)))
                << codigo;
        }
        EXPECT_EQ(prueba::como_respuesta(buscar_por_codigo(base, "7801")),
                  prueba::como_respuesta(prueba::buscar_por_codigo_directo(base, "7801")));
        for (const char* pack : kPacks) {
            EXPECT_EQ(prueba::como_respuesta(componentes_pack(base, pack)),
                      prueba::como_respuesta(prueba::componentes_pack_directo(base, pack)));
        }
        EXPECT_EQ(prueba::como_respuesta(buscar_clientes(base, "", -1)),
                  prueba::como_respuesta(prueba::buscar_clientes_directo(base, "", -1)));
        for (const std::int64_t limite : {0, 1, 3, 15, -1}) {
            EXPECT_EQ(prueba::como_respuesta(ventas_recientes(base, limite)),
                      prueba::como_respuesta(prueba::ventas_recientes_directo(base, limite)))
                << "limite " << limite;
        }
    }

    prueba::Tienda tienda;
    std::unique_ptr<almacen::Base> otra;
    std::mt19937 rng;
    std::vector<VentaHecha> ventas;
    int contador = 0;
};

TEST_F(HistoriaAlAzar, CadaLecturaDesdeMemoriaEsLaDirecta) {
    for (const unsigned semilla : {1u, 2u, 3u}) {
        rng.seed(semilla);
        for (int paso = 0; paso < 150; ++paso) {
            const std::int64_t que = al_azar(0, 99);
            if (que < 40) vender();
            else if (que < 55) devolver();
            else if (que < 63) comprar();
            else if (que < 68) cambiar_receta();
            else if (que < 76) deshacer_transaccion();
            else if (que < 81) deshacer_sentencia();
            else if (que < 91) escribir_desde_otra_conexion();
            else insertar_movimiento(tienda.base(), producto_al_azar(), al_azar(-3, 3));
            if (al_azar(0, 1) == 0) comparar("semilla " + std::to_string(semilla) + ", paso " + std::to_string(paso));
            if (HasFailure()) return;
        }
    }
    comparar("al final");
    EXPECT_GT(ventas.size(), 100u);
}

// Quantities beyond 32 bits take the memo out of the way: the direct sum answers, also
// when it overflows 64 bits and fails. SQLite's SUM fails at the first partial sum that
// leaves 64 bits, so the order matters: rows are summed in the order of time, as before
// migration 24, and huge entries and exits that never took the stock out of range read.
TEST(SumasStock, ConCantidadesFueraDeRangoRespondeLaSumaDirecta) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kEnorme = 5000000000000000000LL;
    const struct {
        const char* caso;
        std::vector<std::int64_t> cantidades;  // in the order of time
        bool legible;
    } casos[] = {
        {"sin filas", {}, true},
        {"negativo", {5, -9}, true},
        {"justo en 32 bits", {2147483647, -2147483648LL}, true},
        {"más allá de 32 bits", {3000000000LL, 5}, true},
        {"entradas y salidas enormes que nunca salen de 64 bits", {kEnorme, -kEnorme, kEnorme, -kEnorme}, true},
        {"desborda 64 bits", {kMax, 1}, false},
        {"desborda y vuelve", {kMax, 1, -1}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        prueba::Tienda tienda;
        tienda.producto("p");
        tienda.producto("pack");
        tienda.receta("pack", {{"p", 2}});
        // Read once, so that the memo is in use before the rows arrive.
        ASSERT_TRUE(leer_producto(tienda.base(), "p"));
        int segundo = 0;
        for (const std::int64_t q : c.cantidades) {
            exigir(tienda.base().ejecutar(
                "INSERT INTO movimientos_stock (id, producto_id, cantidad, tipo, lote, ubicacion, documento_id,"
                " ocurrido_en) VALUES (?1, 'p', ?2, 'compra', 'sin lote', 'bodega principal', 'doc', ?3)",
                "m" + std::to_string(segundo), q, "2025-01-01T00:00:0" + std::to_string(segundo) + ".000Z"));
            ++segundo;
        }
        EXPECT_EQ(static_cast<bool>(leer_producto(tienda.base(), "p")), c.legible);
        for (const char* id : {"p", "pack"}) {
            EXPECT_EQ(prueba::como_respuesta(leer_producto(tienda.base(), id)),
                      prueba::como_respuesta(prueba::leer_producto_directo(tienda.base(), id)))
                << id;
        }
        EXPECT_EQ(prueba::como_respuesta(buscar_productos(tienda.base(), "producto", 8)),
                  prueba::como_respuesta(prueba::buscar_productos_directo(tienda.base(), "producto", 8)));
    }
}

}  // namespace
}  // namespace pos
