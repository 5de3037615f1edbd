// Sales through pos-ipc, the way the sale screen records them, and a till killed while it
// records sales and returns.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "almacen/base.hpp"
#include "almacen/mantenimiento.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"
#include "registros/devolucion.hpp"
#include "registros/marco.hpp"
#include "registros/venta.hpp"

namespace pos {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class VentasIpc : public ::testing::Test {
protected:
    fs::path ruta_base() const { return xdg.ruta() / "com.mercavanti.pos" / "pos.db"; }

    // pos.db prepared before the first start, with the catalogue rows written straight.
    void preparar(const std::string& sql) {
        fs::create_directories(ruta_base().parent_path());
        auto base = almacen::Base::abrir(ruta_base().string());
        ASSERT_TRUE(base) << base.error();
        ASSERT_TRUE(almacen::preparar_base(*base));
        auto r = base->ejecutar_lote(sql);
        ASSERT_TRUE(r) << r.error();
    }

    almacen::Base abrir() {
        auto base = almacen::Base::abrir(ruta_base().string());
        if (!base) throw std::runtime_error(base.error());
        return std::move(*base);
    }

    std::int64_t contar(almacen::Base& base, const std::string& sql) {
        auto v = base.valor<std::int64_t>(sql);
        if (!v) throw std::runtime_error(v.error() + ": " + sql);
        return *v;
    }

    prueba::OpcionesIpc opciones() const { return prueba::OpcionesIpc{xdg.ruta(), {}, {}, false}; }

    // Every answered sale is stored under the folio it was answered with.
    void esperar_folios(almacen::Base& base, const std::map<std::string, std::string>& respondidas) {
        for (const auto& [venta_id, folio] : respondidas) {
            auto f = base.valor<std::int64_t>("SELECT numero FROM ventas WHERE id = ?1", venta_id);
            ASSERT_TRUE(f) << venta_id << ": " << f.error();
            char esperado[32];
            std::snprintf(esperado, sizeof esperado, "CAJA01-%06lld", static_cast<long long>(*f));
            EXPECT_EQ(folio, esperado);
        }
    }

    // After a kill: the file is sound, every answered sale is stored under the folio it was
    // answered with, and the numbers run 1..N without a gap (a rolled-back sale takes none).
    void revisar_tras_matar(almacen::Base& base, const std::map<std::string, std::string>& respondidas) {
        EXPECT_EQ(*base.valor<std::string>("PRAGMA integrity_check"), "ok");
        const std::int64_t ventas = contar(base, "SELECT COUNT(*) FROM ventas");
        EXPECT_GE(ventas, static_cast<std::int64_t>(respondidas.size()));
        EXPECT_EQ(contar(base, "SELECT COALESCE(MAX(numero), 0) FROM ventas"), ventas);
        esperar_folios(base, respondidas);
    }

    prueba::DirectorioTemporal xdg;
};

json venta_minima(const std::string& id, const std::string& creada_en) {
    // What the page sends: descuento and unidad left off, no customer.
    return json::parse(R"({"id":")" + id + R"(","terminal":"CAJA01","creadaEn":")" + creada_en +
                       R"(","pais":"CL","totales":{"total":1500,"neto":1261,"iva":239,"tasaIvaPb":1900},)"
                       R"("lineas":[{"id":")" + id + R"(-l","productoId":"p1","codigo":"780001","nombre":"Pan",)"
                       R"("precioUnitario":750,"cantidad":2,"subtotal":1500,"lote":"sin lote",)"
                       R"("ubicacion":"bodega principal"}],)"
                       R"("pagos":[{"id":")" + id + R"(-p","medio":"efectivo","totalDocumento":1500,)"
                       R"("ajusteRedondeo":0,"totalCobrado":1500,"montoRecibido":2000,"vuelto":500}]})");
}

