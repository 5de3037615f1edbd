#pragma once
// The synchronisation status the sale screen shows: what the outbox holds as the worker and
// the upload leave it.

#include "almacen/base.hpp"
#include "registros/soporte.hpp"
#include "resultado.hpp"

namespace pos {

// `configurada`: whether a cloud connection exists, read by the caller before it took the
// connection. One read of the outbox.
Resultado<EstadoSincronizacion> estado_sincronizacion(almacen::Base& base, bool configurada);

}  // namespace pos
