// Support requests on the terminal, and the first steps' figures.

#include "nube/soporte.hpp"

#include <gtest/gtest.h>

#include <random>

#include "almacen/base.hpp"

#include "apoyo/tienda.hpp"
#include "nube/primeros_pasos.hpp"
#include "registros/marco.hpp"

namespace pos {
namespace {

// Each test builds its own Tienda, writes through the request and first-steps functions or with
// plain SQL, and reads the tables back. A request goes through crear_solicitud into a row of
// solicitudes and an event in the outbox, and listar_solicitudes takes the state it shows from
// that event. The first-steps figures are compared with the tables' own counts, at the end over a
// long random run with two connections on one file. The helper here builds a valid request whose
// detail carries blanks, and the tests change just the fields they are about.
Solicitud solicitud(const std::string& id, const std::string& asunto, const std::string& creada_en = "2025-03-07T10:00:00.000Z") {
    Solicitud s;
    s.id = id;
    s.tipo = "soporte";
    s.asunto = asunto;
    s.detalle = "  no imprime  ";
    s.creadaEn = creada_en;
    s.contexto = Contexto{"0.2.2", "CAJA01", "basico", "caja", std::nullopt};
    return s;
}

// A refusal has to return the exact error text and leave nothing behind. s0 is stored first so
// that the last case collides with it on the id alone.
TEST(CrearSolicitud, RechazosSinHuella) {
    prueba::Tienda t;
    ASSERT_TRUE(crear_solicitud(t.base(), solicitud("s0", "otra")));
    Solicitud mala_preferencia = solicitud("s1", "Impresora");
    mala_preferencia.preferencia = "noche";
    Solicitud mal_tipo = solicitud("s2", "Impresora");
    mal_tipo.tipo = "queja";
    // The subject is measured after trimming: "  abc \t" comes down to three characters and is
    // refused, while "otra", with four, got through above. Preference, type and repeated id fail
    // on the table's own constraints, so their texts are SQLite's wording and change with the
    // schema.
    const std::pair<Solicitud, std::string> casos[] = {
        {solicitud("s3", "  abc \t"), "Falta el asunto"},
        {solicitud("s4", ""), "Falta el asunto"},
        {mala_preferencia, "CHECK constraint failed: preferencia IN ('manana', 'tarde')"},
        {mal_tipo, "CHECK constraint failed: tipo IN ('soporte', 'capacitacion')"},
        {solicitud("s0", "repetida"), "UNIQUE constraint failed: solicitudes.id"},
    };
    // Dumped once s0 is in, so the comparison at the end covers the refusals and nothing else.
    const auto antes = t.volcado();
    for (const auto& [s, error] : casos) {
        auto r = crear_solicitud(t.base(), s);
        ASSERT_FALSE(r) << s.id;
        EXPECT_EQ(r.error(), error) << s.id;
    }
    EXPECT_EQ(t.volcado(), antes);
}

// One request is kept in two forms: trimmed in solicitudes, and in the outbox exactly as it came,
// blanks and line break included.
TEST(CrearSolicitud, TablaRecortadaYCuerpoTalCualVino) {
    prueba::Tienda t;
    // Four code points, one of them ñ (two bytes), between blanks.
    Solicitud s = solicitud("s1", "  Baño \n");
    // One identifier is enough for the key to appear in the body; the one left unset is written
    // there as null.
    s.contexto.ayudaRemota = AyudaRemota{std::string("99999999"), std::nullopt};
    ASSERT_TRUE(crear_solicitud(t.base(), s));
    auto fila = t.base().fila<std::string, std::string, std::optional<std::string>>(
        "SELECT asunto, detalle, usuario_id FROM solicitudes WHERE id = 's1'");
    ASSERT_TRUE(fila) << fila.error();
    EXPECT_EQ(std::get<0>(*fila), "Baño");
    EXPECT_EQ(std::get<1>(*fila), "no imprime");
    EXPECT_EQ(std::get<2>(*fila), std::nullopt);
    auto evento = t.base().fila<std::string, std::string, std::string>(
        "SELECT terminal, ocurrido_en, cuerpo FROM outbox WHERE tipo = 'solicitud.creada'");
    ASSERT_TRUE(evento) << evento.error();
    EXPECT_EQ(std::get<0>(*evento), "CAJA01");
    // The event carries the request's own creadaEn, not the time of the insert.
    EXPECT_EQ(std::get<1>(*evento), "2025-03-07T10:00:00.000Z");
    // Keys are in byte order at every level, so rustdesk comes before teamviewer although it is
    // given second. Inside the raw literal, \n is the two-character JSON escape. An unset
    // preferencia or tema is still written, as null, unlike ayudaRemota, which disappears.
    EXPECT_EQ(std::get<2>(*evento),
              R"({"asunto":"  Baño \n","contexto":{"ayudaRemota":{"rustdesk":null,"teamviewer":"99999999"},)"
              R"("pantalla":"caja","plan":"basico","terminal":"CAJA01","version":"0.2.2"},)"
              R"("creadaEn":"2025-03-07T10:00:00.000Z","detalle":"  no imprime  ","id":"s1",)"
              R"("preferencia":null,"tema":null,"tipo":"soporte"})");
    // Without remote-help identifiers the key is left out of the body.
    ASSERT_TRUE(crear_solicitud(t.base(), solicitud("s2", "Balanza")));
    auto sin = t.base().valor<std::string>("SELECT cuerpo FROM outbox WHERE json_extract(cuerpo, '$.id') = 's2'");
    EXPECT_EQ(sin->find("ayudaRemota"), std::string::npos) << *sin;
}

TEST(ListarSolicitudes, MasNuevasPrimeroYEnviadaSoloConSuEventoEnviado) {
    prueba::Tienda t;
    // Request i is created at minute i, so s25 is the newest. The two-digit minute keeps text
    // order equal to time order: unpadded, 10:9 would sort after 10:25.
    for (int i = 1; i <= 25; ++i) {
        char instante[32];
        std::snprintf(instante, sizeof instante, "2025-03-07T10:%02d:00.000Z", i);
        ASSERT_TRUE(crear_solicitud(t.base(), solicitud("s" + std::to_string(i), "Asunto", instante)));
    }
    t.ejecutar("UPDATE outbox SET estado = 'enviado' WHERE json_extract(cuerpo, '$.id') = 's25';"
               "UPDATE outbox SET estado = 'rechazado' WHERE json_extract(cuerpo, '$.id') = 's24';");
    // A limit of 20 over 25 requests leaves s25 down to s6; s5 to s1 drop off the old end.
    auto r = listar_solicitudes(t.base(), 20);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 20u);
    EXPECT_EQ(registros::respuesta((*r)[0]),
              R"({"id":"s25","tipo":"soporte","asunto":"Asunto","creadaEn":"2025-03-07T10:25:00.000Z","estado":"enviada"})");
    EXPECT_EQ((*r)[1].estado, "por_enviar");  // a refused event never makes it "enviada"
    EXPECT_EQ(r->back().id, "s6");
    // Zero is a real limit and gives an empty list, while a negative one lifts the limit, as LIMIT
    // does in SQLite.
    EXPECT_EQ(listar_solicitudes(t.base(), 0)->size(), 0u);
    EXPECT_EQ(listar_solicitudes(t.base(), -1)->size(), 25u);
}

TEST(PrimerosPasos, CuentasYOcultoSoloConUnUnoExacto) {
    prueba::Tienda t;
    // An empty store answers with zeros and false, not with an error.
    auto p = progreso_primeros_pasos(t.base());
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(registros::respuesta(*p), R"({"productos":0,"ventas":0,"turnosCerrados":0,"usuarios":0,"oculto":false})");

    t.producto("a");
    t.producto("b", "u", std::nullopt, false);  // inactive products count
    // t1 is closed and t2 stays open, so two shifts give one closed. d1 is a return that points to
    // v1, hence v1 goes in first.
    t.ejecutar("INSERT INTO turnos (id, terminal, numero, abierto_en, fondo_inicial) VALUES ('t1', 'CAJA01', 1, 'a', 0);"
               "UPDATE turnos SET cerrado_en = 'b' WHERE id = 't1';"
               "INSERT INTO turnos (id, terminal, numero, abierto_en, fondo_inicial) VALUES ('t2', 'CAJA01', 2, 'b', 0);"
               "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb)"
               " VALUES ('v1', 'CAJA01', 1, 't', 'CL', 0, 0, 0, 1900);"
               "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo,"
               " venta_origen_id) VALUES ('d1', 'CAJA01', 2, 't', 'CL', 0, 0, 0, 1900, 'devolucion', 'v1');");
    p = progreso_primeros_pasos(t.base());
    EXPECT_EQ(p->productos, 2);
    EXPECT_EQ(p->ventas, 2);  // a return counts like a sale
    EXPECT_EQ(p->turnosCerrados, 1);

    // The stored text must equal "1" exactly; a lenient number parse would also take " 1" or "1 "
    // for one.
    const std::pair<std::string, bool> valores[] = {{"1", true}, {"0", false}, {" 1", false}, {"true", false}, {"1 ", false}};
    for (const auto& [valor, oculto] : valores) {
        t.configurar("primeros_pasos_oculto", valor);
        EXPECT_EQ(progreso_primeros_pasos(t.base())->oculto, oculto) << "'" << valor << "'";
    }
    // Hiding twice succeeds both times because the setting is overwritten, not added: the count
    // below still finds a single row after all these writes.
    ASSERT_TRUE(ocultar_primeros_pasos(t.base(), true));
    ASSERT_TRUE(ocultar_primeros_pasos(t.base(), true));
    EXPECT_TRUE(progreso_primeros_pasos(t.base())->oculto);
    ASSERT_TRUE(ocultar_primeros_pasos(t.base(), false));
    EXPECT_FALSE(progreso_primeros_pasos(t.base())->oculto);
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM configuracion_local WHERE clave = 'primeros_pasos_oculto'"), 1);
    // Neither hiding nor showing the steps queues an event for the cloud.
    EXPECT_EQ(t.contar("SELECT COUNT(*) FROM outbox"), 0);
}

// The products and documents are counted from memory, the rows since the last call read again:
// after every kind of write the figures are the table's own count. Random writes of this
// connection (inserts, a failed statement inside a transaction, rollbacks, deleted products, rows
// given a rowid below the others), another connection's insert and delete, and counts read on another connection
// and handed over as at start-up.
TEST(PrimerosPasos, LasCuentasDeMemoriaSiguenCadaEscritura) {
    prueba::Tienda t;
    // A second connection to the same file. What it writes reaches t.base() only through the
    // database, so counts held in memory have to be checked against outside changes.
    auto otra = almacen::Base::abrir(t.ruta());
    ASSERT_TRUE(otra) << otra.error();
    // The seed is fixed and the standard defines the output of mt19937, so a failing step comes
    // back on every run. A plain remainder keeps that true across libraries, which a standard
    // distribution would not guarantee.
    std::mt19937 azar(20261216);
    // One counter numbers the CAJA01 sales of both connections, so no number repeats; rolled-back
    // sales just leave gaps. The cases that choose their own numbers use CAJA02 and CAJA03 to keep
    // clear of it.
    int siguiente = 0;
    auto venta = [&](const std::string& id) {
        return "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb)"
               " VALUES ('" + id + "', 'CAJA01', " + std::to_string(++siguiente) + ", 't', 'CL', 0, 0, 0, 1900)";
    };
    auto producto = [&](const std::string& id) {
        return "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('" + id + "', '" + id + "', 'P', 1)";
    };
    for (int paso = 0; paso < 300; ++paso) {
        const std::string n = std::to_string(paso);
        const int caso = static_cast<int>(azar() % 9);
        switch (caso) {
            case 0: t.ejecutar(venta("v" + n)); break;
            case 1: t.ejecutar(producto("p" + n)); break;
            case 2:  // undone: the rows never count
                t.ejecutar("BEGIN; " + venta("r" + n) + "; " + producto("q" + n) + "; ROLLBACK;");
                break;
            case 3: {  // a statement that fails after inserting, in a transaction that commits
                // The outcome is one sale more: f stays, g and h go. A constraint failure undoes
                // its own statement but leaves the transaction open, which is why the COMMIT still
                // works. Numbers 3 * paso to 3 * paso + 2 never meet those of another step, so the
                // repeated id is the only clash.
                t.ejecutar("BEGIN; " + venta("f" + n));
                auto fila = [&](const std::string& id, int numero) {
                    return "('" + id + "', 'CAJA02', " + std::to_string(numero) + ", 't', 'CL', 0, 0, 0, 1900)";
                };
                // Its third row repeats the sale just inserted: the first two are undone with it.
                EXPECT_FALSE(t.base().ejecutar_lote(
                    "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb) VALUES " +
                    fila("g" + n, 3 * paso) + ", " + fila("h" + n, 3 * paso + 1) + ", " + fila("f" + n, 3 * paso + 2)));
                t.ejecutar("COMMIT");
                break;
            }
            // Documents are never deleted (a trigger refuses it); products may be.
            case 4: t.ejecutar("DELETE FROM productos WHERE rowid = (SELECT MIN(rowid) FROM productos)"); break;
            // Once the highest rowid is gone SQLite can give it to the next product, so a new row
            // may carry a rowid that was counted before. On an empty table MAX is NULL and nothing
            // is deleted.
            case 5: t.ejecutar("DELETE FROM productos WHERE rowid = (SELECT MAX(rowid) FROM productos)"); break;
            case 6:  // below every other rowid
                // If the lowest rowid is 1 the new row gets 0, the next one -1; an empty table
                // starts at 0. Reading just the rowids above the last one seen would miss these
                // rows.
                t.ejecutar("INSERT INTO productos (rowid, id, codigo, nombre, precio_unitario)"
                           " VALUES ((SELECT COALESCE(MIN(rowid), 1) - 1 FROM productos), 'b" + n + "', 'b" + n +
                           "', 'P', 1)");
                t.ejecutar("INSERT INTO ventas (rowid, id, terminal, numero, creada_en, pais, total, neto, iva,"
                           " tasa_iva_pb) VALUES ((SELECT COALESCE(MIN(rowid), 1) - 1 FROM ventas), 'b" + n +
                           "', 'CAJA03', " + n + ", 't', 'CL', 0, 0, 0, 1900)");
                break;
            case 7:
                // One batch moves the figures in opposite directions: a sale more and, if there is
                // any, a product less.
                ASSERT_TRUE(otra->ejecutar_lote(venta("o" + n) + "; DELETE FROM productos WHERE rowid ="
                                                                  " (SELECT MIN(rowid) FROM productos)"));
                break;
            case 8: {
                // The counting happens on otra, and the returned function hands the result to
                // t.base(). Here that can come in the middle of the run, with counts already in
                // memory.
                auto adopcion = precargar_primeros_pasos(*otra);
                ASSERT_TRUE(adopcion) << adopcion.error();
                (*adopcion)(t.base());
                break;
            }
        }
        // Checked after each step, since a later write could hide an earlier miscount.
        auto p = progreso_primeros_pasos(t.base());
        ASSERT_TRUE(p) << p.error();
        ASSERT_EQ(p->ventas, t.contar("SELECT COUNT(*) FROM ventas")) << "paso " << paso << ", caso " << caso;
        ASSERT_EQ(p->productos, t.contar("SELECT COUNT(*) FROM productos")) << "paso " << paso << ", caso " << caso;
    }
    // Inside a transaction it counts in SQL, what the transaction wrote with it.
    t.ejecutar("BEGIN; " + venta("t"));
    // The sale t counts before it is committed. After the rollback the figure has to fall back, so
    // a count taken inside a transaction must not be kept for later calls.
    EXPECT_EQ(progreso_primeros_pasos(t.base())->ventas, t.contar("SELECT COUNT(*) FROM ventas"));
    t.ejecutar("ROLLBACK");
    EXPECT_EQ(progreso_primeros_pasos(t.base())->ventas, t.contar("SELECT COUNT(*) FROM ventas"));
}

}  // namespace
}  // namespace pos
