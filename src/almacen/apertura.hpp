#pragma once
// Opening the till's file for every connection of the process: each one can write, on the file
// SQLite really uses, or none is kept and the files are left as they were found.

#include <ctime>
#include <functional>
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
    std::string motivo;  // the system's reason, for a file it may only read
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

// What stopped the opening: a file that cannot serve, or SQLite's text.
struct FalloApertura {
    std::optional<ArchivoInservible> archivo;
    std::string texto;
};

struct Apertura {
    std::optional<Conexiones> conexiones;
    FalloApertura fallo;
};

// Opens the three connections of `ruta` and prepares the command one (preparar_base). Each must
// write: none fell back to reading alone and each begins and ends a write transaction, writing
// nothing. On any failure every connection is closed without a checkpoint and what the attempt
// made is removed: a -wal or -shm that was not there (while pos.db is as it was), a pos.db that
// did not exist. `entre_aperturas` runs after the command connection opened, before the others.
Apertura abrir_conexiones(const std::string& ruta, const std::function<void()>& entre_aperturas = {});

}  // namespace pos::almacen