TEST_F(VentasIpc, VentaDeLaPantallaDeVenta) {
    preparar("INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p1', '780001', 'Pan', 750);");
    prueba::ProcesoIpc p(opciones());
    EXPECT_EQ(p.pedir("resumen_turno", {{"terminal", "CAJA01"}})["ok"], nullptr);

    EXPECT_EQ(p.pedir("registrar_venta", {{"venta", venta_minima("v1", "2025-03-07T12:00:00.000Z")}})["ok"],
              "CAJA01-000001");
    const json resumen = p.pedir("resumen_turno", {{"terminal", "CAJA01"}})["ok"];
    EXPECT_EQ(resumen["numero"], 1);
    EXPECT_EQ(resumen["abiertoEn"], "2025-03-07T12:00:00.000Z");
    EXPECT_EQ(resumen["fondoInicial"], 0);
    EXPECT_EQ(resumen["ventas"], 1);
    EXPECT_EQ(resumen["porMedio"], json::parse(R"([{"medio":"efectivo","total":1500}])"));
    EXPECT_EQ(resumen["efectivoEsperado"], 1500);

    EXPECT_EQ(p.pedir("registrar_venta", {{"venta", venta_minima("v2", "2025-03-07T12:01:00.000Z")}})["ok"],
              "CAJA01-000002");

    // A refused sale answers its text; a missing argument the shell's.
    json mala = venta_minima("v3", "2025-03-07T12:02:00.000Z");
    mala["pagos"][0]["vuelto"] = 499;
    EXPECT_EQ(p.pedir("registrar_venta", {{"venta", mala}})["err"], "El pago no cuadra con el total");
    EXPECT_EQ(p.pedir("registrar_venta")["err"],
              "invalid args `venta` for command `registrar_venta`: command registrar_venta missing required key venta");

    EXPECT_EQ(p.pedir("ventas_recientes", {{"limite", 1}})["ok"],
              json::parse(R"([{"id":"v2","folio":"CAJA01-000002","creadaEn":"2025-03-07T12:01:00.000Z",)"
                          R"("total":1500,"totalCobrado":1500,"tipo":"venta"}])"));
    const json venta = p.pedir("obtener_venta", {{"id", "v1"}})["ok"];
    EXPECT_EQ(venta["folio"], "CAJA01-000001");
    EXPECT_EQ(venta["lineas"][0]["unidad"], "u");
    EXPECT_EQ(venta["lineas"][0]["devuelta"], 0);
    EXPECT_EQ(p.pedir("obtener_venta", {{"id", "nadie"}}), (json{{"id", 9}, {"ok", nullptr}}));
    EXPECT_EQ(p.terminar(), 0);

    auto base = abrir();
    auto cuerpo = base.valor<std::string>("SELECT cuerpo FROM outbox WHERE json_extract(cuerpo, '$.id') = 'v1'");
    ASSERT_TRUE(cuerpo) << cuerpo.error();
    EXPECT_EQ(*cuerpo,
              R"({"creadaEn":"2025-03-07T12:00:00.000Z","folio":"CAJA01-000001","id":"v1",)"
              R"("lineas":[{"cantidad":2,"codigo":"780001","descuento":0,"id":"v1-l","lote":"sin lote",)"
              R"("nombre":"Pan","precioUnitario":750,"productoId":"p1","subtotal":1500,)"
              R"("ubicacion":"bodega principal","unidad":"u"}],)"
              R"("pagos":[{"ajusteRedondeo":0,"id":"v1-p","medio":"efectivo","montoRecibido":2000,)"
              R"("totalCobrado":1500,"totalDocumento":1500,"vuelto":500}],)"
              R"("pais":"CL","terminal":"CAJA01","totales":{"iva":239,"neto":1261,"tasaIvaPb":1900,"total":1500}})");
    EXPECT_EQ(contar(base, "SELECT COUNT(*) FROM outbox"), 2);
}

