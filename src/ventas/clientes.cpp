#include "ventas/clientes.hpp"

#include <limits>
#include <string>

#include "uuid.hpp"

namespace pos {
namespace {

std::string texto_entero(__int128 v) {
    if (v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max()) {
        return std::to_string(static_cast<std::int64_t>(v));
    }
    const bool negativo = v < 0;
    unsigned __int128 u = negativo ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string s;
    while (u > 0) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negativo ? "-" + s : s;
}

}  // namespace

std::string_view consulta_clientes() {
    return "SELECT c.id, c.nombre, c.rut, c.telefono, c.limite_credito,"
           " (SELECT COALESCE(SUM(CASE k.tipo WHEN 'cargo' THEN k.monto ELSE -k.monto END), 0)"
           " FROM cuenta_corriente k WHERE k.cliente_id = c.id)"
           " FROM clientes c";
}

Resultado<Cliente> cliente_de_fila(const almacen::Sentencia& fila) {
    Cliente c;
    POS_ASIGNAR(c.id, fila.columna<std::string>(0));
    POS_ASIGNAR(c.nombre, fila.columna<std::string>(1));
    POS_ASIGNAR(c.rut, fila.columna<std::optional<std::string>>(2));
    POS_ASIGNAR(c.telefono, fila.columna<std::optional<std::string>>(3));
    POS_ASIGNAR(c.limiteCredito, fila.columna<std::int64_t>(4));
    POS_ASIGNAR(c.saldo, fila.columna<std::int64_t>(5));
    return c;
}

Resultado<std::optional<Cliente>> leer_cliente(almacen::Base& base, std::string_view id) {
    static const std::string sql = std::string(consulta_clientes()) + " WHERE c.id = ?1 AND c.activo = 1";
    POS_ASIGNAR(auto st, base.preparar(sql));
    POS_PROPAGAR(st.ligar_todos(id));
    POS_ASIGNAR(const bool hay, st.paso());
    if (!hay) return std::optional<Cliente>{};
    POS_ASIGNAR(auto cliente, cliente_de_fila(st));
    return std::optional<Cliente>(std::move(cliente));
}

Hecho anotar_cuenta_corriente(almacen::Base& base, std::string_view cliente_id, std::string_view tipo,
                              std::int64_t monto, std::optional<std::string_view> documento_id,
                              std::string_view motivo, std::string_view instante) {
    POS_PROPAGAR(base.ejecutar("INSERT INTO cuenta_corriente (id, cliente_id, tipo, monto, documento_id, motivo,"
                               " ocurrido_en, usuario_id)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, (SELECT usuario_id FROM temp.sesion))",
                               nuevo_uuid_v7(), cliente_id, tipo, monto, documento_id, motivo, instante));
    return {};
}

Hecho cargar_a_cuenta(almacen::Base& base, std::string_view cliente_id, std::int64_t monto,
                      std::string_view documento_id, std::string_view folio, std::string_view instante) {
    POS_ASIGNAR(const auto cliente, leer_cliente(base, cliente_id));
    if (!cliente) return fallo("El cliente no existe");
    // Wide enough that no balance and charge can overflow; a balance past 64 bits is refused
    // like one past the limit, since no later read could sum it.
    const __int128 nuevo_saldo = static_cast<__int128>(cliente->saldo) + monto;
    const bool sobre_limite = cliente->limiteCredito > 0 && nuevo_saldo > cliente->limiteCredito;
    if (sobre_limite || nuevo_saldo > std::numeric_limits<std::int64_t>::max()) {
        return fallo(cliente->nombre + " superaría su límite de fiado (" + texto_entero(nuevo_saldo) + " de " +
                     std::to_string(cliente->limiteCredito) + ")");
    }
    return anotar_cuenta_corriente(base, cliente_id, "cargo", monto, documento_id, "Venta " + std::string(folio),
                                   instante);
}

}  // namespace pos
