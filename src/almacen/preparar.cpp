/*
 * Readies a connection before use: per-connection settings and SQL functions come first, then the
 * pending migrations, counted from the version number stored in the database itself. The first
 * step to fail ends the run and its error goes to the caller.
 */
#include "almacen/preparar.hpp"

#include "almacen/sumas_stock.hpp"
#include "texto.hpp"

namespace pos::almacen {
namespace {

void sql_sin_tildes(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int tipo = sqlite3_value_type(argv[0]);
    if (tipo != SQLITE_TEXT) {
        static const char* nombres[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
        // NULL is refused too, not passed through: type 5 gives "Invalid function parameter type
        // Null at index 0".
        const std::string msg =
            std::string("Invalid function parameter type ") + nombres[tipo >= 1 && tipo <= 5 ? tipo : 0] + " at index 0";
        sqlite3_result_error(ctx, msg.c_str(), -1);
        // Set after the message, because sqlite3_result_error resets the code to SQLITE_ERROR.
        sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT_FUNCTION);
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto n = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    // Called on every product row of a search: one buffer per thread, no allocation per row.
    thread_local std::string plegado;
    if (auto r = sin_tildes_en(std::string_view(p, n), plegado); !r) {
        sqlite3_result_error(ctx, r.error().c_str(), -1);
        sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT_FUNCTION);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the next row overwrites the buffer.
    sqlite3_result_text64(ctx, plegado.data(), plegado.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

Hecho registrar_sin_tildes(Base& base) {
    const int rc = sqlite3_create_function_v2(base.crudo(), "sin_tildes", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, sql_sin_tildes, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fallo(base.texto_error(rc));
    return {};
}

Hecho preparar_base(Base& base, std::span<const std::string_view> lista) {
    // Run outside the migrations' transactions: SQLite ignores foreign_keys inside one.
    POS_PROPAGAR(base.ejecutar_lote("PRAGMA foreign_keys = ON;\n"
                                    "PRAGMA journal_mode = WAL;\n"
                                    "CREATE TEMP TABLE IF NOT EXISTS sesion (usuario_id TEXT);"));
    POS_PROPAGAR(registrar_sin_tildes(base));
    POS_PROPAGAR(registrar_suma_stock(base));
    POS_ASIGNAR(const std::int64_t version, base.valor<std::int64_t>("PRAGMA user_version"));

    for (std::size_t idx = 0; idx < lista.size(); ++idx) {
        const auto numero = static_cast<std::int64_t>(idx + 1);
        // At version 22 with 24 entries, indexes 0 to 21 are skipped and 22 and 23 run as
        // migrations 23 and 24.
        if (numero <= version) continue;
        POS_PROPAGAR(transaccion(base, [&]() -> Hecho {
            POS_PROPAGAR(base.ejecutar_lote(lista[idx]));
            // user_version commits or rolls back with the migration, so a later call resumes at
            // the one that failed.
            return base.ejecutar_lote("PRAGMA user_version=" + std::to_string(numero));
        }));
    }
    return {};
}

}  // namespace pos::almacen
