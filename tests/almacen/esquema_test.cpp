// The schema of pos.db as the migrations leave it: tables, columns, keys, indexes and
// triggers; the rules the triggers and constraints enforce; and the upgrade of files
// written by earlier versions.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/temporal.hpp"

namespace pos::almacen {
namespace {

// --- Helpers ----------------------------------------------------------------------

// A file at schema version `version`, built by running the first `version` migrations.
Base base_en_version(const std::string& ruta, std::size_t version) {
    // The file is created when it does not exist yet. Errors are thrown, since this helper returns
    // a value and cannot use ASSERT; gtest then reports the exception as a failure of the running
    // test.
    auto base = Base::abrir(ruta);
    if (!base) throw std::runtime_error(base.error());
    // Takes the first entries of the migration list, so version 10 runs migrations 1 to 10. The
    // argument must not exceed the length of the list.
    if (auto r = preparar_base(*base, migraciones().first(version)); !r) throw std::runtime_error(r.error());
    return std::move(*base);
}

// Runs a script that is expected to succeed. The exception carries the SQL after the error,
// because SQLite's message alone would not tell which seed or upgrade script failed.
void lote(Base& base, std::string_view sql) {
    if (auto r = base.ejecutar_lote(sql); !r) throw std::runtime_error(r.error() + "\n" + std::string(sql));
}

// Every row of a query, columns joined by '|', rows by '\n', NULL written as NULL.
std::string texto_filas(Base& base, std::string_view sql) {
    // The statement is prepared outside the connection's cache, so the many one-off queries of
    // these tests do not push out cached statements. A query that does not compile, for instance
    // one naming a missing table, throws here.
    auto st = base.preparar_sin_cache(sql);
    if (!st) throw std::runtime_error(st.error());
    std::string out;
    // A step has three outcomes: an error, which is thrown, a row, or the end of the result, which
    // leaves the loop.
    for (;;) {
        auto hay = st->paso();
        if (!hay) throw std::runtime_error(hay.error());
        if (!*hay) break;
        // The line break goes before each later row and not after each row. The text therefore has
        // no trailing break, and a query without rows gives "", which the tests compare against
        // directly.
        if (!out.empty()) out += '\n';
        for (int col = 0; col < st->columnas(); ++col) {
            if (col > 0) out += '|';
            // SQLite converts integers and reals to text here, so one function serves columns of
            // any type: 1.5 is written "1.5". The pointer is null for a NULL value, and a stored
            // text 'NULL' would look the same in the output.
            const unsigned char* t = sqlite3_column_text(st->crudo(), col);
            out += t ? reinterpret_cast<const char*>(t) : "NULL";
        }
    }
    return out;
}

// Cuts the text of a query back into rows so that it can be compared with a vector, where gtest
// shows the differing elements. An empty text gives no elements rather than one empty element,
// matching a query without rows.
std::vector<std::string> lineas(const std::string& texto) {
    std::vector<std::string> out;
    std::size_t desde = 0;
    // The comparison allows desde to equal the size, so a break at the very end yields a last
    // empty line: "a\n" gives "a" and "". On the last line find returns npos, substr takes what is
    // left, and the loop ends.
    while (!texto.empty() && desde <= texto.size()) {
        const auto hasta = texto.find('\n', desde);
        out.push_back(texto.substr(desde, hasta - desde));
        if (hasta == std::string::npos) break;
        desde = hasta + 1;
    }
    return out;
}

// Takes the vector by value and sorts that copy, so the expected lists can stay const and be
// written in any convenient order. The order is by bytes, the same as SQLite's default collation,
// so a sorted list can be compared with the result of an ORDER BY.
std::vector<std::string> ordenadas(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::int64_t version_de(Base& base) { return *base.valor<std::int64_t>("PRAGMA user_version"); }

// Includes the CREATE text of every object, so comparing two of these strings also detects a
// changed column, constraint or trigger body, not just an added or missing name. Automatic indexes
// have no such text and appear with NULL.
std::string esquema_de(Base& base) {
    return texto_filas(base, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
}

// --- Expected schema --------------------------------------------------------------

// Columns in table order, written as PRAGMA table_info reports them: name, declared
// type, NOT NULL, DEFAULT text, and the column's position in the primary key.
struct TablaEsperada {
    const char* nombre;
    std::vector<std::string> columnas;
};

// The order of the tables is free, since their names are sorted before they are compared, but the
// order of the columns counts: a migration that adds a column places it at the end. A TEXT primary
// key shows no NOT NULL unless it was declared, because SQLite does not imply it. Defaults are
// kept as SQL text, so the unit's default has its quotes. A composite key numbers its columns, as
// in arqueo_detalle with PK1 and PK2.
const std::vector<TablaEsperada> kTablas = {
    {"productos", {"id TEXT PK1", "codigo TEXT NOT NULL", "nombre TEXT NOT NULL", "precio_unitario INTEGER NOT NULL",
                   "activo INTEGER NOT NULL DEFAULT 1", "codigo_barras TEXT", "costo_referencia INTEGER",
                   "categoria_id TEXT", "unidad TEXT NOT NULL DEFAULT 'u'"}},
    {"ventas", {"id TEXT PK1", "terminal TEXT NOT NULL", "numero INTEGER NOT NULL", "creada_en TEXT NOT NULL",
                "pais TEXT NOT NULL", "total INTEGER NOT NULL", "neto INTEGER NOT NULL", "iva INTEGER NOT NULL",
                "tasa_iva_pb INTEGER NOT NULL", "turno_id TEXT", "tipo TEXT NOT NULL DEFAULT 'venta'",
                "venta_origen_id TEXT", "usuario_id TEXT", "cliente_id TEXT"}},
    {"venta_lineas", {"id TEXT PK1", "venta_id TEXT NOT NULL", "producto_id TEXT NOT NULL", "codigo TEXT NOT NULL",
                      "nombre TEXT NOT NULL", "precio_unitario INTEGER NOT NULL", "cantidad INTEGER NOT NULL",
                      "subtotal INTEGER NOT NULL", "lote TEXT NOT NULL", "ubicacion TEXT NOT NULL",
                      "linea_origen_id TEXT", "costo INTEGER", "descuento INTEGER NOT NULL DEFAULT 0",
                      "unidad TEXT NOT NULL DEFAULT 'u'"}},
    {"venta_pagos", {"id TEXT PK1", "venta_id TEXT NOT NULL", "medio TEXT NOT NULL",
                     "total_documento INTEGER NOT NULL", "ajuste_redondeo INTEGER NOT NULL",
                     "total_cobrado INTEGER NOT NULL", "monto_recibido INTEGER NOT NULL", "vuelto INTEGER NOT NULL"}},
    {"movimientos_stock", {"id TEXT PK1", "producto_id TEXT NOT NULL", "cantidad INTEGER NOT NULL",
                           "tipo TEXT NOT NULL", "lote TEXT NOT NULL", "ubicacion TEXT NOT NULL",
                           "documento_id TEXT NOT NULL", "ocurrido_en TEXT NOT NULL"}},
    {"eventos_uso", {"id INTEGER PK1", "nombre TEXT NOT NULL", "ocurrido_en TEXT NOT NULL",
                     "propiedades TEXT NOT NULL", "enviado INTEGER NOT NULL DEFAULT 0"}},
    {"outbox", {"id TEXT PK1", "tipo TEXT NOT NULL", "version INTEGER NOT NULL", "terminal TEXT NOT NULL",
                "ocurrido_en TEXT NOT NULL", "cuerpo TEXT NOT NULL", "estado TEXT NOT NULL DEFAULT 'pendiente'",
                "intentos INTEGER NOT NULL DEFAULT 0", "ultimo_error TEXT", "enviado_en TEXT"}},
    {"turnos", {"id TEXT PK1", "terminal TEXT NOT NULL", "numero INTEGER NOT NULL", "abierto_en TEXT NOT NULL",
                "fondo_inicial INTEGER NOT NULL DEFAULT 0", "cerrado_en TEXT"}},
    {"arqueos", {"id TEXT PK1", "turno_id TEXT NOT NULL", "efectivo_esperado INTEGER NOT NULL",
                 "efectivo_contado INTEGER NOT NULL", "diferencia INTEGER NOT NULL",
                 "fondo_siguiente INTEGER NOT NULL", "creado_en TEXT NOT NULL", "usuario_id TEXT"}},
    {"arqueo_detalle", {"arqueo_id TEXT NOT NULL PK1", "valor INTEGER NOT NULL PK2", "cantidad INTEGER NOT NULL"}},
    {"movimientos_caja", {"id TEXT PK1", "turno_id TEXT NOT NULL", "terminal TEXT NOT NULL", "tipo TEXT NOT NULL",
                          "monto INTEGER NOT NULL", "motivo TEXT NOT NULL", "creado_en TEXT NOT NULL",
                          "usuario_id TEXT"}},
    {"usuarios", {"id TEXT PK1", "nombre TEXT NOT NULL", "rol TEXT NOT NULL", "pin_hash TEXT NOT NULL",
                  "activo INTEGER NOT NULL DEFAULT 1", "creado_en TEXT NOT NULL", "modificado_en TEXT NOT NULL"}},
    {"autorizaciones", {"id TEXT PK1", "accion TEXT NOT NULL", "solicitante_id TEXT", "autorizado_por TEXT",
                        "ocurrido_en TEXT NOT NULL"}},
    {"solicitudes", {"id TEXT PK1", "tipo TEXT NOT NULL", "asunto TEXT NOT NULL", "detalle TEXT NOT NULL",
                     "tema TEXT", "preferencia TEXT", "creada_en TEXT NOT NULL", "usuario_id TEXT"}},
    {"configuracion_local", {"clave TEXT PK1", "valor TEXT NOT NULL"}},
    {"proveedores", {"id TEXT PK1", "nombre TEXT NOT NULL", "rut TEXT", "dias_pedido TEXT", "dias_despacho TEXT",
                     "activo INTEGER NOT NULL DEFAULT 1", "creado_en TEXT NOT NULL",
                     "plazo_entrega INTEGER NOT NULL DEFAULT 2", "dias_cobertura INTEGER NOT NULL DEFAULT 7"}},
    {"compras", {"id TEXT PK1", "terminal TEXT NOT NULL", "proveedor_id TEXT NOT NULL",
                 "tipo_documento TEXT NOT NULL", "folio_documento TEXT", "fecha_documento TEXT NOT NULL",
                 "neto INTEGER NOT NULL", "iva INTEGER NOT NULL", "total INTEGER NOT NULL", "pago TEXT NOT NULL",
                 "vence_en TEXT", "creada_en TEXT NOT NULL", "usuario_id TEXT"}},
    {"compra_lineas", {"id TEXT PK1", "compra_id TEXT NOT NULL", "producto_id TEXT NOT NULL",
                       "cantidad INTEGER NOT NULL", "costo_total INTEGER NOT NULL", "lote TEXT NOT NULL",
                       "ubicacion TEXT NOT NULL"}},
    {"capas_costo", {"id TEXT PK1", "producto_id TEXT NOT NULL", "origen TEXT NOT NULL",
                     "documento_id TEXT NOT NULL", "creada_en TEXT NOT NULL", "lote TEXT NOT NULL",
                     "ubicacion TEXT NOT NULL", "cantidad_restante INTEGER NOT NULL",
                     "costo_restante INTEGER NOT NULL"}},
    {"consumos_capa", {"venta_linea_id TEXT NOT NULL", "capa_id TEXT NOT NULL", "cantidad INTEGER NOT NULL",
                       "costo INTEGER NOT NULL"}},
    {"pagos_proveedor", {"id TEXT PK1", "compra_id TEXT NOT NULL", "monto INTEGER NOT NULL", "origen TEXT NOT NULL",
                         "nota TEXT", "pagado_en TEXT NOT NULL", "usuario_id TEXT"}},
    {"caja_chica", {"id TEXT PK1", "tipo TEXT NOT NULL", "monto INTEGER NOT NULL", "categoria TEXT NOT NULL",
                    "motivo TEXT NOT NULL", "documento_id TEXT", "ocurrido_en TEXT NOT NULL", "usuario_id TEXT"}},
    {"mermas", {"id TEXT PK1", "terminal TEXT NOT NULL", "motivo TEXT NOT NULL", "nota TEXT",
                "creada_en TEXT NOT NULL", "usuario_id TEXT"}},
    {"merma_lineas", {"id TEXT PK1", "merma_id TEXT NOT NULL", "producto_id TEXT NOT NULL",
                      "cantidad INTEGER NOT NULL", "costo INTEGER", "lote TEXT NOT NULL", "ubicacion TEXT NOT NULL"}},
    {"inventarios", {"id TEXT PK1", "terminal TEXT NOT NULL", "alcance TEXT NOT NULL", "creado_en TEXT NOT NULL",
                     "cerrado_en TEXT", "usuario_id TEXT"}},
    {"inventario_conteos", {"inventario_id TEXT NOT NULL PK1", "producto_id TEXT NOT NULL PK2",
                            "stock_al_contar INTEGER NOT NULL", "contado INTEGER NOT NULL",
                            "contado_en TEXT NOT NULL", "ajuste_costo INTEGER"}},
    {"clientes", {"id TEXT PK1", "nombre TEXT NOT NULL", "rut TEXT", "telefono TEXT",
                  "limite_credito INTEGER NOT NULL DEFAULT 0", "activo INTEGER NOT NULL DEFAULT 1",
                  "creado_en TEXT NOT NULL"}},
    {"cuenta_corriente", {"id TEXT PK1", "cliente_id TEXT NOT NULL", "tipo TEXT NOT NULL", "monto INTEGER NOT NULL",
                          "documento_id TEXT", "motivo TEXT NOT NULL", "ocurrido_en TEXT NOT NULL",
                          "usuario_id TEXT"}},
    {"precios_especiales", {"id TEXT PK1", "producto_id TEXT NOT NULL", "tipo TEXT NOT NULL",
                            "desde_cantidad INTEGER", "dias TEXT", "hora_desde TEXT", "hora_hasta TEXT",
                            "precio INTEGER NOT NULL"}},
    {"departamentos", {"id TEXT PK1", "nombre TEXT NOT NULL"}},
    {"categorias", {"id TEXT PK1", "nombre TEXT NOT NULL", "departamento_id TEXT"}},
    {"pack_componentes", {"pack_id TEXT NOT NULL PK1", "componente_id TEXT NOT NULL PK2",
                          "cantidad INTEGER NOT NULL"}},
    {"venta_linea_componentes", {"venta_linea_id TEXT NOT NULL PK1", "componente_id TEXT NOT NULL PK2",
                                 "cantidad INTEGER NOT NULL", "costo INTEGER"}},
    {"promociones", {"id TEXT PK1", "nombre TEXT NOT NULL", "precio INTEGER NOT NULL",
                     "activa INTEGER NOT NULL DEFAULT 1", "desde TEXT", "hasta TEXT"}},
    {"promocion_grupos", {"promocion_id TEXT NOT NULL PK1", "orden INTEGER NOT NULL PK2", "nombre TEXT NOT NULL",
                          "cantidad INTEGER NOT NULL"}},
    {"promocion_productos", {"promocion_id TEXT NOT NULL PK1", "orden INTEGER NOT NULL PK2",
                             "producto_id TEXT NOT NULL PK3"}},
};

// The indexes the migrations create: table, key columns (with a collation other than
// BINARY, and DESC), UNIQUE, and PARTIAL for those with a WHERE clause.
const std::vector<std::string> kIndices = {
    "idx_venta_lineas_documento ON venta_lineas (venta_id, producto_id, cantidad, subtotal, costo)",
    "idx_ventas_fecha ON ventas (creada_en, tipo, tasa_iva_pb, total, id)",
    "idx_compras_creada ON compras (creada_en)",
    "idx_venta_pagos_venta ON venta_pagos (venta_id)",
    "idx_movimientos_producto_fecha ON movimientos_stock (producto_id, ocurrido_en, cantidad)",
    "idx_capas_producto ON capas_costo (producto_id, cantidad_restante, costo_restante)",
    "idx_compra_lineas_compra ON compra_lineas (compra_id)",
    "idx_compra_lineas_producto ON compra_lineas (producto_id)",
    "idx_mermas_creada ON mermas (creada_en)",
    "idx_merma_lineas_merma ON merma_lineas (merma_id)",
    "idx_caja_chica_ocurrido ON caja_chica (ocurrido_en)",
    "idx_inventarios_cerrado ON inventarios (cerrado_en)",
    "idx_outbox_enviado ON outbox (enviado_en)",
    "idx_productos_codigo_barras ON productos (codigo_barras)",
    "idx_outbox_pendientes ON outbox (estado, ocurrido_en)",
    "idx_turnos_abierto ON turnos (terminal) UNIQUE PARTIAL",
    "idx_ventas_turno ON ventas (turno_id)",
    "idx_movimientos_caja_turno ON movimientos_caja (turno_id)",
    "idx_ventas_origen ON ventas (venta_origen_id)",
    "idx_venta_lineas_origen ON venta_lineas (linea_origen_id)",
    "idx_capas_disponibles ON capas_costo (producto_id, lote, ubicacion, creada_en) PARTIAL",
    "idx_pagos_proveedor_compra ON pagos_proveedor (compra_id)",
    "idx_inventario_abierto ON inventarios (<expresión>) UNIQUE PARTIAL",
    "idx_precios_especiales_producto ON precios_especiales (producto_id)",
    "idx_productos_categoria_activo ON productos (categoria_id, activo)",
    "idx_eventos_uso_pendientes ON eventos_uso (enviado, id)",
    "idx_ventas_recientes ON ventas (creada_en DESC, numero DESC)",
    "idx_movimientos_atipicos ON movimientos_stock (cantidad) PARTIAL",
    "idx_cuenta_corriente_saldo ON cuenta_corriente (cliente_id, ocurrido_en, tipo, monto)",
};

// UNIQUE constraints declared in the tables (SQLite keeps each as an automatic index).
const std::vector<std::string> kUnicas = {
    "UNIQUE ON productos (codigo)",
    "UNIQUE ON ventas (terminal, numero)",
    "UNIQUE ON turnos (terminal, numero)",
    "UNIQUE ON arqueos (turno_id)",
    "UNIQUE ON departamentos (nombre COLLATE NOCASE)",
    "UNIQUE ON categorias (nombre COLLATE NOCASE)",
};

// Foreign keys, written as child (columns) -> parent (columns). What is absent matters as well:
// movimientos_stock has no reference at all, and venta_lineas has none to productos, so rows there
// may name a product that does not exist. The upgrade data below makes use of this. The last entry
// is one key over two columns, not two keys.
const std::vector<std::string> kReferencias = {
    "ventas (turno_id) -> turnos (id)",
    "ventas (venta_origen_id) -> ventas (id)",
    "ventas (usuario_id) -> usuarios (id)",
    "ventas (cliente_id) -> clientes (id)",
    "venta_lineas (venta_id) -> ventas (id)",
    "venta_lineas (linea_origen_id) -> venta_lineas (id)",
    "venta_pagos (venta_id) -> ventas (id)",
    "arqueos (turno_id) -> turnos (id)",
    "arqueos (usuario_id) -> usuarios (id)",
    "arqueo_detalle (arqueo_id) -> arqueos (id)",
    "movimientos_caja (turno_id) -> turnos (id)",
    "movimientos_caja (usuario_id) -> usuarios (id)",
    "autorizaciones (solicitante_id) -> usuarios (id)",
    "autorizaciones (autorizado_por) -> usuarios (id)",
    "solicitudes (usuario_id) -> usuarios (id)",
    "compras (proveedor_id) -> proveedores (id)",
    "compras (usuario_id) -> usuarios (id)",
    "compra_lineas (compra_id) -> compras (id)",
    "compra_lineas (producto_id) -> productos (id)",
    "capas_costo (producto_id) -> productos (id)",
    "consumos_capa (capa_id) -> capas_costo (id)",
    "pagos_proveedor (compra_id) -> compras (id)",
    "pagos_proveedor (usuario_id) -> usuarios (id)",
    "caja_chica (usuario_id) -> usuarios (id)",
    "mermas (usuario_id) -> usuarios (id)",
    "merma_lineas (merma_id) -> mermas (id)",
    "merma_lineas (producto_id) -> productos (id)",
    "inventarios (usuario_id) -> usuarios (id)",
    "inventario_conteos (inventario_id) -> inventarios (id)",
    "inventario_conteos (producto_id) -> productos (id)",
    "cuenta_corriente (cliente_id) -> clientes (id)",
    "cuenta_corriente (usuario_id) -> usuarios (id)",
    "precios_especiales (producto_id) -> productos (id)",
    "productos (categoria_id) -> categorias (id)",
    "categorias (departamento_id) -> departamentos (id)",
    "pack_componentes (pack_id) -> productos (id)",
    "pack_componentes (componente_id) -> productos (id)",
    "venta_linea_componentes (componente_id) -> productos (id)",
    "promocion_grupos (promocion_id) -> promociones (id)",
    "promocion_productos (producto_id) -> productos (id)",
    "promocion_productos (promocion_id, orden) -> promocion_grupos (promocion_id, orden)",
};

// Documents: every UPDATE and DELETE refused. The column is one the test sets to itself.
struct AppendOnly {
    // Goes into the statements, the trigger names and the expected message, so it must be spelled
    // exactly as in the schema.
    const char* tabla;
    // Is "id" where the table has one; arqueo_detalle, consumos_capa and venta_linea_componentes
    // have no such column and use another.
    const char* columna;
};
// Each of the 18 tables stands for two triggers, one against UPDATE and one against DELETE. A
// table added here also needs a row in the seed data, or the test of the triggers stops at its
// check for rows.
const std::vector<AppendOnly> kAppendOnly = {
    {"ventas", "id"},          {"venta_lineas", "id"},        {"venta_pagos", "id"},
    {"movimientos_stock", "id"}, {"arqueos", "id"},           {"arqueo_detalle", "cantidad"},
    {"movimientos_caja", "id"}, {"autorizaciones", "id"},     {"solicitudes", "id"},
    {"compras", "id"},         {"compra_lineas", "id"},       {"consumos_capa", "costo"},
    {"pagos_proveedor", "id"}, {"caja_chica", "id"},          {"mermas", "id"},
    {"merma_lineas", "id"},    {"cuenta_corriente", "id"},    {"venta_linea_componentes", "costo"},
};

// The triggers besides the append-only pairs.
const std::vector<std::string> kOtrosTriggers = {
    "turnos_cierre_unico ON turnos",
    "turnos_sin_delete ON turnos",
    "usuarios_sin_delete ON usuarios",
    "inventarios_cierre_unico ON inventarios",
    "inventarios_sin_delete ON inventarios",
};

// --- Actual schema ----------------------------------------------------------------

std::vector<std::string> columnas_de(Base& base, const std::string& tabla) {
    std::vector<std::string> out;
    auto filas = base.filas<std::string, std::string, std::int64_t, std::optional<std::string>, std::int64_t>(
        "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?1) ORDER BY cid", tabla);
    if (!filas) throw std::runtime_error(filas.error());
    // Rebuilds the notation of the expected list. The values ("activo", "INTEGER", 1, "1", 0)
    // become "activo INTEGER NOT NULL DEFAULT 1", and ("id", "TEXT", 0, NULL, 1) become "id TEXT
    // PK1".
    for (const auto& [nombre, tipo, no_nula, defecto, pk] : *filas) {
        std::string c = nombre + " " + tipo;
        if (no_nula) c += " NOT NULL";
        if (defecto) c += " DEFAULT " + *defecto;
        // The position in the primary key counts from 1, and 0 means that the column is not part
        // of it.
        if (pk > 0) c += " PK" + std::to_string(pk);
        out.push_back(c);
    }
    return out;
}

std::string columnas_de_indice(Base& base, const std::string& indice) {
    auto filas = base.filas<std::optional<std::string>, std::string, bool>(
        "SELECT name, coll, \"desc\" FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno", indice);
    if (!filas) throw std::runtime_error(filas.error());
    std::string out;
    for (const auto& [nombre, coll, descendente] : *filas) {
        if (!out.empty()) out += ", ";
        // An index on an expression has no column name and SQLite reports NULL, hence the optional
        // type and the fixed placeholder. The text of the expression itself is not compared.
        out += nombre ? *nombre : "<expresión>";
        // BINARY is the default and is left out. The unique name of departamentos therefore reads
        // "nombre COLLATE NOCASE", while codigo in productos reads just "codigo".
        if (coll != "BINARY") out += " COLLATE " + coll;
        if (descendente) out += " DESC";
    }
    return out;
}

// What the database really holds, in the notation of the expected lists. The entries come in the
// order SQLite reports them, so both sides have to be sorted before they are compared.
struct EsquemaReal {
    std::vector<std::string> indices;
    std::vector<std::string> unicas;
    std::vector<std::string> referencias;
};

// Visits just the tables it is given: an index or a reference on any other table would not be seen
// here. The caller first checks that its list of tables is complete, and then counts the indexes
// of the whole file separately.
EsquemaReal leer_esquema(Base& base, const std::vector<std::string>& tablas) {
    EsquemaReal e;
    for (const auto& tabla : tablas) {
        auto indices = base.filas<std::string, std::int64_t, std::string, std::int64_t>(
            "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1)", tabla);
        if (!indices) throw std::runtime_error(indices.error());
        for (const auto& [nombre, unico, origen, parcial] : *indices) {
            const std::string cols = tabla + " (" + columnas_de_indice(base, nombre) + ")";
            // The origin tells how the index arose: "c" from CREATE INDEX, "u" from a UNIQUE
            // constraint, "pk" from a primary key. The last kind is skipped because the PK marks
            // of the columns already cover it. Automatic indexes have generated names, so
            // constraints are listed without one. An explicit index gives, for example,
            // "idx_turnos_abierto ON turnos (terminal) UNIQUE PARTIAL".
            if (origen == "c") {
                e.indices.push_back(nombre + " ON " + cols + (unico ? " UNIQUE" : "") + (parcial ? " PARTIAL" : ""));
            } else if (origen == "u") {
                e.unicas.push_back("UNIQUE ON " + cols);
            }
        }
        // Returns one row for each column of a key, and the rows of a composite key share an id.
        // The loop below relies on ORDER BY id, seq: it keeps those rows together and in the order
        // of the declaration.
        auto refs = base.filas<std::int64_t, std::string, std::string, std::string>(
            "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?1) ORDER BY id, seq", tabla);
        if (!refs) throw std::runtime_error(refs.error());
        // SQLite numbers the keys of a table from 0, so -1 means that no key has been started yet.
        std::int64_t actual = -1;
        std::string desde, destino, hacia;
        // Writes out the key collected so far. Before the first key it does nothing, which allows
        // the loop to call it at every change of id without a special case.
        auto cerrar = [&] {
            if (actual >= 0) e.referencias.push_back(tabla + " (" + desde + ") -> " + destino + " (" + hacia + ")");
        };
        for (const auto& [id, tabla_destino, de, a] : *refs) {
            // A new id closes the previous key and starts the next; the same id adds a column to
            // both sides. For promocion_productos the rows (promocion_id, promocion_id) and
            // (orden, orden) become "promocion_productos (promocion_id, orden) -> promocion_grupos
            // (promocion_id, orden)".
            if (id != actual) {
                cerrar();
                actual = id;
                desde = de;
                hacia = a;
                destino = tabla_destino;
            } else {
                desde += ", " + de;
                hacia += ", " + a;
            }
        }
        // No later row closes the last key, so it is written here. For a table without references
        // this call adds nothing.
        cerrar();
    }
    return e;
}

// gtest builds a new fixture object for each test, so every test has its own directory and the
// file names may repeat from one test to another.
class Esquema : public ::testing::Test {
protected:
    // Must stay declared before ruta: members are initialised in the order of declaration, and the
    // path is made from the directory.
    prueba::DirectorioTemporal dir;
    std::string ruta = dir.archivo("pos.db");
};

// Builds a new file with the whole list of migrations and compares it with the expected lists
// above in both directions: a missing object fails, and so does an extra one. Whoever adds a
// migration that changes the schema has to update those lists together with the counts written
// here.
TEST_F(Esquema, UnArchivoNuevoQuedaConLas36TablasSusIndicesYTriggers) {
    Base base = base_en_version(ruta, migraciones().size());
    // The length of the list and the version in the file must both be 24, since the version is the
    // number of migrations applied. A new migration changes both numbers.
    EXPECT_EQ(migraciones().size(), 24u);
    EXPECT_EQ(version_de(base), 24);

    std::vector<std::string> esperadas;
    for (const auto& t : kTablas) esperadas.push_back(t.nombre);
    // Guards the expected list itself, so that an entry dropped from it by accident is noticed on
    // its own before the comparison with the file.
    ASSERT_EQ(esperadas.size(), 36u);
    // SQLite's internal tables are left out by their prefix. One of them, sqlite_sequence, is
    // checked separately below: SQLite creates it with the first AUTOINCREMENT table, and its
    // presence shows that the ids of eventos_uso are declared that way.
    EXPECT_EQ(lineas(texto_filas(base, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite_%' ORDER BY name")),
              ordenadas(esperadas));
    EXPECT_EQ(texto_filas(base, "SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'"), "sqlite_sequence");

    // These are EXPECT checks, so one wrong table does not hide the others, and the message names
    // the table.
    for (const auto& t : kTablas) {
        EXPECT_EQ(columnas_de(base, t.nombre), t.columnas) << "tabla " << t.nombre;
    }

    const EsquemaReal real = leer_esquema(base, esperadas);
    EXPECT_EQ(ordenadas(real.indices), ordenadas(kIndices));
    // Counts the explicit indexes of the whole file, whichever table they belong to. Automatic
    // indexes have a NULL sql and are not counted. The number has to match the 29 entries of the
    // expected list.
    EXPECT_EQ(lineas(texto_filas(base, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")),
              std::vector<std::string>{"29"});
    EXPECT_EQ(ordenadas(real.unicas), ordenadas(kUnicas));
    EXPECT_EQ(ordenadas(real.referencias), ordenadas(kReferencias));

    // Starts from the five special triggers and adds two for each of the 18 append-only tables, 5
    // + 18 * 2 = 41 in total. The names follow a fixed pattern, for example "ventas_sin_update ON
    // ventas".
    std::vector<std::string> triggers = kOtrosTriggers;
    for (const auto& a : kAppendOnly) {
        triggers.push_back(std::string(a.tabla) + "_sin_update ON " + a.tabla);
        triggers.push_back(std::string(a.tabla) + "_sin_delete ON " + a.tabla);
    }
    // SQLite sorts by the trigger's name alone, while the expected list is sorted by the whole
    // text. Both orders agree because the space before ON sorts below the letters and the
    // underscore used in the names.
    EXPECT_EQ(lineas(texto_filas(base, "SELECT name || ' ON ' || tbl_name FROM sqlite_master "
                                       "WHERE type = 'trigger' ORDER BY name")),
              ordenadas(triggers));
}

// Migration 24 serves the reads that grow with the history: each of these plans reads a
// range of an index, never a whole table, and sorts nothing.
TEST_F(Esquema, LosIndicesDeLaMigracion24ServenSusLecturas) {
    // The tables are empty and ANALYZE has not been run, so SQLite picks its plans from the schema
    // and its default estimates. The wording of a plan is SQLite's own and can change between its
    // releases, in which case the texts below have to be adapted.
    Base base = base_en_version(ruta, migraciones().size());
    // A covering index answers the query without visiting the table, so adding a column to one of
    // these queries can lose that. SCAN is good enough in three cases: two walk an index in the
    // requested order and stop at a LIMIT, and idx_movimientos_atipicos is partial and holds just
    // the rows that the query looks for. Reading idx_compras_creada backwards also gives rowid
    // DESC on ties, because every index entry ends with the rowid.
    const struct {
        const char* sql;
        const char* plan;
    } casos[] = {
        {"SELECT v.id FROM ventas v ORDER BY v.creada_en DESC, v.numero DESC LIMIT 15",
         "SCAN v USING INDEX idx_ventas_recientes"},
        {"SELECT COALESCE(SUM(m.cantidad), 0) FROM movimientos_stock m WHERE m.producto_id = 'p'",
         "SEARCH m USING COVERING INDEX idx_movimientos_producto_fecha (producto_id=?)"},
        {"SELECT EXISTS (SELECT 1 FROM movimientos_stock"
         " WHERE typeof(cantidad) <> 'integer' OR cantidad NOT BETWEEN -2147483648 AND 2147483647)",
         "SCAN movimientos_stock USING COVERING INDEX idx_movimientos_atipicos"},
        {"SELECT COUNT(*) FROM productos p WHERE p.categoria_id = 'c' AND p.activo = 1",
         "SEARCH p USING COVERING INDEX idx_productos_categoria_activo (categoria_id=? AND activo=?)"},
        {"SELECT COALESCE(SUM(CASE k.tipo WHEN 'cargo' THEN k.monto ELSE -k.monto END), 0)"
         " FROM cuenta_corriente k WHERE k.cliente_id = 'c'",
         "SEARCH k USING COVERING INDEX idx_cuenta_corriente_saldo (cliente_id=?)"},
        {"SELECT v.tipo, v.tasa_iva_pb, l.producto_id, l.cantidad, l.subtotal, l.costo"
         " FROM ventas v JOIN venta_lineas l ON l.venta_id = v.id WHERE v.creada_en >= 'a' AND v.creada_en < 'b'",
         "SEARCH l USING COVERING INDEX idx_venta_lineas_documento (venta_id=?)"},
        {"SELECT COUNT(CASE WHEN v.tipo = 'venta' THEN 1 END), SUM(v.total) FROM ventas v"
         " WHERE v.creada_en >= 'a' AND v.creada_en < 'b'",
         "SEARCH v USING COVERING INDEX idx_ventas_fecha (creada_en>? AND creada_en<?)"},
        {"SELECT c.id FROM compras c ORDER BY c.creada_en DESC, c.rowid DESC LIMIT 20",
         "SCAN c USING INDEX idx_compras_creada"},
    };
    for (const auto& c : casos) {
        const std::string plan = texto_filas(base, std::string("EXPLAIN QUERY PLAN ") + c.sql);
        // Searches for a part of the plan, since a join has one line for each table. For the sales
        // with their lines only the step on venta_lineas is fixed by the text.
        EXPECT_NE(plan.find(c.plan), std::string::npos) << c.sql << "\n" << plan;
        // SQLite writes TEMP B-TREE when it has to collect and sort rows, for instance for an
        // ORDER BY that no index satisfies. That work would grow with the number of rows.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.sql << "\n" << plan;
    }
}

// --- Rules enforced by triggers and constraints -----------------------------------

// One row in every table ('I' stands for an instant). Shift t1 and count i1 are open;
// t0 and i0 are closed.
constexpr std::string_view kSemilla = R"sql(
INSERT INTO usuarios VALUES ('u1', 'Ana', 'administrador', '$argon2id$v=19$x', 1, 'I', 'I');
INSERT INTO departamentos VALUES ('d1', 'Bebidas');
INSERT INTO categorias VALUES ('c1', 'Jugos', 'd1');
INSERT INTO productos (id, codigo, nombre, precio_unitario, codigo_barras, categoria_id) VALUES
    ('p1', '001', 'Jugo', 1000, '7801', 'c1'), ('p2', '002', 'Galleta', 500, NULL, NULL),
    ('pk', '003', 'Pack', 1400, NULL, NULL);
INSERT INTO turnos (id, terminal, numero, abierto_en) VALUES ('t1', 'CAJA01', 2, 'I');
INSERT INTO turnos (id, terminal, numero, abierto_en, cerrado_en) VALUES ('t0', 'CAJA01', 1, 'I', 'I');
INSERT INTO clientes (id, nombre, creado_en) VALUES ('cl1', 'Juan', 'I');
INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, turno_id, usuario_id,
    cliente_id) VALUES ('v1', 'CAJA01', 1, 'I', 'CL', 1000, 840, 160, 1900, 't1', 'u1', 'cl1');
INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad, subtotal, lote,
    ubicacion) VALUES ('vl1', 'v1', 'pk', '003', 'Pack', 1000, 1, 1000, 'sin lote', 'bodega principal');
INSERT INTO venta_pagos VALUES ('vp1', 'v1', 'efectivo', 1000, 0, 1000, 1000, 0);
INSERT INTO movimientos_stock VALUES ('ms1', 'p1', -1, 'venta', 'sin lote', 'bodega principal', 'v1', 'I');
INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades) VALUES ('venta.cobrar', 'I', '{}');
INSERT INTO outbox (id, tipo, version, terminal, ocurrido_en, cuerpo)
    VALUES ('o1', 'venta.registrada', 1, 'CAJA01', 'I', '{}');
INSERT INTO arqueos (id, turno_id, efectivo_esperado, efectivo_contado, diferencia, fondo_siguiente, creado_en)
    VALUES ('a1', 't0', 5000, 5000, 0, 5000, 'I');
INSERT INTO arqueo_detalle VALUES ('a1', 1000, 5);
INSERT INTO movimientos_caja (id, turno_id, terminal, tipo, monto, motivo, creado_en)
    VALUES ('mc1', 't1', 'CAJA01', 'entrada', 500, 'sencillo', 'I');
INSERT INTO autorizaciones VALUES ('au1', 'anular_venta', 'u1', 'u1', 'I');
INSERT INTO solicitudes (id, tipo, asunto, detalle, creada_en) VALUES ('s1', 'soporte', 'Ayuda', 'No imprime', 'I');
INSERT INTO configuracion_local VALUES ('terminal', 'CAJA01');
INSERT INTO proveedores (id, nombre, creado_en) VALUES ('pr1', 'Distribuidora', 'I');
INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, fecha_documento, neto, iva, total, pago, creada_en)
    VALUES ('co1', 'CAJA01', 'pr1', 'factura', '2024-05-01', 8400, 1596, 9996, 'credito', 'I');
INSERT INTO compra_lineas VALUES ('col1', 'co1', 'p1', 10, 8400, 'sin lote', 'bodega principal');
INSERT INTO capas_costo VALUES ('cc1', 'p1', 'compra', 'co1', 'I', 'sin lote', 'bodega principal', 10, 8400);
INSERT INTO consumos_capa VALUES ('vl1', 'cc1', 1, 840);
INSERT INTO pagos_proveedor (id, compra_id, monto, origen, pagado_en) VALUES ('pp1', 'co1', 1000, 'transferencia', 'I');
INSERT INTO caja_chica (id, tipo, monto, categoria, motivo, ocurrido_en)
    VALUES ('cch1', 'ingreso', 10000, 'reposicion', 'fondo', 'I');
INSERT INTO mermas (id, terminal, motivo, creada_en) VALUES ('m1', 'CAJA01', 'vencido', 'I');
INSERT INTO merma_lineas (id, merma_id, producto_id, cantidad, lote, ubicacion)
    VALUES ('ml1', 'm1', 'p1', 1, 'sin lote', 'bodega principal');
INSERT INTO inventarios (id, terminal, alcance, creado_en, cerrado_en) VALUES ('i0', 'CAJA01', 'general', 'I', 'I');
INSERT INTO inventarios (id, terminal, alcance, creado_en) VALUES ('i1', 'CAJA01', 'criticos', 'I');
INSERT INTO inventario_conteos (inventario_id, producto_id, stock_al_contar, contado, contado_en)
    VALUES ('i1', 'p1', 9, 8, 'I');
INSERT INTO cuenta_corriente (id, cliente_id, tipo, monto, documento_id, motivo, ocurrido_en)
    VALUES ('cu1', 'cl1', 'cargo', 1000, 'v1', 'venta a crédito', 'I');
INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad, precio) VALUES ('pe1', 'p1', 'cantidad', 3, 900);
INSERT INTO pack_componentes VALUES ('pk', 'p1', 1), ('pk', 'p2', 2);
INSERT INTO venta_linea_componentes VALUES ('vl1', 'p1', 1, 840), ('vl1', 'p2', 2, NULL);
INSERT INTO promociones (id, nombre, precio) VALUES ('pro1', 'Jugo + galleta', 1000);
INSERT INTO promocion_grupos VALUES ('pro1', 0, 'Jugos', 1), ('pro1', 1, 'Galletas', 1);
INSERT INTO promocion_productos VALUES ('pro1', 0, 'p1'), ('pro1', 1, 'p2');
)sql";

// Starts each test from a fully migrated file that holds the seed rows, and offers a way to try a
// statement without keeping its effect. Cases can therefore reuse the same new ids, such as 'v2'
// or 't2', without colliding.
class ReglasEsquema : public Esquema {
protected:
    void SetUp() override {
        base_ = std::make_unique<Base>(base_en_version(ruta, migraciones().size()));
        // The order of the seed script matters: foreign keys are enforced as each statement ends,
        // so parents come before their children. The sale, for example, needs its shift, its user
        // and its customer to exist already.
        lote(*base_, kSemilla);
    }

