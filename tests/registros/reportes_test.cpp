/*
 * Pins the exact JSON text that registros::respuesta writes for the day summary and the profit
 * report. Each test fills a struct by hand and compares the whole string, so a change in key
 * order, number format or null handling fails here; no database takes part.
 */
#include "registros/reportes.hpp"

#include <gtest/gtest.h>

namespace pos {
namespace {

TEST(RegistrosReportes, ResumenDiaVacioYConDatos) {
    ResumenDia vacio;
    // The date is no real day and comes back unchanged: respuesta writes the text it is given.
    // Empty lists are written as [], not left out.
    vacio.fecha = "2024-13-40";
    EXPECT_EQ(registros::respuesta(vacio),
              R"({"fecha":"2024-13-40","ventas":0,"devoluciones":0,"total":0,"neto":0,"iva":0,"porMedio":[],)"
              R"("porHora":[],"productos":[]})");
    const ResumenDia dia{"2024-05-01", 1, 1, 3000, 2521, 479, {{"efectivo", 3000}}, {{8, 3000}},
                         {{"PAN", "Pan", 3, 3000}}};
    EXPECT_EQ(registros::respuesta(dia),
              R"({"fecha":"2024-05-01","ventas":1,"devoluciones":1,"total":3000,"neto":2521,"iva":479,)"
              R"("porMedio":[{"medio":"efectivo","total":3000}],"porHora":[{"hora":8,"total":3000}],)"
              R"("productos":[{"codigo":"PAN","nombre":"Pan","cantidad":3,"total":3000}]})");
}

TEST(RegistrosReportes, Ganancias) {
    // Filled by position, so the test depends on the field order of Ganancias. A loss stays
    // signed, 4000 - 4500 = -500, and an absent department becomes null.
    Ganancias g{"2024-05-01", "2024-05-31", 2, 5000, 4000, 4500, -500, 1, 840, 300, 120, 60,
                {{"2024-05-01", 4000, 4500, -500}},
                {{"PAN", "Pan", 3, 4000, 4500, -500}},
                {{"Sin categoría", std::nullopt, 4000, 4500, -500}}};
    EXPECT_EQ(registros::respuesta(g),
              R"({"desde":"2024-05-01","hasta":"2024-05-31","ventas":2,"total":5000,"neto":4000,"costo":4500,)"
              R"("utilidad":-500,"lineasSinCosto":1,"netoSinCosto":840,"gastos":300,"mermas":120,"faltantes":60,)"
              R"("porDia":[{"fecha":"2024-05-01","neto":4000,"costo":4500,"utilidad":-500}],)"
              R"("productos":[{"codigo":"PAN","nombre":"Pan","cantidad":3,"neto":4000,"costo":4500,"utilidad":-500}],)"
              R"("porCategoria":[{"categoria":"Sin categoría","departamento":null,"neto":4000,"costo":4500,)"
              R"("utilidad":-500}]})");
}

}  // namespace
}  // namespace pos
