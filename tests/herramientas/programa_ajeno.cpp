// Another program on the till's pos.db, as a backup, a support tool or the sqlite3 shell would
// be: SQLite directly, its default journal, a busy timeout of its own.
//   programa_ajeno BASE            one line of SQL read at a time; each answers "ok" and then
//                                  the first column of each row, or "error: TEXT"; the
//                                  connection closes when the input ends
//   programa_ajeno BASE SQL...     each statement once, its rows printed, then closes

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Runs `sql` and prints what it answered; false on a failure.
bool correr(sqlite3* db, const std::string& sql, bool interactivo) {
    std::string filas;
    auto fila = [](void* destino, int columnas, char** valores, char**) {
        auto& texto = *static_cast<std::string*>(destino);
        texto += columnas > 0 && valores[0] ? valores[0] : "NULL";
        texto += '\n';
        return 0;
    };
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), fila, &filas, &error);
    if (rc != SQLITE_OK) {
        std::cout << "error: " << (error ? error : sqlite3_errstr(rc)) << '\n' << std::flush;
        sqlite3_free(error);
        return false;
    }
    if (interactivo) std::cout << "ok\n";
    std::cout << filas << std::flush;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: programa_ajeno BASE [SQL...]\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "programa_ajeno: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 20000);
    int codigo = 0;
    if (argc > 2) {
        for (int i = 2; i < argc; ++i) {
            if (!correr(db, argv[i], false)) codigo = 1;
        }
    } else {
        for (std::string linea; std::getline(std::cin, linea);) (void)correr(db, linea, true);
    }
    // As any program that ends: the last connection out copies the WAL and removes it.
    if (sqlite3_close(db) != SQLITE_OK) codigo = 1;
    return codigo;
}