    // Runs `sql` inside a transaction that is always rolled back, so cases don't meet.
    Hecho probar(std::string_view sql) {
        // The batch stops at its first failing statement, and that error is the result. Nothing is
        // ever committed here, so a deferred foreign key would go unreported; the references
        // tested through this method are checked at the end of the statement.
        Hecho r = base_->ejecutar_lote(std::string("BEGIN DEFERRED;\n") + std::string(sql));
        // A rejected statement normally leaves the transaction open, and so does an accepted one.
        // The check is needed because SQLite can also end a transaction by itself on some errors,
        // and a ROLLBACK without one would fail and throw.
        if (base_->en_transaccion()) lote(*base_, "ROLLBACK");
        return r;
    }

    // Held by pointer because the database is opened in SetUp, after the fixture has been
    // constructed. As a member of the derived class it is destroyed before the inherited
    // directory, so the file is closed first.
    std::unique_ptr<Base> base_;
};

// Tries an UPDATE and a DELETE on each append-only table and expects the trigger's own message,
// for example "ventas es append-only". Comparing the text shows that the trigger refused the
// statement and not some constraint or foreign key that happened to be hit.
TEST_F(ReglasEsquema, LosDocumentosNoSeModificanNiSeBorran) {
    for (const auto& a : kAppendOnly) {
        const std::string tabla = a.tabla;
        const std::string mensaje = tabla + " es append-only";
        // SQLite triggers run once for each affected row. On an empty table neither statement
        // would touch a row, both would succeed, and the failure would point at the trigger
        // instead of the missing seed row.
        ASSERT_NE(texto_filas(*base_, "SELECT count(*) FROM " + tabla), "0") << tabla;
        // Setting a column to its own value still fires the UPDATE trigger, and it breaks no other
        // rule that could answer first. Without a WHERE clause the statement reaches every row.
        for (const std::string& sql : {"UPDATE " + tabla + " SET " + a.columna + " = " + a.columna,
                                      "DELETE FROM " + tabla}) {
            auto r = probar(sql);
            ASSERT_FALSE(r) << sql;
            EXPECT_EQ(r.error(), mensaje) << sql;
        }
    }
}

// Shows how far a rejection reaches: the failing statement loses all its changes, while earlier
// work in the same transaction stays and the transaction can go on. Code that runs several
// statements must therefore roll back by itself when one of them fails.
TEST_F(ReglasEsquema, UnRechazoDeshaceLaSentenciaPeroDejaLaTransaccionAbierta) {
    // The open shift t1 comes before the closed t0, so the statement changed it before
    // the trigger stopped it.
    lote(*base_, "BEGIN DEFERRED; INSERT INTO configuracion_local VALUES ('x', '1');");
    // Without the trigger t1 would go from 2 to 102 and t0 from 1 to 101. The new numbers do not
    // collide with the old ones, so the UNIQUE pair of terminal and number cannot be what stops
    // the statement.
    auto r = base_->ejecutar_lote("UPDATE turnos SET numero = numero + 100");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "el turno ya está cerrado");
    EXPECT_TRUE(base_->en_transaccion());
    // Shift t1 has its number 2 again although it had been changed before the trigger ran for t0.
    EXPECT_EQ(texto_filas(*base_, "SELECT id, numero FROM turnos ORDER BY id"), "t0|1\nt1|2");
    // The row inserted before the rejected statement is still visible, so the work done earlier in
    // the transaction was kept.
    EXPECT_EQ(texto_filas(*base_, "SELECT valor FROM configuracion_local WHERE clave = 'x'"), "1");
    lote(*base_, "ROLLBACK");
}

struct Caso {
    // Goes into the trace of a failure, which is the quickest way to find the row in the table.
    const char* caso;
    // May hold several statements separated by semicolons; they run in order in the same
    // transaction, and the first failure decides the result.
    const char* sql;
    const char* error;  // nullptr: accepted
};

// Each case starts from the seed rows, whatever the others did. Errors are compared with the
// complete text. For a CHECK without a name SQLite quotes the expression as written in the CREATE
// statement, so even rewording the expression in a migration changes the message. A UNIQUE failure
// names the columns, or the index when it is on an expression, as with the open inventory.
// Triggers answer with their own text. Accepted cases mark the other side of a rule: a special
// price from 1 unit is refused, from 2 it is allowed.
const Caso kCasos[] = {
    // Shifts: one open per terminal, changed only while open, never deleted.
    {"cerrar un turno abierto", "UPDATE turnos SET cerrado_en = 'x' WHERE id = 't1'", nullptr},
    {"cambiar un turno abierto", "UPDATE turnos SET fondo_inicial = 100 WHERE id = 't1'", nullptr},
    {"cambiar un turno cerrado", "UPDATE turnos SET fondo_inicial = 100 WHERE id = 't0'", "el turno ya está cerrado"},
    {"cerrar de nuevo un turno cerrado", "UPDATE turnos SET cerrado_en = 'y' WHERE id = 't0'",
     "el turno ya está cerrado"},
    {"borrar un turno abierto", "DELETE FROM turnos WHERE id = 't1'", "turnos es append-only"},
    {"segundo turno abierto en la terminal",
     "INSERT INTO turnos (id, terminal, numero, abierto_en) VALUES ('t2', 'CAJA01', 3, 'x')",
     "UNIQUE constraint failed: turnos.terminal"},
    {"turno abierto en otra terminal",
     "INSERT INTO turnos (id, terminal, numero, abierto_en) VALUES ('t2', 'CAJA02', 1, 'x')", nullptr},
    {"turno cerrado mientras otro está abierto",
     "INSERT INTO turnos (id, terminal, numero, abierto_en, cerrado_en) VALUES ('t2', 'CAJA01', 3, 'x', 'x')",
     nullptr},
    {"número de turno repetido en la terminal",
     "INSERT INTO turnos (id, terminal, numero, abierto_en, cerrado_en) VALUES ('t2', 'CAJA01', 1, 'x', 'x')",
     "UNIQUE constraint failed: turnos.terminal, turnos.numero"},
    {"fondo inicial negativo", "UPDATE turnos SET fondo_inicial = -1 WHERE id = 't1'",
     "CHECK constraint failed: fondo_inicial >= 0"},

    // Inventory counts: one open across all terminals, fixed once closed, never deleted.
    {"cerrar un inventario abierto", "UPDATE inventarios SET cerrado_en = 'x' WHERE id = 'i1'", nullptr},
    {"cambiar un inventario cerrado", "UPDATE inventarios SET alcance = 'criticos' WHERE id = 'i0'",
     "el inventario ya está cerrado"},
    {"borrar un inventario abierto", "DELETE FROM inventarios WHERE id = 'i1'", "inventarios es append-only"},
    {"segundo inventario abierto desde otra terminal",
     "INSERT INTO inventarios (id, terminal, alcance, creado_en) VALUES ('i2', 'CAJA02', 'general', 'x')",
     "UNIQUE constraint failed: index 'idx_inventario_abierto'"},
    {"inventario nuevo tras cerrar el abierto",
     "UPDATE inventarios SET cerrado_en = 'x' WHERE id = 'i1';"
     "INSERT INTO inventarios (id, terminal, alcance, creado_en) VALUES ('i2', 'CAJA02', 'general', 'x')",
     nullptr},
    {"alcance desconocido", "UPDATE inventarios SET alcance = 'parcial' WHERE id = 'i1'",
     "CHECK constraint failed: alcance IN ('general', 'criticos')"},
    {"corregir un conteo", "UPDATE inventario_conteos SET contado = 7 WHERE producto_id = 'p1'", nullptr},
    {"contar dos veces el producto con INSERT",
     "INSERT INTO inventario_conteos VALUES ('i1', 'p1', 9, 7, 'x', NULL)",
     "UNIQUE constraint failed: inventario_conteos.inventario_id, inventario_conteos.producto_id"},
    {"conteo negativo", "UPDATE inventario_conteos SET contado = -1", "CHECK constraint failed: contado >= 0"},

    // Users.
    {"borrar un usuario", "DELETE FROM usuarios", "los usuarios se desactivan, no se borran"},
    {"desactivar un usuario", "UPDATE usuarios SET activo = 0", nullptr},
    {"rol desconocido", "UPDATE usuarios SET rol = 'jefe'",
     "CHECK constraint failed: rol IN ('administrador', 'supervisor', 'cajero')"},
    {"activo fuera de 0 y 1", "UPDATE usuarios SET activo = 2", "CHECK constraint failed: activo IN (0, 1)"},

    // Counts, cash and documents.
    {"segundo arqueo del turno",
     "INSERT INTO arqueos (id, turno_id, efectivo_esperado, efectivo_contado, diferencia, fondo_siguiente, creado_en)"
     " VALUES ('a2', 't0', 0, 0, 0, 0, 'x')",
     "UNIQUE constraint failed: arqueos.turno_id"},
    {"valor repetido en un arqueo", "INSERT INTO arqueo_detalle VALUES ('a1', 1000, 1)",
     "UNIQUE constraint failed: arqueo_detalle.arqueo_id, arqueo_detalle.valor"},
    {"piezas negativas en un arqueo", "INSERT INTO arqueo_detalle VALUES ('a1', 500, -1)",
     "CHECK constraint failed: cantidad >= 0"},
    {"movimiento de caja de 0 pesos",
     "INSERT INTO movimientos_caja (id, turno_id, terminal, tipo, monto, motivo, creado_en)"
     " VALUES ('mc2', 't1', 'CAJA01', 'salida', 0, 'x', 'x')",
     "CHECK constraint failed: monto > 0"},
    {"movimiento de caja de tipo desconocido",
     "INSERT INTO movimientos_caja (id, turno_id, terminal, tipo, monto, motivo, creado_en)"
     " VALUES ('mc2', 't1', 'CAJA01', 'retiro', 10, 'x', 'x')",
     "CHECK constraint failed: tipo IN ('entrada', 'salida')"},
    {"venta de tipo desconocido",
     "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb, tipo)"
     " VALUES ('v2', 'CAJA01', 2, 'x', 'CL', 0, 0, 0, 1900, 'anulacion')",
     "CHECK constraint failed: tipo IN ('venta', 'devolucion')"},
    {"número de venta repetido en la terminal",
     "INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb)"
     " VALUES ('v2', 'CAJA01', 1, 'x', 'CL', 0, 0, 0, 1900)",
     "UNIQUE constraint failed: ventas.terminal, ventas.numero"},
    {"línea con cantidad 0",
     "INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad, subtotal, lote,"
     " ubicacion) VALUES ('vl2', 'v1', 'p1', '001', 'Jugo', 1000, 0, 0, 'sin lote', 'bodega principal')",
     "CHECK constraint failed: cantidad > 0"},
    {"línea con descuento negativo",
     "INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad, subtotal, lote,"
     " ubicacion, descuento) VALUES ('vl2', 'v1', 'p1', '001', 'Jugo', 1000, 1, 1000, 'sin lote', 'bodega', -1)",
     "CHECK constraint failed: descuento >= 0"},
    {"línea con cualquier unidad",
     "INSERT INTO venta_lineas (id, venta_id, producto_id, codigo, nombre, precio_unitario, cantidad, subtotal, lote,"
     " ubicacion, unidad) VALUES ('vl2', 'v1', 'p1', '001', 'Jugo', 1000, 1, 1000, 'sin lote', 'bodega', 'lt')",
     nullptr},
    {"pago de una venta que no existe", "INSERT INTO venta_pagos VALUES ('vp2', 'nada', 'efectivo', 1, 0, 1, 1, 0)",
     "FOREIGN KEY constraint failed"},
    {"estado de outbox desconocido", "UPDATE outbox SET estado = 'perdido'",
     "CHECK constraint failed: estado IN ('pendiente', 'enviado', 'rechazado')"},
    {"solicitud sin preferencia",
     "INSERT INTO solicitudes (id, tipo, asunto, detalle, creada_en) VALUES ('s2', 'capacitacion', 'a', 'b', 'x')",
     nullptr},
    {"solicitud con preferencia desconocida",
     "INSERT INTO solicitudes (id, tipo, asunto, detalle, preferencia, creada_en)"
     " VALUES ('s2', 'soporte', 'a', 'b', 'noche', 'x')",
     "CHECK constraint failed: preferencia IN ('manana', 'tarde')"},
    {"solicitud de tipo desconocido",
     "INSERT INTO solicitudes (id, tipo, asunto, detalle, creada_en) VALUES ('s2', 'reclamo', 'a', 'b', 'x')",
     "CHECK constraint failed: tipo IN ('soporte', 'capacitacion')"},

    // Catalogue.
    {"código interno repetido", "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p3', '001', 'x', 1)",
     "UNIQUE constraint failed: productos.codigo"},
    {"código de barras repetido y ausente",
     "INSERT INTO productos (id, codigo, nombre, precio_unitario, codigo_barras) VALUES"
     " ('p3', '004', 'x', 1, '7801'), ('p4', '005', 'y', 1, NULL)",
     nullptr},
    {"precio negativo", "UPDATE productos SET precio_unitario = -1 WHERE id = 'p1'",
     "CHECK constraint failed: precio_unitario >= 0"},
    {"producto por kilo", "UPDATE productos SET unidad = 'kg' WHERE id = 'p1'", nullptr},
    {"producto en otra unidad", "UPDATE productos SET unidad = 'lt' WHERE id = 'p1'",
     "CHECK constraint failed: unidad IN ('u', 'kg')"},
    {"producto de una categoría que no existe", "UPDATE productos SET categoria_id = 'nada' WHERE id = 'p1'",
     "FOREIGN KEY constraint failed"},
    {"categoría de un departamento que no existe", "UPDATE categorias SET departamento_id = 'nada'",
     "FOREIGN KEY constraint failed"},
    {"departamento que difiere solo en mayúsculas ASCII", "INSERT INTO departamentos VALUES ('d2', 'BEBIDAS')",
     "UNIQUE constraint failed: departamentos.nombre"},
    {"categoría que difiere solo en mayúsculas ASCII", "INSERT INTO categorias VALUES ('c2', 'jugos', NULL)",
     "UNIQUE constraint failed: categorias.nombre"},
    {"nombres que difieren en una letra con tilde",
     "INSERT INTO departamentos VALUES ('d2', 'Ácidos'), ('d3', 'ácidos')", nullptr},
    {"precio especial desde 1 unidad",
     "INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad, precio) VALUES ('pe2', 'p1', 'cantidad', 1, 900)",
     "CHECK constraint failed: desde_cantidad IS NULL OR desde_cantidad >= 2"},
    {"precio especial desde 2 unidades o por horario",
     "INSERT INTO precios_especiales (id, producto_id, tipo, desde_cantidad, precio) VALUES"
     " ('pe2', 'p1', 'cantidad', 2, 900), ('pe3', 'p1', 'horario', NULL, 800)",
     nullptr},
    {"precio especial de 0 pesos", "UPDATE precios_especiales SET precio = 0", "CHECK constraint failed: precio > 0"},
    {"precio especial de tipo desconocido", "UPDATE precios_especiales SET tipo = 'cliente'",
     "CHECK constraint failed: tipo IN ('cantidad', 'horario')"},
    {"pack que se contiene a sí mismo", "INSERT INTO pack_componentes VALUES ('pk', 'pk', 1)",
     "CHECK constraint failed: pack_id <> componente_id"},
    {"componente con cantidad 0", "INSERT INTO pack_componentes VALUES ('p1', 'p2', 0)",
     "CHECK constraint failed: cantidad > 0"},
    {"componente repetido en el pack", "INSERT INTO pack_componentes VALUES ('pk', 'p1', 3)",
     "UNIQUE constraint failed: pack_componentes.pack_id, pack_componentes.componente_id"},
    {"rehacer la receta de un pack", "DELETE FROM pack_componentes WHERE pack_id = 'pk';"
                                     "INSERT INTO pack_componentes VALUES ('pk', 'p2', 6)",
     nullptr},
    {"componente vendido repetido en la línea", "INSERT INTO venta_linea_componentes VALUES ('vl1', 'p1', 1, NULL)",
     "UNIQUE constraint failed: venta_linea_componentes.venta_linea_id, venta_linea_componentes.componente_id"},
    {"promoción de 0 pesos", "UPDATE promociones SET precio = 0", "CHECK constraint failed: precio > 0"},
    {"grupo de promoción con cantidad 0", "UPDATE promocion_grupos SET cantidad = 0 WHERE orden = 0",
     "CHECK constraint failed: cantidad > 0"},
    {"producto de un grupo que no existe", "INSERT INTO promocion_productos VALUES ('pro1', 5, 'p1')",
     "FOREIGN KEY constraint failed"},
    {"rehacer los grupos de una promoción",
     "DELETE FROM promocion_productos WHERE promocion_id = 'pro1';"
     "DELETE FROM promocion_grupos WHERE promocion_id = 'pro1';"
     "INSERT INTO promocion_grupos VALUES ('pro1', 0, 'Todo', 2);"
     "INSERT INTO promocion_productos VALUES ('pro1', 0, 'p1'), ('pro1', 0, 'p2')",
     nullptr},

    // Purchasing, cost layers, shrinkage, accounts.
    {"compra con documento desconocido",
     "INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, fecha_documento, neto, iva, total, pago,"
     " creada_en) VALUES ('co2', 'CAJA01', 'pr1', 'nota', 'x', 0, 0, 0, 'caja', 'x')",
     "CHECK constraint failed: tipo_documento IN ('factura', 'boleta', 'guia', 'sin_documento')"},
    {"compra con pago desconocido",
     "INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, fecha_documento, neto, iva, total, pago,"
     " creada_en) VALUES ('co2', 'CAJA01', 'pr1', 'boleta', 'x', 0, 0, 0, 'cheque', 'x')",
     "CHECK constraint failed: pago IN ('caja', 'credito')"},
    {"compra de un proveedor que no existe",
     "INSERT INTO compras (id, terminal, proveedor_id, tipo_documento, fecha_documento, neto, iva, total, pago,"
     " creada_en) VALUES ('co2', 'CAJA01', 'nadie', 'boleta', 'x', 0, 0, 0, 'caja', 'x')",
     "FOREIGN KEY constraint failed"},
    {"pago a proveedor desde un origen desconocido",
     "INSERT INTO pagos_proveedor (id, compra_id, monto, origen, pagado_en) VALUES ('pp2', 'co1', 10, 'cheque', 'x')",
     "CHECK constraint failed: origen IN ('caja', 'caja_chica', 'transferencia')"},
    {"pago a proveedor de 0 pesos",
     "INSERT INTO pagos_proveedor (id, compra_id, monto, origen, pagado_en) VALUES ('pp2', 'co1', 0, 'caja', 'x')",
     "CHECK constraint failed: monto > 0"},
    {"caja chica de tipo desconocido",
     "INSERT INTO caja_chica (id, tipo, monto, categoria, motivo, ocurrido_en) VALUES ('cch2', 'gasto', 1, 'a', 'b', 'x')",
     "CHECK constraint failed: tipo IN ('ingreso', 'egreso')"},
    {"merma con causa desconocida",
     "INSERT INTO mermas (id, terminal, motivo, creada_en) VALUES ('m2', 'CAJA01', 'perdido', 'x')",
     "CHECK constraint failed: motivo IN ('vencido', 'danado', 'robo', 'consumo_interno', 'otro')"},
    {"consumir una capa", "UPDATE capas_costo SET cantidad_restante = 0, costo_restante = 0", nullptr},
    {"capa bajo cero", "UPDATE capas_costo SET cantidad_restante = -1",
     "CHECK constraint failed: cantidad_restante >= 0"},
    {"capa de origen desconocido", "UPDATE capas_costo SET origen = 'regalo'",
     "CHECK constraint failed: origen IN ('compra', 'devolucion', 'ajuste')"},
    {"cambiar la reposición de un proveedor", "UPDATE proveedores SET plazo_entrega = 0, dias_cobertura = 1", nullptr},
    {"cobertura de 0 días", "UPDATE proveedores SET dias_cobertura = 0", "CHECK constraint failed: dias_cobertura > 0"},
    {"plazo de entrega negativo", "UPDATE proveedores SET plazo_entrega = -1",
     "CHECK constraint failed: plazo_entrega >= 0"},
    {"límite de crédito negativo", "UPDATE clientes SET limite_credito = -1",
     "CHECK constraint failed: limite_credito >= 0"},
    {"movimiento de cuenta de tipo desconocido",
     "INSERT INTO cuenta_corriente (id, cliente_id, tipo, monto, motivo, ocurrido_en)"
     " VALUES ('cu2', 'cl1', 'ajuste', 1, 'x', 'x')",
     "CHECK constraint failed: tipo IN ('cargo', 'abono')"},
    {"abono de 0 pesos",
     "INSERT INTO cuenta_corriente (id, cliente_id, tipo, monto, motivo, ocurrido_en)"
     " VALUES ('cu2', 'cl1', 'abono', 0, 'x', 'x')",
     "CHECK constraint failed: monto > 0"},
};

// Runs every case of the table through the method that rolls back, so the order of the cases has
// no influence on the results.
TEST_F(ReglasEsquema, TablaDeCasos) {
    for (const auto& c : kCasos) {
        SCOPED_TRACE(c.caso);
        Hecho r = probar(c.sql);
        // A null error means that the statement has to be accepted. Otherwise both the rejection
        // and its exact text are required, so a case cannot pass because some other rule refused
        // the statement.
        if (c.error == nullptr) {
            EXPECT_TRUE(r) << r.error();
        } else {
            // The ASSERT protects the next line, which reads the error of a result that must have
            // failed. It also ends the test, so the cases after a wrongly accepted one are not
            // run; a wrong message lets the loop continue.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

// Reads back columns that the seed script leaves out, so what appears is what the schema fills in.
// The queries without a WHERE clause expect one row, which holds while the seed has a single row
// in those tables; a second sale in the seed would change the expected text.
TEST_F(ReglasEsquema, LosValoresPorDefectoDeLasFilasNuevas) {
    // Product p1 is inserted without these three columns: two have defaults, giving 1 and u, and
    // the reference cost has none and stays NULL.
    EXPECT_EQ(texto_filas(*base_, "SELECT activo, unidad, costo_referencia FROM productos WHERE id = 'p1'"), "1|u|NULL");
    EXPECT_EQ(texto_filas(*base_, "SELECT fondo_inicial, cerrado_en FROM turnos WHERE id = 't1'"), "0|NULL");
    EXPECT_EQ(texto_filas(*base_, "SELECT tipo, venta_origen_id FROM ventas"), "venta|NULL");
    EXPECT_EQ(texto_filas(*base_, "SELECT descuento, unidad, costo FROM venta_lineas"), "0|u|NULL");
    EXPECT_EQ(texto_filas(*base_, "SELECT estado, intentos, ultimo_error FROM outbox"), "pendiente|0|NULL");
    EXPECT_EQ(texto_filas(*base_, "SELECT activo, plazo_entrega, dias_cobertura FROM proveedores"), "1|2|7");
    EXPECT_EQ(texto_filas(*base_, "SELECT limite_credito, activo FROM clientes"), "0|1");
    EXPECT_EQ(texto_filas(*base_, "SELECT activa, desde, hasta FROM promociones"), "1|NULL|NULL");
    // The id was not given either. The column is an integer primary key, so SQLite assigns it, and
    // the first row gets 1.
    EXPECT_EQ(texto_filas(*base_, "SELECT id, enviado FROM eventos_uso"), "1|0");
}

// --- Upgrades ---------------------------------------------------------------------

struct Subida {
    // The number of migrations applied before the data is written; it also gives the file its
    // name, so it must not repeat in the list.
    std::size_t desde;
    // Has to fit the tables as they were then, including their names and the number of their
    // columns.
    const char* datos;  // written at that version
    // Written for the current schema, so these texts change when a later migration adds a column
    // to a table read with SELECT *.
    std::vector<std::pair<const char*, const char*>> despues;  // query, rows at the current version
};

// The inserts without a column list depend on the width of the table at that version. At version 3
// a sale has 9 values; now it has 14, and the five added ones read NULL|venta|NULL|NULL|NULL. Data
// from version 20 uses divisiones and familias, whose rows must turn up in departamentos and
// categorias with the same ids. At version 23 the quantities sit at the limits of 32 bits:
// -2147483648 still fits and is not listed, while 2147483648 and 1.5 are.
const std::vector<Subida> kSubidas = {
    {3,
     R"sql(
INSERT INTO productos (id, codigo, nombre, precio_unitario, codigo_barras) VALUES ('p1', '001', 'Jugo', 1000, '7801');
INSERT INTO ventas VALUES ('v1', 'CAJA01', 1, 'x', 'CL', 1000, 840, 160, 1900);
INSERT INTO venta_lineas VALUES ('vl1', 'v1', 'p1', '001', 'Jugo', 1000, 1, 1000, 'sin lote', 'bodega principal');
INSERT INTO venta_pagos VALUES ('vp1', 'v1', 'efectivo', 1000, 0, 1000, 2000, 1000);
INSERT INTO movimientos_stock VALUES ('ms1', 'p1', -1, 'venta', 'sin lote', 'bodega principal', 'v1', 'x');
INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades) VALUES ('venta.cobrar', 'x', '{}'), ('caja.abrir', 'x', '{}');
INSERT INTO outbox (id, tipo, version, terminal, ocurrido_en, cuerpo, estado, intentos)
    VALUES ('o1', 'venta.registrada', 1, 'CAJA01', 'x', '{}', 'enviado', 2);
)sql",
     {
         {"SELECT * FROM productos", "p1|001|Jugo|1000|1|7801|NULL|NULL|u"},
         {"SELECT * FROM ventas", "v1|CAJA01|1|x|CL|1000|840|160|1900|NULL|venta|NULL|NULL|NULL"},
         {"SELECT * FROM venta_lineas", "vl1|v1|p1|001|Jugo|1000|1|1000|sin lote|bodega principal|NULL|NULL|0|u"},
         {"SELECT * FROM venta_pagos", "vp1|v1|efectivo|1000|0|1000|2000|1000"},
         {"SELECT id, cantidad FROM movimientos_stock", "ms1|-1"},
         {"SELECT * FROM eventos_uso", "1|venta.cobrar|x|{}|0\n2|caja.abrir|x|{}|0"},
         {"SELECT seq FROM sqlite_sequence WHERE name = 'eventos_uso'", "2"},
         {"SELECT id, estado, intentos FROM outbox", "o1|enviado|2"},
     }},
    {9,
     R"sql(
INSERT INTO usuarios VALUES ('u1', 'Ana', 'cajero', 'h', 1, 'x', 'x');
INSERT INTO turnos (id, terminal, numero, abierto_en, cerrado_en) VALUES ('t1', 'CAJA01', 1, 'x', 'y');
INSERT INTO arqueos VALUES ('a1', 't1', 5000, 4900, -100, 3000, 'y', 'u1');
INSERT INTO arqueo_detalle VALUES ('a1', 1000, 4), ('a1', 100, 9);
INSERT INTO movimientos_caja VALUES ('mc1', 't1', 'CAJA01', 'salida', 200, 'gas', 'x', 'u1');
INSERT INTO ventas VALUES ('v1', 'CAJA01', 1, 'x', 'CL', 1000, 840, 160, 1900, 't1', 'venta', NULL, 'u1');
INSERT INTO ventas VALUES ('v2', 'CAJA01', 2, 'x', 'CL', -1000, -840, -160, 1900, 't1', 'devolucion', 'v1', 'u1');
INSERT INTO venta_lineas VALUES ('vl1', 'v1', 'p1', '001', 'Jugo', 1000, 1, 1000, 'sin lote', 'bodega', NULL);
INSERT INTO venta_lineas VALUES ('vl2', 'v2', 'p1', '001', 'Jugo', 1000, 1, -1000, 'sin lote', 'bodega', 'vl1');
INSERT INTO solicitudes VALUES ('s1', 'capacitacion', 'a', 'b', 'caja', 'tarde', 'x', 'u1');
INSERT INTO configuracion_local VALUES ('credencial', 'secreto');
)sql",
     {
         {"SELECT * FROM ventas ORDER BY id",
          "v1|CAJA01|1|x|CL|1000|840|160|1900|t1|venta|NULL|u1|NULL\n"
          "v2|CAJA01|2|x|CL|-1000|-840|-160|1900|t1|devolucion|v1|u1|NULL"},
         {"SELECT id, subtotal, linea_origen_id, costo, descuento, unidad FROM venta_lineas ORDER BY id",
          "vl1|1000|NULL|NULL|0|u\nvl2|-1000|vl1|NULL|0|u"},
         {"SELECT * FROM arqueos", "a1|t1|5000|4900|-100|3000|y|u1"},
         {"SELECT valor, cantidad FROM arqueo_detalle ORDER BY valor", "100|9\n1000|4"},
         {"SELECT * FROM movimientos_caja", "mc1|t1|CAJA01|salida|200|gas|x|u1"},
         {"SELECT * FROM turnos", "t1|CAJA01|1|x|0|y"},
         {"SELECT * FROM solicitudes", "s1|capacitacion|a|b|caja|tarde|x|u1"},
         {"SELECT * FROM configuracion_local", "credencial|secreto"},
     }},
    {13,
     R"sql(
INSERT INTO productos (id, codigo, nombre, precio_unitario, costo_referencia) VALUES ('p1', '001', 'Jugo', 1000, 700);
INSERT INTO proveedores VALUES ('pr1', 'Distribuidora', '76.123.456-7', 'lunes,jueves', 'martes', 1, 'x');
INSERT INTO compras VALUES ('co1', 'CAJA01', 'pr1', 'factura', '7', '2024-05-01', 8400, 1596, 9996, 'credito',
    '2024-06-01', 'x', NULL);
INSERT INTO compra_lineas VALUES ('col1', 'co1', 'p1', 12, 8400, 'sin lote', 'bodega principal');
INSERT INTO capas_costo VALUES ('cc1', 'p1', 'compra', 'co1', 'x', 'sin lote', 'bodega principal', 12, 8400);
INSERT INTO pagos_proveedor VALUES ('pp1', 'co1', 5000, 'caja_chica', NULL, 'x', NULL);
INSERT INTO inventarios VALUES ('i1', 'CAJA01', 'general', 'x', NULL, NULL);
INSERT INTO inventario_conteos VALUES ('i1', 'p1', 12, 11, 'x', NULL);
)sql",
     {
         {"SELECT * FROM proveedores", "pr1|Distribuidora|76.123.456-7|lunes,jueves|martes|1|x|2|7"},
         {"SELECT id, total, vence_en FROM compras", "co1|9996|2024-06-01"},
         {"SELECT cantidad_restante, costo_restante FROM capas_costo", "12|8400"},
         {"SELECT monto, origen FROM pagos_proveedor", "5000|caja_chica"},
         {"SELECT * FROM inventario_conteos", "i1|p1|12|11|x|NULL"},
         {"SELECT id, costo_referencia, unidad FROM productos", "p1|700|u"},
     }},
    {20,
     R"sql(
INSERT INTO divisiones VALUES ('d1', 'Bebidas'), ('d2', 'Abarrotes');
INSERT INTO familias VALUES ('f1', 'Jugos', 'd1'), ('f2', 'Galletas', 'd2'), ('f3', 'Varios', NULL);
INSERT INTO productos (id, codigo, nombre, precio_unitario, familia_id) VALUES
    ('p1', '001', 'Jugo', 1000, 'f1'), ('p2', '002', 'Galleta', 500, 'f2'), ('p3', '003', 'Pack', 1400, NULL);
INSERT INTO pack_componentes VALUES ('p3', 'p1', 1), ('p3', 'p2', 1);
INSERT INTO precios_especiales VALUES ('pe1', 'p1', 'horario', NULL, '5,6', '18:00', '20:00', 900);
INSERT INTO promociones VALUES ('pro1', 'Combo', 1200, 0, '2024-01-01', NULL);
INSERT INTO promocion_grupos VALUES ('pro1', 0, 'Jugos', 1);
INSERT INTO promocion_productos VALUES ('pro1', 0, 'p1');
)sql",
     {
         {"SELECT * FROM departamentos ORDER BY id", "d1|Bebidas\nd2|Abarrotes"},
         {"SELECT * FROM categorias ORDER BY id", "f1|Jugos|d1\nf2|Galletas|d2\nf3|Varios|NULL"},
         {"SELECT id, categoria_id, unidad FROM productos ORDER BY id", "p1|f1|u\np2|f2|u\np3|NULL|u"},
         {"SELECT name FROM sqlite_master WHERE name IN ('divisiones', 'familias', 'idx_productos_familia')", ""},
         {"SELECT count(*) FROM pack_componentes", "2"},
         {"SELECT dias, hora_desde, precio FROM precios_especiales", "5,6|18:00|900"},
         {"SELECT activa, desde, hasta FROM promociones", "0|2024-01-01|NULL"},
         {"SELECT producto_id FROM promocion_productos", "p1"},
     }},
    {22,
     R"sql(
INSERT INTO productos (id, codigo, nombre, precio_unitario, unidad) VALUES ('p1', '001', 'Queso', 9990, 'kg');
INSERT INTO eventos_uso (nombre, ocurrido_en, propiedades) VALUES ('a.b', 'x', '{}'), ('c.d', 'y', '{"n":1}');
)sql",
     {
         {"SELECT id, unidad FROM productos", "p1|kg"},
         {"SELECT id, nombre, enviado FROM eventos_uso", "1|a.b|0\n2|c.d|0"},
     }},
    {23,
     R"sql(
INSERT INTO ventas (id, terminal, numero, creada_en, pais, total, neto, iva, tasa_iva_pb) VALUES
    ('v1', 'CAJA01', 1, '2025-01-01T10:00:00.000Z', 'CL', 0, 0, 0, 1900),
    ('v2', 'CAJA02', 1, '2025-01-01T10:00:00.000Z', 'CL', 0, 0, 0, 1900),
    ('v3', 'CAJA01', 2, '2025-01-02T10:00:00.000Z', 'CL', 0, 0, 0, 1900);
INSERT INTO movimientos_stock VALUES
    ('ms1', 'p1', 5, 'compra', 'sin lote', 'bodega principal', 'c1', 'x'),
    ('ms2', 'p1', -2147483648, 'venta', 'sin lote', 'bodega principal', 'v1', 'x'),
    ('ms3', 'p2', 2147483648, 'compra', 'sin lote', 'bodega principal', 'c1', 'x'),
    ('ms4', 'p3', 1.5, 'compra', 'sin lote', 'bodega principal', 'c1', 'x');
)sql",
     {
         // Text order of the instants, then the number, both descending; ties in rowid order.
         {"SELECT id FROM ventas INDEXED BY idx_ventas_recientes ORDER BY creada_en DESC, numero DESC",
          "v3\nv1\nv2"},
         {"SELECT id FROM movimientos_stock INDEXED BY idx_movimientos_atipicos"
          " WHERE typeof(cantidad) <> 'integer' OR cantidad NOT BETWEEN -2147483648 AND 2147483647 ORDER BY id",
          "ms3\nms4"},
     }},
};

