#pragma once
// Usage events: each one the page reports is stored as it comes; the synchronisation worker
// folds the unsent ones into one "uso.resumen" outbox event that counts them per local day,
// name and set of properties.

#include <cstdint>
#include <optional>
#include <string>

#include "almacen/base.hpp"
#include "registros/marco.hpp"
#include "registros/soporte.hpp"
#include "resultado.hpp"

namespace pos {

inline constexpr std::int64_t kMaxEventosPorResumen = 5000;

// One element of the summary body.
struct ConteoUso {
    std::string fecha;  // the local day, as SQLite's date() writes it
    std::string nombre;
    registros::Json propiedades;
    std::int64_t cantidad = 0;
};

// Stores the event with its properties as compact JSON text, keys sorted at every level, so
// that equal properties always group together. Nothing in it is checked.
Hecho registrar_evento(almacen::Base& base, const Evento& evento);

// Summarises the oldest 5000 unsent usage events in one transaction and answers how many it
// covered (0: nothing written). An event whose instant SQLite cannot read as a date is marked
// with the rest but counted on no day and gives the summary no instant: it would otherwise
// fail every later summary.
Resultado<std::int64_t> resumir_uso(almacen::Base& base);

// Marks every unsent usage event up to `hasta_id` as summarised; answers the rows changed.
Resultado<std::int64_t> marcar_uso_enviado(almacen::Base& base, std::int64_t hasta_id);

// The terminal code stored under 'terminal' in configuracion_local; none when absent.
Resultado<std::optional<std::string>> leer_terminal_local(almacen::Base& base);
std::string terminal_por_defecto();

POS_REGISTRO(ConteoUso,
             campo("fecha", &ConteoUso::fecha),
             campo("nombre", &ConteoUso::nombre),
             campo("propiedades", &ConteoUso::propiedades),
             campo("cantidad", &ConteoUso::cantidad));

}  // namespace pos