// One program per till: a second pos-ipc on the same data directory is refused at once with a
// Spanish text, and the first one goes on selling and loses nothing.
TEST_F(VentasIpc, SegundoProgramaEnLaMismaCarpetaSeRechaza) {
    preparar("INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p1', '780001', 'Pan', 750);");
    prueba::ProcesoIpc primero(opciones());
    int folios = 0;
    auto vender = [&](int n) {
        const json r = primero.pedir("registrar_venta", {{"venta", venta_minima("v" + std::to_string(n),
                                                                                "2025-03-07T12:00:00.000Z")}});
        ASSERT_TRUE(r.contains("ok")) << r.dump();
        ++folios;
    };
    for (int i = 1; i <= 20; ++i) vender(i);

    auto segundo = prueba::correr_ipc(opciones(), {R"({"id":1,"cmd":"hay_usuarios","args":{}})"});
    EXPECT_NE(segundo.codigo, 0);
    EXPECT_TRUE(segundo.lineas.empty());
    EXPECT_NE(segundo.errores.find("Mercavanti POS ya está abierto en esta caja"), std::string::npos)
        << segundo.errores;

    for (int i = 21; i <= 40; ++i) vender(i);
    EXPECT_EQ(primero.terminar(), 0);
    auto base = abrir();
    EXPECT_EQ(contar(base, "SELECT COUNT(*) FROM ventas"), folios);
    EXPECT_EQ(contar(base, "SELECT COUNT(*) FROM outbox WHERE tipo = 'venta.registrada'"), folios);

    // Once the first has ended, the next start takes the till.
    EXPECT_EQ(prueba::correr_ipc(opciones(), {}).codigo, 0);
}

// -------------------------------------------------------------------------------------
// SIGKILL while recording: every answered sale is whole, nothing partial exists.

constexpr int kProductos = 9;           // plus one pack of two of them: 10 lines, 11 movements
constexpr std::int64_t kCapa = 1000000;  // units in each product's one layer

std::string catalogo_crash() {
    std::string sql;
    for (int i = 0; i < kProductos; ++i) {
        const std::string id = "p" + std::to_string(i);
        sql += "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('" + id + "', 'C" + id +
               "', 'Producto " + id + "', 100);";
        sql += "INSERT INTO capas_costo (id, producto_id, origen, documento_id, creada_en, lote, ubicacion,"
               " cantidad_restante, costo_restante) VALUES ('capa-" + id + "', '" + id +
               "', 'compra', 'c', '2025-01-01T00:00:00.000Z', 'sin lote', 'bodega principal', " +
               std::to_string(kCapa) + ", " + std::to_string(kCapa * 7) + ");";
    }
    sql += "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('pack', 'CPACK', 'Pack', 250);"
           "INSERT INTO pack_componentes VALUES ('pack', 'p0', 2), ('pack', 'p1', 1);"
           "INSERT INTO clientes (id, nombre, limite_credito, creado_en) VALUES ('cli', 'Ana', 0, 't');";
    return sql;
}

json venta_crash(int n) {
    Venta v;
    v.id = "venta-" + std::to_string(n);
    v.terminal = "CAJA01";
    char instante[32];
    std::snprintf(instante, sizeof instante, "2025-03-07T%02d:%02d:%02d.%03dZ", 8 + n / 3600000 % 12, n / 60000 % 60,
                  n / 1000 % 60, n % 1000);
    v.creadaEn = instante;
    v.pais = "CL";
    std::int64_t total = 0;
    for (int i = 0; i <= kProductos; ++i) {
        const bool pack = i == kProductos;
        Linea l;
        l.id = v.id + "-l" + std::to_string(i);
        l.productoId = pack ? "pack" : "p" + std::to_string(i);
        l.codigo = "C" + l.productoId;
        l.nombre = l.productoId;
        l.precioUnitario = pack ? 250 : 100;
        l.cantidad = 1 + i % 3;
        l.subtotal = l.precioUnitario * l.cantidad;
        l.lote = "sin lote";
        l.ubicacion = "bodega principal";
        total += l.subtotal;
        v.lineas.push_back(l);
    }
    v.totales = Totales{total, total * 100 / 119, total - total * 100 / 119, 1900};
    // Every third sale on credit, so the customer's account takes part.
    const std::string medio = n % 3 == 0 ? "fiado" : "efectivo";
    if (n % 3 == 0) v.clienteId = "cli";
    v.pagos.push_back(Pago{v.id + "-p", medio, total, 0, total, total, 0});
    return registros::a_json(v);
}