// For each starting version it writes a file, closes it, brings it up to the current version and
// compares the rows. The queries cover values that must survive and columns that later migrations
// added with a default or NULL.
TEST_F(Esquema, UnArchivoAntiguoLlegaALaVersionActualConSusDatos) {
    for (const auto& s : kSubidas) {
        SCOPED_TRACE("desde la versión " + std::to_string(s.desde));
        const std::string archivo = dir.archivo("v" + std::to_string(s.desde) + ".db");
        {
            // The inner block closes the connection before the file is opened again, so the
            // upgrade works from what was really written to the file, as it would when a program
            // starts.
            Base base = base_en_version(archivo, s.desde);
            // Stops here if the starting version was not reached, since the script below would
            // then meet tables of a different shape and fail with a confusing message.
            ASSERT_EQ(version_de(base), static_cast<std::int64_t>(s.desde));
            lote(base, s.datos);
        }
        auto base = Base::abrir(archivo);
        ASSERT_TRUE(base) << base.error();
        // Called without a list of its own, it uses the default one and runs just the migrations
        // that the file lacks: a file at version 20 gets 21 to 24.
        auto r = preparar_base(*base);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(version_de(*base), kVersionEsquema);
        for (const auto& [consulta, filas] : s.despues) {
            EXPECT_EQ(texto_filas(*base, consulta), filas) << consulta;
        }
        EXPECT_EQ(texto_filas(*base, "PRAGMA foreign_key_check"), "");
        // Compares the indexes with the contents of their tables, among other checks, and answers
        // a single row "ok" when it finds nothing wrong. This matters after migrations that build
        // new indexes over old rows.
        EXPECT_EQ(texto_filas(*base, "PRAGMA integrity_check"), "ok");
    }
}

