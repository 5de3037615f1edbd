#pragma once
// A child program driven through pipes: request lines on its standard input, answer lines
// read from its standard output with a deadline.

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pos::prueba {

struct OpcionesProceso {
    std::vector<std::string> argumentos;  // the first one is the program, looked up in PATH
    std::vector<std::string> entorno;     // the child's whole environment, "NAME=value"
    // In a process group of its own, so that killing it also kills what it started.
    bool grupo_propio = false;
    // Standard error through a pipe (`errores()`) instead of the caller's.
    bool tubo_errores = false;
};

// The caller's environment without the variables that begin with any of `prefijos`.
std::vector<std::string> entorno_sin(std::initializer_list<std::string_view> prefijos);

class ProcesoHijo {
public:
    explicit ProcesoHijo(OpcionesProceso opciones);
    // A child still running is killed (with its group, when it has one) and waited for.
    ~ProcesoHijo();
    ProcesoHijo(const ProcesoHijo&) = delete;
    ProcesoHijo& operator=(const ProcesoHijo&) = delete;

    // Writes `linea` and a newline; false when the child no longer reads its input.
    bool escribir_linea(const std::string& linea);
    // The next line; none when the child closed its output or `espera` passed.
    std::optional<std::string> leer_linea(std::chrono::milliseconds espera);
    void cerrar_entrada();
    void matar();
    // Waits for the exit code (128 + signal when a signal ended it).
    int esperar();
    // As `esperar`, but gives up after `espera`.
    std::optional<int> esperar(std::chrono::milliseconds espera);

    // Read end of standard error, when `tubo_errores`.
    int errores() const { return errores_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool grupo_propio_ = false;
    int entrada_ = -1;
    int salida_ = -1;
    int errores_ = -1;
    std::string pendiente_;
    std::optional<int> codigo_;
};

}  // namespace pos::prueba
