#pragma once
// The figures of the home screen's first steps (products, documents, closed shifts, users)
// and the one local setting that hides its panel.

#include "almacen/base.hpp"
#include "registros/soporte.hpp"
#include "resultado.hpp"

namespace pos {

// The four counts, active or not, and whether the panel is hidden ("1" exactly).
Resultado<ProgresoPrimerosPasos> progreso_primeros_pasos(almacen::Base& base);

// The counts of products and documents read on another connection (the start-up read), so that
// the first call of a session counts only the rows added since.
Resultado<almacen::Adopcion> precargar_primeros_pasos(almacen::Base& otra);

// Stores "1" or "0" under primeros_pasos_oculto, replacing any earlier value.
Hecho ocultar_primeros_pasos(almacen::Base& base, bool oculto);

}  // namespace pos
