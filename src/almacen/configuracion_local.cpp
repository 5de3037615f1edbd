/*
 * Fetches one setting's text by binding its key into a query and reading only the first row.
 */
#include "almacen/configuracion_local.hpp"

namespace pos::almacen {

Resultado<std::optional<std::string>> leer_configuracion_local(Base& base, std::string_view clave) {
    POS_ASIGNAR(auto st, base.preparar_sin_cache("SELECT valor FROM configuracion_local WHERE clave = ?1"));
    POS_PROPAGAR(st.ligar(1, clave));
    POS_ASIGNAR(bool hay, st.paso());
    // A missing key is a success holding an empty optional, so callers can tell it from a failed
    // read.
    if (!hay) return std::optional<std::string>{};
    POS_ASIGNAR(auto valor, st.columna<std::string>(0));
    return std::optional<std::string>(std::move(valor));
}

}  // namespace pos::almacen
