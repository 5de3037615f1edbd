/*
 * Runs the user, sign-in and authorisation commands, which touch up to three guarded things: the
 * database, the counter of PIN attempts and the signed-in user in memory. When more than one is
 * held, the order is `base`, then `intentos`, then `usuario_sesion`; a new command must keep it,
 * or two calls could wait for each other for ever. Locks are mostly released before the answer is
 * built.
 */
#include "comandos/usuarios_sesion.hpp"

#include "plataforma/reloj.hpp"
#include "usuarios/usuarios.hpp"

namespace pos::comandos {

Resultado<std::string> hay_usuarios(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::hay_usuarios(base); });
}

Resultado<std::string> listar_usuarios(Estado& estado, const Argumentos&) {
    return con_base(estado, [](almacen::Base& base) { return pos::listar_usuarios(base); });
}

Resultado<std::string> crear_usuario(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const NuevoUsuario usuario, args.leer<NuevoUsuario>("usuario"));
    const std::string instante = ahora();
    POS_ASIGNAR(auto base, bloquear_base(estado));
    // The administrator check and the change run under the same hold of `base`, so no other
    // command that takes it can come between them.
    POS_PROPAGAR(exigir_administrador(estado, *base));
    // Kept unopened so that success and failure both pass through `responder` after the lock is
    // released.
    auto r = pos::crear_usuario(*base, usuario, instante);
    base.soltar();
    return responder(r);
}

Resultado<std::string> modificar_usuario(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string id, args.leer<std::string>("id"));
    POS_ASIGNAR(const CambiosUsuario cambios, args.leer<CambiosUsuario>("cambios"));
    const std::string instante = ahora();
    POS_ASIGNAR(auto base, bloquear_base(estado));
    POS_PROPAGAR(exigir_administrador(estado, *base));
    auto r = pos::modificar_usuario(*base, id, cambios, instante);
    base.soltar();
    return responder(r);
}

Resultado<std::string> iniciar_sesion(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string id, args.leer<std::string>("id"));
    POS_ASIGNAR(const std::string pin, args.leer<std::string>("pin"));
    POS_ASIGNAR(auto base, bloquear_base(estado));
    auto intentos = estado.intentos.tomar();
    if (intentos.roto()) return fallo(kCerrojoRoto);
    // Read once both locks are held, so the time spent waiting for them is already counted. A
    // monotonic clock does not jump when the system time is changed.
    const auto instante = reloj().monotono();
    // A refused PIN returns here, before either record of the session is touched: whoever was
    // signed in stays so.
    POS_ASIGNAR(const Usuario usuario, pos::iniciar_sesion(*base, *intentos, id, pin, instante));
    POS_PROPAGAR(fijar_sesion(*base, usuario.id));
    {
        auto sesion = estado.usuario_sesion.tomar();
        if (sesion.roto()) return fallo(kCerrojoRoto);
        *sesion = usuario;
    }
    intentos.soltar();
    base.soltar();
    return responder(Resultado<Usuario>(usuario));
}

Resultado<std::string> cerrar_sesion(Estado& estado, const Argumentos&) {
    POS_ASIGNAR(auto base, bloquear_base(estado));
    POS_PROPAGAR(fijar_sesion(*base, std::nullopt));
    auto sesion = estado.usuario_sesion.tomar();
    if (sesion.roto()) return fallo(kCerrojoRoto);
    // Signing out with nobody signed in ends the same way, since resetting an empty optional does
    // nothing.
    sesion->reset();
    return std::string("null");
}

Resultado<std::string> autorizar(Estado& estado, const Argumentos& args) {
    POS_ASIGNAR(const std::string accion, args.leer<std::string>("accion"));
    POS_ASIGNAR(const std::string pin, args.leer<std::string>("pin"));
    const std::string instante = ahora();
    std::optional<std::string> solicitante;
    // Read before `base` is locked, so the session is not asked for while the other locks are
    // held. With nobody signed in, the requester stays empty and the operation still runs.
    if (auto sesion = sesion_actual(estado)) solicitante = sesion->id;
    POS_ASIGNAR(auto base, bloquear_base(estado));
    auto intentos = estado.intentos.tomar();
    if (intentos.roto()) return fallo(kCerrojoRoto);
    const auto monotono = reloj().monotono();
    auto r = pos::autorizar(*base, *intentos, accion, solicitante, pin, monotono, instante);
    intentos.soltar();
    base.soltar();
    return responder(r);
}

}  // namespace pos::comandos
