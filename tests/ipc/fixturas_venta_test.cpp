// The sales the page's rules build from small carts (tests/fixtures/ventas, where the page's
// own tests prove its rules still build exactly these records), fed to registrar_venta
// through pos-ipc: the page and the core agree on the arithmetic of every one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "almacen/base.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"

namespace pos {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::pair<std::string, json>> fixturas() {
    const fs::path carpeta = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "ventas";
    std::vector<std::pair<std::string, json>> lista;
    for (const auto& entrada : fs::directory_iterator(carpeta)) {
        if (entrada.path().extension() != ".json") continue;
        std::ifstream archivo(entrada.path());
        lista.emplace_back(entrada.path().filename().string(), json::parse(archivo));
    }
    std::sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return lista;
}

TEST(FixturasVenta, ElNucleoRegistraCadaVentaQueArmaLaPagina) {
    const auto lista = fixturas();
    ASSERT_FALSE(lista.empty());
    prueba::DirectorioTemporal xdg;
    const prueba::OpcionesIpc opciones{xdg.ruta(), {}, {}, true};

    // A first start creates pos.db; the customers go in straight, since crear_cliente makes
    // its own identifiers and the records name theirs.
    ASSERT_EQ(prueba::correr_ipc(opciones, {}).codigo, 0);
    {
        auto base = almacen::Base::abrir((xdg.ruta() / "com.mercavanti.pos" / "pos.db").string());
        ASSERT_TRUE(base) << base.error();
        for (const auto& [nombre, f] : lista) {
            for (const auto& c : f["clientes"]) {
                auto r = base->ejecutar(
                    "INSERT INTO clientes (id, nombre, limite_credito, creado_en) VALUES (?, ?, ?, ?)",
                    c["id"].get<std::string>(), c["nombre"].get<std::string>(), c["limiteCredito"].get<std::int64_t>(),
                    std::string("2025-03-01T12:00:00.000Z"));
                ASSERT_TRUE(r) << nombre << ": " << r.error();
            }
        }
    }

    prueba::ProcesoIpc p(opciones);
    int numero = 0;
    for (const auto& [nombre, f] : lista) {
        SCOPED_TRACE(nombre);
        for (const auto& producto : f["productos"]) {
            const json nuevo = {{"id", producto["id"]},
                                {"codigo", producto["codigo"]},
                                {"nombre", producto["nombre"]},
                                {"precioUnitario", producto["precioUnitario"]},
                                {"stockInicial", 0},
                                {"creadoEn", "2025-03-01T12:00:00.000Z"},
                                {"unidad", producto["unidad"]}};
            const json r = p.pedir("crear_producto", {{"terminal", "CAJA01"}, {"producto", nuevo}});
            ASSERT_TRUE(r.contains("ok")) << r.dump();
        }

        const json& venta = f["venta"];
        // One peso moved from a line's subtotal to its discount is refused and numbers nothing,
        // so the record that follows is accepted on its arithmetic, not on a lax check.
        json alterada = venta;
        alterada["lineas"][0]["descuento"] = alterada["lineas"][0].value("descuento", 0) + 1;
        EXPECT_EQ(p.pedir("registrar_venta", {{"venta", alterada}})["err"],
                  "Subtotal inválido en la línea " + venta["lineas"][0]["codigo"].get<std::string>());

        const json r = p.pedir("registrar_venta", {{"venta", venta}});
        ASSERT_TRUE(r.contains("ok")) << r.dump();
        const std::string n = std::to_string(++numero);
        EXPECT_EQ(r["ok"], "CAJA01-" + std::string(6 - std::min<std::size_t>(6, n.size()), '0') + n);

        const json guardada = p.pedir("obtener_venta", {{"id", venta["id"]}})["ok"];
        ASSERT_TRUE(guardada.is_object()) << guardada.dump();
        EXPECT_EQ(guardada["total"], venta["totales"]["total"]);
        EXPECT_EQ(guardada["totalCobrado"], venta["pagos"][0]["totalCobrado"]);
        ASSERT_EQ(guardada["lineas"].size(), venta["lineas"].size());
        for (std::size_t i = 0; i < venta["lineas"].size(); ++i) {
            EXPECT_EQ(guardada["lineas"][i]["subtotal"], venta["lineas"][i]["subtotal"]);
            EXPECT_EQ(guardada["lineas"][i]["unidad"], venta["lineas"][i].value("unidad", "u"));
        }
    }
    EXPECT_EQ(p.terminar(), 0);
}

}  // namespace
}  // namespace pos
