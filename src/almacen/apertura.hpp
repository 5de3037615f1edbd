#pragma once
// Opening the till's file for every connection of the process: each one can write, on the file
// SQLite really uses, or none is kept. A start that fails never removes, truncates or renames a
// file of the database: another program may have it open.

#include <optional>
#include <string>

#include "almacen/base.hpp"

namespace pos::almacen {

// The file SQLite opens for `ruta`: symbolic links followed, also one that names a file not made
// yet. Its -wal and -shm live beside it.
std::string ruta_real(const std::string& ruta);

// Why a file of the database cannot serve the till.
struct ArchivoInservible {
    enum Falta { solo_lectura, no_es_archivo } falta;
    std::string ruta;
    std::string motivo;  // the system's reason, in Spanish, for a file it may only read
};
// `real` (the resolved path), its -wal and its -shm, looked at without SQLite: one that is no
// regular file (a folder, a FIFO, a -shm that is a link), or that exists and can be read but not
// written. None when each one that exists is a regular file that can be written.
std::optional<ArchivoInservible> archivo_inservible(const std::string& real);

// The command connection and the upkeep's two, all writable.
struct Conexiones {
    Base comandos;
    Base copiador;
    Base lector;
};

// What stopped the opening: a file that cannot serve, another program writing the file
// (`en_uso`, the file SQLite uses), or SQLite's reason, in Spanish where it has a text of its own.
struct FalloApertura {
    std::optional<ArchivoInservible> archivo;
    std::optional<std::string> en_uso;
    std::string texto;
};

struct Apertura {
    std::optional<Conexiones> conexiones;
    FalloApertura fallo;
};

// Opens the three connections of `ruta` and prepares the command one (preparar_base). Each must
// write: none fell back to reading alone and each begins and ends a write transaction, writing
// nothing. A file that is no regular file, or that can only be read, is refused before SQLite
// opens anything, so nothing is made. Any later failure closes every connection as a till that
// ends closes them, and leaves the files as SQLite leaves them then: a first start may leave a
// pos.db empty or partly migrated, which the next start migrates as usual.
Apertura abrir_conexiones(const std::string& ruta);

// SQLite's text for a failure (sqlite3_errstr of its code), in Spanish; another text as it is.
std::string motivo_sqlite(const std::string& texto);

}  // namespace pos::almacen
