/*
 * Keeps customers and their credit accounts, with each balance computed by the shared customer
 * query on every read. Reads of a customer go through that query and one row mapper, which must
 * agree on column order. A charge or a payment first reads the customer, checks the amount against
 * the balance, then appends an account entry, so the next read already reflects it. A charge runs
 * inside whatever transaction its caller holds, while a payment opens its own, because it must
 * also enter the till and queue an event.
 */
#include "ventas/clientes.hpp"

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "texto.hpp"
#include "uuid.hpp"
#include "ventas/caja.hpp"

namespace pos {
namespace {

// Decimal text of a 128-bit integer, which std::to_string has no overload for. Values that fit 64
// bits take the short path, so zero never reaches the digit loop, which would give an empty text
// for it.
std::string texto_entero(__int128 v) {
    if (v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max()) {
        return std::to_string(static_cast<std::int64_t>(v));
    }
    const bool negativo = v < 0;
    // Negated after the cast to unsigned, where wrapping is defined, since the most negative value
    // has no positive counterpart in the signed type.
    unsigned __int128 u = negativo ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string s;
    while (u > 0) {
        // The remainder yields the lowest digit first, so each one goes in at the front.
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negativo ? "-" + s : s;
}

// A trimmed optional text; nothing left is no value.
std::optional<std::string> recortado_o_nada(const std::optional<std::string>& texto) {
    if (!texto) return std::nullopt;
    const std::string_view r = recortar_espacios(*texto);
    if (r.empty()) return std::nullopt;
    return std::string(r);
}

}  // namespace

std::string_view consulta_clientes() {
    // Entries hold plain amounts and the sign comes from the type here: a "cargo" adds, anything
    // else subtracts. COALESCE gives 0 for a customer with no entries, which the non-optional
    // balance column needs. The column order is a contract with cliente_de_fila and with the
    // ordinal in buscar_clientes.
    return "SELECT c.id, c.nombre, c.rut, c.telefono, c.limite_credito,"
           " (SELECT COALESCE(SUM(CASE k.tipo WHEN 'cargo' THEN k.monto ELSE -k.monto END), 0)"
           " FROM cuenta_corriente k WHERE k.cliente_id = c.id)"
           " FROM clientes c";
}

Resultado<Cliente> cliente_de_fila(const almacen::Sentencia& fila) {
    Cliente c;
    // Read by position, counted from 0, so a change in the column list of consulta_clientes has to
    // be matched here.
    POS_ASIGNAR(c.id, fila.columna<std::string>(0));
    POS_ASIGNAR(c.nombre, fila.columna<std::string>(1));
    POS_ASIGNAR(c.rut, fila.columna<std::optional<std::string>>(2));
    POS_ASIGNAR(c.telefono, fila.columna<std::optional<std::string>>(3));
    POS_ASIGNAR(c.limiteCredito, fila.columna<std::int64_t>(4));
    POS_ASIGNAR(c.saldo, fila.columna<std::int64_t>(5));
    return c;
}

Resultado<std::optional<Cliente>> leer_cliente(almacen::Base& base, std::string_view id) {
    // Built once and reused by later calls. An inactive customer is filtered out here, so charges,
    // payments and statements treat it as one that does not exist.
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
    // The type and amount are written as given, so limits and balances are the callers' business.
    // With no row in temp.sesion the subquery yields NULL as the user.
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
    // Landing exactly on the limit is allowed: with a balance of 45000 and a limit of 50000, a
    // charge of 5000 passes and one of 6000 gives 51000 and is refused.
    const bool sobre_limite = cliente->limiteCredito > 0 && nuevo_saldo > cliente->limiteCredito;
    if (sobre_limite || nuevo_saldo > std::numeric_limits<std::int64_t>::max()) {
        // The would-be balance may lie past 64 bits, hence texto_entero; the limit is an ordinary
        // 64-bit value.
        return fallo(cliente->nombre + " superaría su límite de fiado (" + texto_entero(nuevo_saldo) + " de " +
                     std::to_string(cliente->limiteCredito) + ")");
    }
    return anotar_cuenta_corriente(base, cliente_id, "cargo", monto, documento_id, "Venta " + std::string(folio),
                                   instante);
}

Resultado<Cliente> crear_cliente(almacen::Base& base, const NuevoCliente& cliente, std::string_view instante) {
    const std::string nombre(recortar_espacios(cliente.nombre));
    // Measured after trimming, so a single letter padded with spaces is refused.
    if (contar_caracteres(nombre) < 2) return fallo("Escribe el nombre del cliente");
    if (cliente.limiteCredito < 0) return fallo("El límite no puede ser negativo");
    const std::string id = nuevo_uuid_v7();
    // The active flag is left to the table's default, and the read below finds the row only if
    // that default is 1. A blank RUT or phone goes in as NULL, not as an empty text.
    POS_PROPAGAR(base.ejecutar("INSERT INTO clientes (id, nombre, rut, telefono, limite_credito, creado_en)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                               id, nombre, recortado_o_nada(cliente.rut), recortado_o_nada(cliente.telefono),
                               cliente.limiteCredito, instante));
    POS_ASIGNAR(auto creado, leer_cliente(base, id));
    if (!creado) return fallo("No se pudo crear el cliente");
    return std::move(*creado);
}

Resultado<std::vector<Cliente>> buscar_clientes(almacen::Base& base, std::string_view texto, std::int64_t limite) {
    // Not escaped: a "%" or "_" the user types is a wildcard, as the customers screen expects.
    POS_ASIGNAR(const std::string plegado, sin_tildes(recortar_espacios(texto)));
    // A blank search becomes "%%", the value the query compares with to let all active customers
    // through.
    const std::string patron = "%" + plegado + "%";
    // ORDER BY 6 is the sixth selected column, the balance, counted from 1; a column added before
    // it would silently change the sort. The name is folded to match the folded pattern, while the
    // RUT is compared as stored.
    static const std::string sql = std::string(consulta_clientes()) +
                                   " WHERE c.activo = 1 AND (?1 = '%%' OR sin_tildes(c.nombre) LIKE ?1"
                                   " OR c.rut LIKE ?1) ORDER BY 6 DESC, c.nombre LIMIT ?2";
    POS_ASIGNAR(auto st, base.preparar(sql));
    POS_PROPAGAR(st.ligar_todos(patron, limite));
    std::vector<Cliente> clientes;
    for (;;) {
        POS_ASIGNAR(const bool hay, st.paso());
        if (!hay) break;
        // Each row is copied out before the next step, because the mapper reads the statement's
        // current row.
        POS_ASIGNAR(auto c, cliente_de_fila(st));
        clientes.push_back(std::move(c));
    }
    return clientes;
}

Resultado<EstadoCuenta> estado_cuenta(almacen::Base& base, std::string_view cliente_id, std::int64_t limite) {
    POS_ASIGNAR(auto cliente, leer_cliente(base, cliente_id));
    if (!cliente) return fallo("El cliente no existe");
    // Entries of the same instant fall back to the id, a version 7 UUID that starts with its
    // creation time, so the later one still tends to come first.
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::int64_t, std::string, std::string>(
                                "SELECT tipo, monto, motivo, ocurrido_en FROM cuenta_corriente WHERE cliente_id = ?1"
                                " ORDER BY ocurrido_en DESC, id DESC LIMIT ?2",
                                cliente_id, limite)));
    // The balance covers the whole account, so it need not equal the sum of the listed entries
    // once `limite` cuts them.
    EstadoCuenta estado{std::move(*cliente), {}};
    estado.movimientos.reserve(filas.size());
    for (auto& [tipo, monto, motivo, ocurrido_en] : filas) {
        estado.movimientos.push_back(MovimientoCuenta{std::move(tipo), monto, std::move(motivo), std::move(ocurrido_en)});
    }
    return estado;
}

