// The gate that every permission-bound action goes through: yes at once for a role that
// holds the action; otherwise the supervisor authorisation dialog opens, and its outcome is
// the answer. One authorisation is pending at a time (the dialog is modal).

import type { Rol } from '../registros';
import type { Registrar } from '../uso/eventos';
import { tienePermiso, type Accion } from './permisos';

export class PuertaAutorizacion {
  #pendiente: { accion: Accion; responder: (si: boolean) => void } | null = null;
  readonly #alCambiar: (accion: Accion | null) => void;
  readonly #registrar: Registrar;

  // `alCambiar` tells the root which action the dialog is open for (null: closed).
  constructor(alCambiar: (accion: Accion | null) => void, registrar: Registrar) {
    this.#alCambiar = alCambiar;
    this.#registrar = registrar;
  }

  get pendiente(): Accion | null {
    return this.#pendiente?.accion ?? null;
  }

  autorizar(rol: Rol | null, accion: Accion): Promise<boolean> {
    if (rol !== null && tienePermiso(rol, accion)) return Promise.resolve(true);
    // The modal dialog keeps a second request from being made; should one come, it is a no.
    if (this.#pendiente) return Promise.resolve(false);
    return new Promise((responder) => {
      this.#pendiente = { accion, responder };
      this.#alCambiar(accion);
    });
  }

  // The dialog closed: granted or cancelled.
  cerrar(autorizada: boolean): void {
    const pendiente = this.#pendiente;
    if (!pendiente) return;
    this.#pendiente = null;
    this.#registrar('autorizacion.solicitada', {
      accion: pendiente.accion,
      resultado: autorizada ? 'autorizada' : 'rechazada',
    });
    this.#alCambiar(null);
    pendiente.responder(autorizada);
  }
}