// Sales of venta_crash sent in batches, one batch always ahead of the answers read, so that a
// kill lands while the till is writing.
class Tandas {
public:
    static constexpr int kTanda = 8;
    Tandas(prueba::ProcesoIpc& p, int& siguiente) : p_(p), siguiente_(siguiente) { enviar(); }
    // Sends one batch more and reads the answers to the one before it.
    void pasar(std::map<std::string, std::string>& respondidas) {
        enviar();
        for (int k = 0; k < kTanda; ++k) {
            auto linea = p_.leer_linea();
            ASSERT_TRUE(linea) << p_.error_estandar();
            const json r = json::parse(*linea);
            ASSERT_TRUE(r.contains("ok")) << *linea;
            respondidas[en_vuelo_.at(r["id"].get<std::int64_t>())] = r["ok"];
        }
    }

private:
    void enviar() {
        for (int k = 0; k < kTanda; ++k) {
            const json venta = venta_crash(siguiente_++);
            en_vuelo_[++id_pedido_] = venta["id"];
            p_.enviar(json{{"id", id_pedido_}, {"cmd", "registrar_venta"}, {"args", {{"venta", venta}}}}.dump());
        }
    }

    prueba::ProcesoIpc& p_;
    int& siguiente_;
    std::map<std::int64_t, std::string> en_vuelo_;  // request id -> sale id
    std::int64_t id_pedido_ = 0;
};

TEST_F(VentasIpc, SigkillMientrasRegistraNoDejaNadaAMedias) {
    preparar(catalogo_crash());
    std::map<std::string, std::string> respondidas;  // sale id -> folio
    std::mt19937 azar(20250307);
    int siguiente = 0;

    for (int ronda = 0; ronda < 4; ++ronda) {
        SCOPED_TRACE(testing::Message() << "ronda " << ronda);
        std::optional<prueba::ProcesoIpc> p(std::in_place, opciones());
        Tandas tandas(*p, siguiente);
        const int objetivo = 100 + static_cast<int>(azar() % 200);
        for (int leidas = 0; leidas < objetivo; leidas += Tandas::kTanda) {
            ASSERT_NO_FATAL_FAILURE(tandas.pasar(respondidas));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(azar() % 2000));
        p.reset();  // SIGKILL with two batches still in flight

        auto base = abrir();
        revisar_tras_matar(base, respondidas);
        // Every recorded sale is whole (its parts counted per sale in one pass each)...
        const std::pair<const char*, std::int64_t> partes[] = {
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT venta_id, COUNT(*) n FROM venta_lineas GROUP BY venta_id) l"
             " ON l.venta_id = v.id WHERE COALESCE(l.n, 0) <> 10", 0},
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT venta_id, COUNT(*) n FROM venta_pagos GROUP BY venta_id) p"
             " ON p.venta_id = v.id WHERE COALESCE(p.n, 0) <> 1", 0},
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT documento_id, COUNT(*) n FROM movimientos_stock"
             " GROUP BY documento_id) m ON m.documento_id = v.id WHERE COALESCE(m.n, 0) <> 11", 0},
            {"SELECT COUNT(*) FROM venta_lineas l LEFT JOIN (SELECT venta_linea_id, COUNT(*) n"
             " FROM venta_linea_componentes GROUP BY venta_linea_id) c ON c.venta_linea_id = l.id"
             " WHERE COALESCE(c.n, 0) <> (CASE l.producto_id WHEN 'pack' THEN 2 ELSE 0 END)", 0},
            // The layers covered every line, so each line's takes add up to what left with it.
            {"SELECT COUNT(*) FROM venta_lineas l LEFT JOIN (SELECT venta_linea_id, SUM(cantidad) n FROM consumos_capa"
             " GROUP BY venta_linea_id) c ON c.venta_linea_id = l.id"
             " WHERE l.costo IS NULL OR COALESCE(c.n, 0) <> l.cantidad * (CASE l.producto_id WHEN 'pack' THEN 3 ELSE 1 END)",
             0},
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT json_extract(cuerpo, '$.id') id,"
             " json_extract(cuerpo, '$.folio') folio, COUNT(*) n FROM outbox WHERE tipo = 'venta.registrada'"
             " GROUP BY 1, 2) o ON o.id = v.id AND o.folio = v.terminal || '-' || printf('%06d', v.numero)"
             " WHERE COALESCE(o.n, 0) <> 1", 0},
            {"SELECT COUNT(*) FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id"
             " LEFT JOIN (SELECT documento_id, SUM(monto) s, COUNT(*) n FROM cuenta_corriente GROUP BY documento_id) k"
             " ON k.documento_id = v.id"
             " WHERE p.medio = 'fiado' AND (COALESCE(k.n, 0) <> 1 OR k.s <> p.total_cobrado)", 0},
            // ...and nothing exists without its sale.
            {"SELECT COUNT(*) FROM movimientos_stock WHERE tipo = 'venta' AND documento_id NOT IN (SELECT id FROM ventas)", 0},
            {"SELECT COUNT(*) FROM consumos_capa WHERE venta_linea_id NOT IN (SELECT id FROM venta_lineas)", 0},
            {"SELECT COUNT(*) FROM venta_linea_componentes WHERE venta_linea_id NOT IN (SELECT id FROM venta_lineas)", 0},
            {"SELECT COUNT(*) FROM outbox WHERE json_extract(cuerpo, '$.id') NOT IN (SELECT id FROM ventas)", 0},
            {"SELECT COUNT(*) FROM cuenta_corriente WHERE documento_id NOT IN (SELECT id FROM ventas)", 0},
            {"SELECT COUNT(*) FROM turnos WHERE cerrado_en IS NULL", 1},
            // Each layer's remainder and what left it add up to what entered.
            {"SELECT COUNT(*) FROM capas_costo k LEFT JOIN (SELECT capa_id, SUM(cantidad) n, SUM(costo) c"
             " FROM consumos_capa GROUP BY capa_id) c ON c.capa_id = k.id"
             " WHERE k.cantidad_restante + COALESCE(c.n, 0) <> 1000000 OR k.costo_restante + COALESCE(c.c, 0) <> 7000000",
             0},
        };
        for (const auto& [sql, esperado] : partes) EXPECT_EQ(contar(base, sql), esperado) << sql;
    }
    EXPECT_GE(respondidas.size(), 400u);
}