Resultado<Cliente> abonar_cliente(almacen::Base& base, std::string_view terminal, std::string_view cliente_id,
                                  std::int64_t monto, std::string_view instante) {
    if (monto < 1) return fallo("El monto debe ser mayor que cero");
    return almacen::transaccion(base, [&]() -> Resultado<Cliente> {
        // Read inside the transaction, so the balance checked is the one the entry is written
        // against.
        POS_ASIGNAR(const auto cliente, leer_cliente(base, cliente_id));
        if (!cliente) return fallo("El cliente no existe");
        // Paying the exact balance is accepted. As the amount is at least 1, a customer with a
        // zero or negative balance can't pay anything on account.
        if (monto > cliente->saldo) {
            return fallo(cliente->nombre + " debe " + std::to_string(cliente->saldo) + ": el abono no puede ser mayor");
        }
        POS_PROPAGAR(anotar_cuenta_corriente(base, cliente_id, "abono", monto, std::nullopt, "Pago del cliente",
                                             instante));
        // The same amount enters the drawer as cash, so the shift's expected cash rises with the
        // payment; this opens a shift if the terminal has none.
        POS_PROPAGAR(anotar_movimiento_caja(base, terminal, MovimientoCaja{"entrada", monto, "Abono de " + cliente->nombre},
                                            instante));
        const nlohmann::json cuerpo = {{"clienteId", cliente_id}, {"tipo", "abono"}, {"monto", monto}};
        POS_PROPAGAR(almacen::encolar_evento(base, "cuenta_corriente.movimiento", 1, terminal, instante, cuerpo));
        // The balance is derived, so a fresh read picks up the new entry: 12000 owed less a
        // payment of 5000 comes back as 7000.
        POS_ASIGNAR(auto despues, leer_cliente(base, cliente_id));
        if (!despues) return fallo("El cliente no existe");
        return std::move(*despues);
    });
}

}  // namespace pos