// Starts from a file at version 10 and replaces migration 11 with a broken one. After the failure
// the version, the schema and the rows have to be as before, and the real migrations must then be
// able to run on the same file.
TEST_F(Esquema, UnaMigracionQueFallaNoDejaRastroYSeReintentaAlAbrirDeNuevo) {
    // The first script fails while it is being parsed, before anything has changed. The second
    // creates a table, adds a product and renames the existing ones before it fails, so there is
    // real work to undo.
    const struct {
        const char* caso;
        const char* sql;
        const char* error;
    } casos[] = {
        {"texto que no es SQL", "CREATE TABLA rota (a INTEGER)", "near \"TABLA\": syntax error"},
        {"sentencias válidas antes de la que falla",
         "CREATE TABLE nueva (a INTEGER);\n"
         "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p2', '002', 'Otro', 1);\n"
         "UPDATE productos SET nombre = 'Cambiado';\n"
         "INSERT INTO no_existe VALUES (1);",
         "no such table: no_existe"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The difference of the two addresses is the position in the array, which gives each case
        // its own file: falla-0.db and falla-1.db. It requires the loop variable to be a reference
        // to the element and not a copy.
        const std::string archivo = dir.archivo(std::string("falla-") + std::to_string(&c - casos) + ".db");
        {
            // Leaves a closed file at version 10 with one product, which serves as the witness
            // that data is kept.
            Base base = base_en_version(archivo, 10);
            lote(base, "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p1', '001', 'Jugo', 1000)");
        }
        // Migration 11 broken; the real ones after it must not run either.
        std::vector<std::string_view> lista(migraciones().begin(), migraciones().end());
        // The list counts from 0, so index 10 is migration 11, the first one a file at version 10
        // needs. Entries 0 to 9 have already been applied and are not run again.
        lista[10] = c.sql;

        auto base = Base::abrir(archivo);
        ASSERT_TRUE(base) << base.error();
        // Taken after opening and before the attempt, so the comparison further down covers just
        // what the failed run did.
        const std::string antes = esquema_de(*base);
        auto r = preparar_base(*base, lista);
        ASSERT_FALSE(r);
        // The error of the failing statement arrives unchanged; undoing the work must not replace
        // it with a message of its own.
        EXPECT_EQ(r.error(), c.error);
        // A transaction left open would keep the changes visible on this connection and would get
        // in the way of the next attempt.
        EXPECT_FALSE(base->en_transaccion());
        // The version has to stay at 10 along with the schema. If it had advanced, the next start
        // would skip migration 11 and leave the file without its changes.
        EXPECT_EQ(version_de(*base), 10);
        EXPECT_EQ(esquema_de(*base), antes);
        // In the second case the script had already added p2 and renamed p1 to "Cambiado"; one row
        // with the old name shows that both changes were undone.
        EXPECT_EQ(texto_filas(*base, "SELECT id, nombre FROM productos"), "p1|Jugo");

        // The next start tries migration 11 again, with the data kept.
        auto reintento = preparar_base(*base);
        ASSERT_TRUE(reintento) << reintento.error();
        EXPECT_EQ(version_de(*base), kVersionEsquema);
        EXPECT_EQ(texto_filas(*base, "SELECT id, nombre FROM productos"), "p1|Jugo");
    }
}

// Covers three files that need no migration: one at the current version, one a single version
// ahead of the list it is given, and one far ahead. In each case the call has to succeed and leave
// the version and the schema alone.
TEST_F(Esquema, UnArchivoEnLaVersionActualOPosteriorNoCorreMigraciones) {
    // The current version: not even a broken list is read.
    {
        Base base = base_en_version(ruta, kVersionEsquema);
        const std::string antes = esquema_de(base);
        // As many entries as the current version, none of them valid SQL. Running any of them
        // would end in a syntax error, so success proves that nothing was run.
        const std::vector<std::string_view> rotas(kVersionEsquema, "ESTO NO ES SQL");
        auto r = preparar_base(base, rotas);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(version_de(base), kVersionEsquema);
        EXPECT_EQ(esquema_de(base), antes);
    }
    // Migration 24 holds indexes only: a program that knows 23 opens such a file unchanged,
    // and apart from its indexes the schema is version 23's.
    {
        const std::string archivo = dir.archivo("v24.db");
        { Base base = base_en_version(archivo, 24); }
        auto base = Base::abrir(archivo);
        ASSERT_TRUE(base) << base.error();
        const std::string antes = esquema_de(*base);
        // The list ends at 23 while the file is at 24. This must be neither an error nor a reason
        // to write 23 into the file; otherwise the next run with the full list would try to create
        // the indexes again.
        auto r = preparar_base(*base, migraciones().first(23));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(version_de(*base), 24);
        EXPECT_EQ(esquema_de(*base), antes);

        // A second file, built up to version 23, gives the schema to compare with.
        Base v23 = base_en_version(dir.archivo("v23.db"), 23);
        // Automatic indexes have the type 'index' too and drop out on both sides. What remains is
        // the text of the tables and triggers, so a migration 24 that touched either would make
        // the two results differ.
        const char* sin_indices = "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type <> 'index' ORDER BY name";
        EXPECT_EQ(texto_filas(*base, sin_indices), texto_filas(v23, sin_indices));
    }
    // Version 30, written by a later program: accepted as it is.
    const std::string futura = dir.archivo("futura.db");
    {
        auto base = Base::abrir(futura);
        ASSERT_TRUE(base) << base.error();
        // Builds the file by hand: one unfamiliar table and the version number. None of the
        // program's own tables exist in it, so acceptance can rest on the number alone.
        lote(*base, "CREATE TABLE de_otra_version (x INTEGER); PRAGMA user_version = 30;");
    }
    auto base = Base::abrir(futura);
    ASSERT_TRUE(base) << base.error();
    // Uses the default list, which ends well below 30, so there is nothing to apply and the call
    // succeeds.
    auto r = preparar_base(*base);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(version_de(*base), 30);
    // The list of all objects still shows the single table, so the call added no table, index or
    // trigger of its own to the file.
    EXPECT_EQ(texto_filas(*base, "SELECT type, name FROM sqlite_master"), "table|de_otra_version");
}

}  // namespace
}  // namespace pos::almacen
