#include "nube/primeros_pasos.hpp"

#include <tuple>

#include "almacen/configuracion_local.hpp"

namespace pos {
namespace {

constexpr const char* kClaveOculto = "primeros_pasos_oculto";

}  // namespace

Resultado<ProgresoPrimerosPasos> progreso_primeros_pasos(almacen::Base& base) {
    POS_ASIGNAR(const auto valor, almacen::leer_configuracion_local(base, kClaveOculto));
    ProgresoPrimerosPasos p;
    p.oculto = valor && *valor == "1";
    POS_ASIGNAR(std::tie(p.productos, p.ventas, p.turnosCerrados, p.usuarios),
                (base.fila<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
                    "SELECT (SELECT COUNT(*) FROM productos), (SELECT COUNT(*) FROM ventas),"
                    " (SELECT COUNT(*) FROM turnos WHERE cerrado_en IS NOT NULL), (SELECT COUNT(*) FROM usuarios)")));
    return p;
}

Hecho ocultar_primeros_pasos(almacen::Base& base, bool oculto) {
    POS_PROPAGAR(base.ejecutar("INSERT INTO configuracion_local (clave, valor) VALUES (?1, ?2)"
                               " ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor",
                               kClaveOculto, oculto ? "1" : "0"));
    return {};
}

}  // namespace pos
