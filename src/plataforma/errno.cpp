/*
 * Turns an errno value into text, either in the C library's wording or as a fixed Spanish phrase
 * chosen by a switch. The Spanish function falls back on the other for a code it doesn't list, so
 * an unknown value still yields its number and a description. Both work on the code they are given
 * and don't read errno, so the caller must hand it over before another call overwrites it.
 */
#include "plataforma/errno.hpp"

#include <cerrno>
#include <cstring>

namespace pos::plataforma {

std::string texto_errno(int codigo) {
    char buf[256];
    // GNU strerror_r: the text may live in buf or in a static table.
    const char* texto = ::strerror_r(codigo, buf, sizeof buf);
    // The text is copied here because `buf` ends with the function.
    return texto ? std::string(texto) : "error " + std::to_string(codigo);
}

std::string motivo_errno(int codigo) {
    switch (codigo) {
        case EACCES: return "permiso denegado";
        case EPERM: return "operación no permitida";
        case EROFS: return "el sistema de archivos es de solo lectura";
        case ENOSPC: return "no queda espacio en el disco";
        case EDQUOT: return "se acabó la cuota de disco de la cuenta";
        case ENOENT: return "no existe el archivo o la carpeta";
        case ENOTDIR: return "una parte de la ruta no es una carpeta";
        case EISDIR: return "es una carpeta";
        case EEXIST: return "ya existe";
        case ELOOP: return "demasiados enlaces simbólicos seguidos";
        case ENAMETOOLONG: return "el nombre del archivo es demasiado largo";
        case EIO: return "error de lectura o escritura en el disco";
        case EBUSY: return "el recurso está ocupado";
        case ETXTBSY: return "el archivo está ocupado";
        // The process limit and the system-wide limit share one text.
        case EMFILE:
        case ENFILE: return "hay demasiados archivos abiertos";
        case ENOMEM: return "no queda memoria";
        case ENXIO:
        case ENODEV: return "el dispositivo no existe";
        case EAGAIN: return "el recurso no está disponible por ahora";
        case EINTR: return "la operación fue interrumpida";
        case EINVAL: return "argumento no válido";
        case EFBIG: return "el archivo es demasiado grande";
        case EOVERFLOW: return "el archivo es demasiado grande para abrirlo";
        default: break;
    }
    // ECONNREFUSED, 111 on Linux, has no case above and comes out as "error del sistema número 111
    // (Connection refused)" in the C locale.
    return "error del sistema número " + std::to_string(codigo) + " (" + texto_errno(codigo) + ")";
}

}  // namespace pos::plataforma