// SIGKILL across the idle checkpoints: the till copies its WAL into pos.db once it has been
// idle for a moment, and a kill while it copies, just after or just before loses no answered
// sale. The copy is seen from outside as pos.db itself changing: only a checkpoint writes it.
TEST_F(VentasIpc, SigkillDuranteLosPuntosDeControlNoPierdeNada) {
    preparar(catalogo_crash());
    std::map<std::string, std::string> respondidas;  // sale id -> folio
    std::mt19937 azar(20251216);
    int siguiente = 0;
    int copias_vistas = 0;
    for (int ronda = 0; ronda < 6; ++ronda) {
        SCOPED_TRACE(testing::Message() << "ronda " << ronda);
        std::optional<prueba::ProcesoIpc> p(std::in_place, opciones());
        for (int k = 0; k < 40; ++k) {
            const json venta = venta_crash(siguiente++);
            p->enviar(json{{"id", k}, {"cmd", "registrar_venta"}, {"args", {{"venta", venta}}}}.dump());
            auto linea = p->leer_linea();
            ASSERT_TRUE(linea) << p->error_estandar();
            const json r = json::parse(*linea);
            ASSERT_TRUE(r.contains("ok")) << *linea;
            respondidas[venta["id"]] = r["ok"];
        }
        // Most rounds wait for the copy to begin and kill inside it or right after; the others
        // kill before the till has been idle long enough.
        if (ronda % 3 != 2) {
            const auto antes = fs::last_write_time(ruta_base());
            const auto tope = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (fs::last_write_time(ruta_base()) == antes && std::chrono::steady_clock::now() < tope) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (fs::last_write_time(ruta_base()) != antes) ++copias_vistas;
            std::this_thread::sleep_for(std::chrono::microseconds(azar() % 3000));
        }
        p.reset();  // SIGKILL

        auto base = abrir();
        EXPECT_EQ(*base.valor<std::string>("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(contar(base, "SELECT COUNT(*) FROM ventas"), static_cast<std::int64_t>(respondidas.size()));
        esperar_folios(base, respondidas);
        EXPECT_EQ(contar(base, "SELECT COUNT(*) FROM venta_lineas"), 10 * static_cast<std::int64_t>(respondidas.size()));
    }
    // The idle checkpoint ran in every round that waited for it.
    EXPECT_EQ(copias_vistas, 4);
}

// The WAL header's count of the times the WAL started over (big-endian, at byte 12).
std::uint32_t vueltas_del_wal(const fs::path& wal) {
    std::ifstream f(wal, std::ios::binary);
    unsigned char h[16] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    return std::uint32_t{h[12]} << 24 | std::uint32_t{h[13]} << 16 | std::uint32_t{h[14]} << 8 | h[15];
}

// SIGKILL while sales come back to back and the WAL is past its bound: the till copies the
// bulk of it into pos.db, the last frames under the command lock, and the WAL starts over from
// its beginning. A kill while it copies (pos.db changing), or just after the WAL started over
// (its header's count changed: the commits are overwriting old frames), loses no answered sale.
TEST_F(VentasIpc, SigkillMientrasElWalSeAcotaSinPausaNoPierdeNada) {
    preparar(catalogo_crash());
    const fs::path wal = ruta_base().string() + "-wal";
    std::map<std::string, std::string> respondidas;  // sale id -> folio
    std::mt19937 azar(20261216);
    int siguiente = 0, vistas = 0;
    for (int ronda = 0; ronda < 4; ++ronda) {
        SCOPED_TRACE(testing::Message() << "ronda " << ronda);
        const bool al_empezar_de_nuevo = ronda % 2 == 1;
        std::optional<prueba::ProcesoIpc> p(std::in_place, opciones());
        Tandas tandas(*p, siguiente);
        // Past the bound first; then the copy or the new start is what the kill waits for.
        bool lleno = false, visto = false;
        fs::file_time_type escrita{};
        std::uint32_t vueltas = 0;
        const auto tope = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!visto && std::chrono::steady_clock::now() < tope) {
            ASSERT_NO_FATAL_FAILURE(tandas.pasar(respondidas));
            std::error_code ec;
            if (!lleno) {
                lleno = static_cast<std::int64_t>(fs::file_size(wal, ec)) > almacen::kLimiteWal;
                escrita = fs::last_write_time(ruta_base());
                vueltas = vueltas_del_wal(wal);
            } else if (al_empezar_de_nuevo) {
                visto = vueltas_del_wal(wal) != vueltas;
            } else {
                visto = fs::last_write_time(ruta_base()) != escrita;
            }
        }
        if (visto) ++vistas;
        std::this_thread::sleep_for(std::chrono::microseconds(azar() % (al_empezar_de_nuevo ? 2000 : 20000)));
        p.reset();  // SIGKILL with two batches still in flight

        auto base = abrir();
        revisar_tras_matar(base, respondidas);
        EXPECT_EQ(contar(base, "SELECT COUNT(*) FROM venta_lineas"), 10 * contar(base, "SELECT COUNT(*) FROM ventas"));
    }
    EXPECT_EQ(vistas, 4);
}

// One unit back of every line of venta_crash(n), refunded by the sale's own medium.
json devolucion_crash(int n) {
    const auto leida = registros::leer<Venta>(venta_crash(n));
    const Venta& venta = *leida;
    Devolucion d;
    d.id = "devolucion-" + std::to_string(n);
    d.ventaOrigenId = venta.id;
    d.terminal = venta.terminal;
    d.creadaEn = venta.creadaEn;
    d.pais = "CL";
    std::int64_t total = 0;
    for (const Linea& l : venta.lineas) {
        d.lineas.push_back(LineaDevuelta{d.id + "-" + l.id, l.id, 1, l.precioUnitario});
        total += l.precioUnitario;
    }
    d.totales = Totales{total, total * 100 / 119, total - total * 100 / 119, 1900};
    d.pago = PagoReembolso{d.id + "-p", venta.pagos[0].medio, total, 0, total};
    return registros::a_json(d);
}

// The same with a return after every sale: every answered document is whole, its goods,
// cost layers and credit with it, and no return exists in part.
TEST_F(VentasIpc, SigkillMientrasRegistraDevolucionesNoDejaNadaAMedias) {
    preparar(catalogo_crash());
    std::map<std::string, std::string> respondidas;  // document id -> folio
    std::int64_t cierres = 0;                        // shift closes answered
    std::mt19937 azar(20250308);
    int siguiente = 0;
    constexpr int kPares = 4;  // a sale and its return each

    for (int ronda = 0; ronda < 3; ++ronda) {
        SCOPED_TRACE(testing::Message() << "ronda " << ronda);
        std::optional<prueba::ProcesoIpc> p(std::in_place, opciones());
        std::map<std::int64_t, std::string> en_vuelo;  // request id -> document id
        std::int64_t id_pedido = 0;
        auto pedir = [&](const char* cmd, const char* clave, const json& documento) {
            en_vuelo[++id_pedido] = documento["id"];
            p->enviar(json{{"id", id_pedido}, {"cmd", cmd}, {"args", {{clave, documento}}}}.dump());
        };
        auto enviar_tanda = [&] {
            for (int k = 0; k < kPares; ++k) {
                const int n = siguiente++;
                pedir("registrar_venta", "venta", venta_crash(n));
                pedir("registrar_devolucion", "devolucion", devolucion_crash(n));
            }
            // Each batch also closes the shift, so that kills land in closes too.
            en_vuelo[++id_pedido] = "cierre";
            p->enviar(json{{"id", id_pedido}, {"cmd", "cerrar_turno"},
                           {"args", {{"terminal", "CAJA01"}, {"conteo", json::array()}, {"fondoSiguiente", 0}}}}
                          .dump());
        };
        enviar_tanda();
        const int objetivo = 100 + static_cast<int>(azar() % 200);
        int leidas = 0;
        while (leidas < objetivo) {
            enviar_tanda();
            for (int k = 0; k < 2 * kPares + 1; ++k) {
                auto linea = p->leer_linea();
                ASSERT_TRUE(linea) << p->error_estandar();
                const json r = json::parse(*linea);
                ASSERT_TRUE(r.contains("ok")) << *linea;
                const std::string& documento = en_vuelo.at(r["id"].get<std::int64_t>());
                if (documento == "cierre") {
                    ++cierres;
                } else {
                    respondidas[documento] = r["ok"];
                }
                ++leidas;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(azar() % 2000));
        p.reset();  // SIGKILL with two batches still in flight

        auto base = abrir();
        EXPECT_EQ(*base.valor<std::string>("PRAGMA integrity_check"), "ok");
        const std::int64_t documentos = contar(base, "SELECT COUNT(*) FROM ventas");
        EXPECT_GE(documentos, static_cast<std::int64_t>(respondidas.size()));
        // Sales and returns share one numbering, without a gap.
        EXPECT_EQ(contar(base, "SELECT COALESCE(MAX(numero), 0) FROM ventas"), documentos);
        for (const auto& [id, folio] : respondidas) {
            auto f = base.valor<std::int64_t>("SELECT numero FROM ventas WHERE id = ?1", id);
            ASSERT_TRUE(f) << id << ": " << f.error();
            char esperado[32];
            std::snprintf(esperado, sizeof esperado, "CAJA01-%06lld", static_cast<long long>(*f));
            EXPECT_EQ(folio, esperado);
        }

        const std::pair<const char*, std::int64_t> partes[] = {
            // Every recorded return is whole...
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT venta_id, COUNT(*) n FROM venta_lineas GROUP BY venta_id) l"
             " ON l.venta_id = v.id WHERE v.tipo = 'devolucion' AND COALESCE(l.n, 0) <> 10", 0},
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT venta_id, COUNT(*) n FROM venta_pagos GROUP BY venta_id) p"
             " ON p.venta_id = v.id WHERE v.tipo = 'devolucion' AND COALESCE(p.n, 0) <> 1", 0},
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT documento_id, COUNT(*) n FROM movimientos_stock"
             " WHERE tipo = 'devolucion' GROUP BY documento_id) m ON m.documento_id = v.id"
             " WHERE v.tipo = 'devolucion' AND COALESCE(m.n, 0) <> 11", 0},
            {"SELECT COUNT(*) FROM ventas v LEFT JOIN (SELECT json_extract(cuerpo, '$.id') id,"
             " json_extract(cuerpo, '$.folio') folio, COUNT(*) n FROM outbox WHERE tipo = 'devolucion.registrada'"
             " GROUP BY 1, 2) o ON o.id = v.id AND o.folio = v.terminal || '-' || printf('%06d', v.numero)"
             " WHERE v.tipo = 'devolucion' AND COALESCE(o.n, 0) <> 1", 0},
            {"SELECT COUNT(*) FROM ventas v JOIN venta_pagos p ON p.venta_id = v.id"
             " LEFT JOIN (SELECT documento_id, SUM(monto) s, COUNT(*) n FROM cuenta_corriente WHERE tipo = 'abono'"
             " GROUP BY documento_id) k ON k.documento_id = v.id"
             " WHERE v.tipo = 'devolucion' AND p.medio = 'fiado' AND (COALESCE(k.n, 0) <> 1 OR k.s <> -p.total_cobrado)",
             0},
            // ...its goods each came back with their cost...
            {"SELECT COUNT(*) FROM (SELECT documento_id, producto_id, SUM(cantidad) n FROM movimientos_stock"
             " WHERE tipo = 'devolucion' GROUP BY 1, 2) m LEFT JOIN (SELECT documento_id, producto_id,"
             " SUM(cantidad_restante) n FROM capas_costo WHERE origen = 'devolucion' GROUP BY 1, 2) k"
             " ON k.documento_id = m.documento_id AND k.producto_id = m.producto_id WHERE COALESCE(k.n, 0) <> m.n", 0},
            // ...never more than was sold...
            {"SELECT COUNT(*) FROM venta_lineas l WHERE l.cantidad <"
             " (SELECT COALESCE(SUM(d.cantidad), 0) FROM venta_lineas d WHERE d.linea_origen_id = l.id)", 0},
            // ...and nothing exists without its return.
            {"SELECT COUNT(*) FROM movimientos_stock WHERE tipo = 'devolucion' AND documento_id NOT IN"
             " (SELECT id FROM ventas)", 0},
            {"SELECT COUNT(*) FROM capas_costo WHERE origen = 'devolucion' AND documento_id NOT IN (SELECT id FROM ventas)",
             0},
            {"SELECT COUNT(*) FROM outbox WHERE json_extract(cuerpo, '$.id') NOT IN (SELECT id FROM ventas)", 0},
            {"SELECT COUNT(*) FROM cuenta_corriente WHERE documento_id NOT IN (SELECT id FROM ventas)", 0},
            {"SELECT COUNT(*) FROM turnos WHERE cerrado_en IS NULL", 1},
            // Every close is whole: its count, its event and the next shift opened at its instant.
            {"SELECT COUNT(*) FROM turnos t WHERE t.cerrado_en IS NOT NULL AND"
             " (SELECT COUNT(*) FROM arqueos a WHERE a.turno_id = t.id) <> 1", 0},
            {"SELECT COUNT(*) FROM arqueos a JOIN turnos t ON t.id = a.turno_id WHERE t.cerrado_en IS NULL", 0},
            {"SELECT COUNT(*) FROM arqueos a WHERE (SELECT COUNT(*) FROM outbox o WHERE o.tipo = 'turno.cerrado'"
             " AND json_extract(o.cuerpo, '$.turnoId') = a.turno_id) <> 1", 0},
            {"SELECT COUNT(*) FROM turnos t WHERE t.cerrado_en IS NOT NULL AND NOT EXISTS (SELECT 1 FROM turnos s"
             " WHERE s.terminal = t.terminal AND s.numero = t.numero + 1 AND s.abierto_en = t.cerrado_en)", 0},
        };
        for (const auto& [sql, esperado] : partes) EXPECT_EQ(contar(base, sql), esperado) << sql;
    }
    EXPECT_GE(respondidas.size(), 300u);
    auto base = abrir();
    EXPECT_GE(contar(base, "SELECT COUNT(*) FROM arqueos"), cierres);
}

}  // namespace
}  // namespace pos
