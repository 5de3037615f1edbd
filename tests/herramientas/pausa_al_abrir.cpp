// Loaded with LD_PRELOAD into a program the tests start, so that they can act at an exact point
// of its start-up: with POS_PAUSA_AL_ABRIR=NOMBRE:N, the program stops itself (SIGSTOP) just
// before its N-th open of a file whose last component is NOMBRE, and goes on with that open when
// it is continued (SIGCONT). Nothing of it is in the programs a shop runs.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Pausa {
    std::string nombre;
    long enesima = 0;
    std::atomic<long> vistas{0};

    Pausa() {
        const char* v = std::getenv("POS_PAUSA_AL_ABRIR");
        if (!v) return;
        const char* dos_puntos = std::strrchr(v, ':');
        if (!dos_puntos) return;
        nombre.assign(v, dos_puntos);
        enesima = std::strtol(dos_puntos + 1, nullptr, 10);
    }

    void antes_de_abrir(const char* ruta) {
        if (enesima <= 0 || !ruta) return;
        const char* barra = std::strrchr(ruta, '/');
        if (nombre != (barra ? barra + 1 : ruta)) return;
        if (vistas.fetch_add(1) + 1 == enesima) ::raise(SIGSTOP);
    }
};

Pausa& pausa() {
    static Pausa p;
    return p;
}

template <class F>
F siguiente(const char* simbolo) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, simbolo));
}

mode_t modo(int banderas, va_list& resto) {
    return (banderas & O_CREAT) || (banderas & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(resto, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* ruta, int banderas, ...) {
    va_list resto;
    va_start(resto, banderas);
    const mode_t m = modo(banderas, resto);
    va_end(resto);
    pausa().antes_de_abrir(ruta);
    static const auto real = siguiente<int (*)(const char*, int, ...)>("open");
    return real(ruta, banderas, m);
}

int open64(const char* ruta, int banderas, ...) {
    va_list resto;
    va_start(resto, banderas);
    const mode_t m = modo(banderas, resto);
    va_end(resto);
    pausa().antes_de_abrir(ruta);
    static const auto real = siguiente<int (*)(const char*, int, ...)>("open64");
    return real(ruta, banderas, m);
}

int openat(int dir, const char* ruta, int banderas, ...) {
    va_list resto;
    va_start(resto, banderas);
    const mode_t m = modo(banderas, resto);
    va_end(resto);
    pausa().antes_de_abrir(ruta);
    static const auto real = siguiente<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, ruta, banderas, m);
}

int openat64(int dir, const char* ruta, int banderas, ...) {
    va_list resto;
    va_start(resto, banderas);
    const mode_t m = modo(banderas, resto);
    va_end(resto);
    pausa().antes_de_abrir(ruta);
    static const auto real = siguiente<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, ruta, banderas, m);
}

}  // extern "C"
