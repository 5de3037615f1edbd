import { useLayoutEffect, useRef } from 'preact/hooks';

import { esPorPeso, type EstadoCaja } from '../../reglas/caja';
import { esEscaneo, lecturasTrasTexto } from '../../reglas/escaneo';
import { cortarTanda, olvidarTanda, seguirTanda, type Tanda } from '../../reglas/tanda';
import { editarTexto } from '../../reglas/tecleo';
import { pilaDeLaPagina, type TeclaPulsada } from '../../teclado/ambitos';
import type { ClicsTrasEscaneo } from '../../teclado/llegada';
import { guardarTecla, type TeclaGuardada, type TurnosEnOrden } from '../../teclado/turno';
import type { AccionesCaja } from './acciones';
import type { Cobro } from './cobro';
import type { NucleoCaja } from './nucleo';

// The fields whose text the entry keeps in the state: the code, the quantity, "Paga con" and
// the credit customer's search.
export type CampoTexto = 'codigo' | 'cantidad' | 'pagaCon' | 'cliente';

export interface ApoyoTeclas {
  acciones: AccionesCaja;
  cobro: Cobro;
  // Whether the sale screen owns the keys now (no dialog or guide over it).
  arriba: () => boolean;
  // The screen's own keys (function keys, Esc, Alt+…): used, not used, or the work to wait for.
  teclaPantalla: { current: (t: TeclaPulsada) => boolean | Promise<unknown> };
  campoCodigo: { current: HTMLInputElement | null };
  campoCantidad: { current: HTMLInputElement | null };
  // The run of keys of the entry's fields.
  tanda: { current: Tanda | null };
  codigoPago: { current: string };
  // The focus request the page has carried out, and the last one a key was typed after.
  focoHecho: { current: number };
  escritoTras: { current: number };
  turnos: { current: TurnosEnOrden<TeclaGuardada | (() => void | Promise<unknown>)> };
  llegada: ClicsTrasEscaneo;
}

// The keys that edit a field's text rather than command the screen.
const kEdicion = new Set(['Backspace', 'Delete', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'Dead', 'Process', 'Unidentified']);
// Modifiers alone, and Tab, which moves the focus as the browser does.
const kDelNavegador = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'OS', 'Tab']);

const esEdicion = (t: TeclaGuardada) => !t.alt && !t.ctrl && !t.meta && (t.tecla.length === 1 || kEdicion.has(t.tecla));
// A character of a code: in a way of paying that has no field, it begins a scan.
const empiezaCodigo = (t: TeclaGuardada) => t.tecla.length === 1 && !t.alt && !t.ctrl && !t.meta && !' *+'.includes(t.tecla);

// The field the state gives the keys: the code or the quantity while selling; "Paga con" in
// cash, the customer search on credit until a customer is chosen, none by card.
function campoDelEstado(e: EstadoCaja): CampoTexto | null {
  if (e.enPago) {
    if (e.medio === 'efectivo') return 'pagaCon';
    return e.medio === 'fiado' && !e.cliente ? 'cliente' : null;
  }
  return e.foco.campo === 'cantidad' ? 'cantidad' : 'codigo';
}

function textoDe(e: EstadoCaja, campo: CampoTexto): string {
  if (campo === 'codigo') return e.entrada;
  if (campo === 'cantidad') return e.cantidad;
  return campo === 'pagaCon' ? e.pagaCon : e.buscaCliente;
}

// The focus request a field answers to: the payment's one for both of the payment's fields.
const focoDe = (campo: CampoTexto) => (campo === 'cliente' ? 'pagaCon' : campo);

// The routing of the sale screen's keys: every key, before any field or scope sees it, goes
// to the field the state gives it. Typed into that field while it has the focus and nothing
// waits, it is the browser's own; otherwise it waits its turn and then acts on that field,
// wherever the page's focus happens to be. Answers each key's turn.
export function useTeclasCaja(nucleo: NucleoCaja, apoyo: ApoyoTeclas): (t: TeclaGuardada) => void | Promise<unknown> {
  const { actual, vivo, despachar } = nucleo;
  const { acciones, cobro, arriba, teclaPantalla, tanda, codigoPago, focoHecho, escritoTras, turnos, llegada } = apoyo;

  // The commands of a field's keys; null for a key that edits its text (or that the field
  // does not use).
  const comandoDelCampo = (campo: CampoTexto, t: TeclaGuardada): (() => void | Promise<unknown>) | null => {
    if (t.alt || t.ctrl || t.meta) return null;
    const e = actual.current;
    if (campo === 'pagaCon') return t.tecla === 'Enter' || t.tecla === '*' ? acciones.confirmar : null;
    if (campo === 'cliente') {
      if (t.tecla !== 'Enter') return null;
      const trasTexto = lecturasTrasTexto(e.buscaCliente, tanda.current, 'cliente').length > 0;
      if (!trasTexto && !esEscaneo(e.buscaCliente)) return null;
      // Not a scan after all: Enter presses the customer the focus is on, if any.
      return () => {
        const hasta = tanda.current;
        return acciones
          .leerTrasTexto('cliente')
          .then((leido) => leido || (esEscaneo(actual.current.buscaCliente) && actual.current.enPago && acciones.escaneoEnCliente(hasta)))
          .then((leido) => {
            const foco = document.activeElement;
            if (!leido && foco instanceof HTMLButtonElement) foco.click();
          });
      };
    }
    if (campo === 'cantidad') {
      if (t.tecla === 'Enter' || t.tecla === '+') return acciones.agregarDesdeEntrada;
      if (t.tecla === '*') return () => acciones.cobrar();
      return null;
    }
    // A scan after what the cashier typed is read alone, before any product offered; when none
    // is found there, Enter does what it does in the field.
    if (t.tecla === 'Enter' && lecturasTrasTexto(e.entrada, tanda.current, 'codigo').length > 0) {
      const propio = comandoDelCodigo(t);
      return () => acciones.leerTrasTexto('codigo').then((leido) => (leido ? undefined : propio?.()));
    }
    return comandoDelCodigo(t);
  };

  // The code field's commands.
  const comandoDelCodigo = (t: TeclaGuardada): (() => void | Promise<unknown>) | null => {
    const e = actual.current;
    if (e.resultados.length > 0) {
      const activo = e.resultados[e.activo];
      switch (t.tecla) {
        case 'ArrowDown':
        case 'ArrowUp':
          return () => void despachar({ tipo: 'moverResultado', paso: t.tecla === 'ArrowDown' ? 1 : -1 });
        case 'Enter':
          return () => acciones.elegir(activo, 'busqueda');
        case 'Escape':
          return () => void despachar({ tipo: 'cerrarResultados' });
        case '+':
          return () => {
            if (!esPorPeso(activo)) return acciones.agregar(activo, 1, 'busqueda');
            despachar({ tipo: 'pedirCantidad', producto: activo, origen: 'busqueda', aviso: { tipo: 'info', texto: `${activo.nombre} se vende por kilo: escribe el peso` } });
          };
      }
    }
    if (t.tecla === 'Enter') return () => acciones.enterEnCodigo();
    if (t.tecla === '+') return acciones.agregarDesdeEntrada;
    if (t.tecla === '*' && e.entrada.trim() === '') return () => acciones.cobrar();
    if (t.tecla === 'Delete' && e.entrada === '' && e.carrito.length > 0) {
      return () => {
        despachar({ tipo: 'quitarUltima' });
        nucleo.registrar('caja.linea_eliminada');
      };
    }
    return null;
  };

  const elementoDe = (campo: CampoTexto): HTMLInputElement | null => {
    if (campo === 'codigo') return apoyo.campoCodigo.current;
    if (campo === 'cantidad') return apoyo.campoCantidad.current;
    if (campo === 'pagaCon') return cobro.campoPagaCon.current;
    const cliente = cobro.campoCliente.current;
    return cliente instanceof HTMLInputElement ? cliente : null;
  };

  // The field as the browser shows it is the field as the state holds it, and has the focus.
  const alDia = (campo: CampoTexto): HTMLInputElement | null => {
    const el = elementoDe(campo);
    const e = actual.current;
    return el && document.activeElement === el && el.value === textoDe(e, campo) && focoHecho.current === e.foco.n ? el : null;
  };

  // Where a key lands in a field's text: the browser's selection when the field is shown as
  // it is; otherwise all of the text when the screen selected it and nothing was typed since,
  // else after the text.
  const seleccion = (campo: CampoTexto): [number, number] => {
    const e = actual.current;
    const texto = textoDe(e, campo);
    const el = alDia(campo);
    if (el) return [el.selectionStart ?? texto.length, el.selectionEnd ?? texto.length];
    const seleccionado = e.foco.campo === focoDe(campo) && !e.foco.alFinal && escritoTras.current !== e.foco.n;
    return seleccionado ? [0, texto.length] : [texto.length, texto.length];
  };

  // Keeps the run of keys typed into a field, where a scan may land among typed text.
  const anotarTanda = (campo: CampoTexto, t: TeclaGuardada, inicio: number) => {
    const e = actual.current;
    if (t.tecla.length !== 1) {
      tanda.current = cortarTanda(tanda.current);
      return;
    }
    // The quantity the screen put there and selected: the keys typed into it before count no more.
    if (campo === 'cantidad' && e.foco.campo === 'cantidad' && !e.foco.alFinal && escritoTras.current !== e.foco.n) {
      tanda.current = olvidarTanda(tanda.current, 'cantidad');
    }
    tanda.current = seguirTanda(tanda.current, { campo, antes: textoDe(e, campo), inicio, caracter: t.tecla, instante: t.instante });
  };

  // A key that edits a field, applied to the field the state gives it.
  const editar = (campo: CampoTexto, t: TeclaGuardada) => {
    const [inicio, fin] = seleccion(campo);
    const nuevo = editarTexto(textoDe(actual.current, campo), inicio, fin, t.tecla);
    if (nuevo === null) return;
    anotarTanda(campo, t, inicio);
    if (campo === 'codigo') acciones.onEntrada(nuevo);
    else if (campo === 'cantidad') despachar({ tipo: 'cantidad', texto: nuevo });
    else if (campo === 'pagaCon') despachar({ tipo: 'pagaCon', texto: nuevo });
    else despachar({ tipo: 'buscaCliente', texto: nuevo });
    // The caret goes after what was typed, in the field the key was for.
    const despues = despachar({ tipo: 'foco', campo: focoDe(campo), alFinal: true });
    escritoTras.current = despues.foco.n;
  };

  // A key on whatever holds the page's focus outside the entry's fields: a letter into the
  // text field there, Enter on a button, anything else to the screen's and dialogs' keys.
  const reenviar = (t: TeclaGuardada, pulsada: TeclaPulsada) => {
    const el = document.activeElement;
    if (el instanceof HTMLInputElement && t.tecla.length === 1 && !t.alt) {
      const inicio = el.selectionStart ?? el.value.length;
      el.value = el.value.slice(0, inicio) + t.tecla + el.value.slice(el.selectionEnd ?? inicio);
      el.setSelectionRange(inicio + 1, inicio + 1);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      return;
    }
    if (el instanceof HTMLButtonElement && (t.tecla === 'Enter' || t.tecla === ' ')) return el.click();
    pilaDeLaPagina.despachar(pulsada);
  };

  const pulsada = (t: TeclaGuardada, enCampo: boolean): TeclaPulsada => ({
    tecla: t.tecla,
    alt: t.alt,
    ctrl: t.ctrl,
    meta: t.meta,
    mayus: t.mayus,
    enCampo,
    enControl: true,
  });

  // One key's turn: on the state the keys before it left.
  const aplicar = (t: TeclaGuardada): void | Promise<unknown> => {
    if (!vivo.current) return;
    const e = actual.current;
    const campo = campoDelEstado(e);
    if (!arriba()) return reenviar(t, pulsada(t, campo !== null));
    if (!e.enPago) codigoPago.current = '';
    // A key that is neither a character nor what reads one ends the run of characters.
    if (t.tecla.length !== 1 && t.tecla !== 'Enter' && t.tecla !== 'F12') tanda.current = cortarTanda(tanda.current);
    // Paying by card (or on credit, the customer chosen) there is no field: a code typed or
    // scanned is kept until its Enter reads it, and the payment goes on.
    if (campo === null && e.enPago) {
      const pendiente = codigoPago.current;
      if (empiezaCodigo(t) || (pendiente !== '' && esEdicion(t) && t.tecla.length === 1)) {
        codigoPago.current = pendiente + t.tecla;
        return;
      }
      if (pendiente !== '' && t.tecla === 'Backspace') {
        codigoPago.current = pendiente.slice(0, -1);
        return;
      }
      if (pendiente !== '' && t.tecla === 'Enter') {
        codigoPago.current = '';
        return acciones.escaneoAlPagar(pendiente);
      }
    }
    if (campo !== null) {
      const comando = comandoDelCampo(campo, t);
      if (comando) return comando();
      if (esEdicion(t)) return editar(campo, t);
    }
    const p = pulsada(t, campo !== null);
    const r = teclaPantalla.current(p);
    if (r instanceof Promise) return r;
    // A key the screen does not use is for the scopes under it (signing out).
    if (r || pilaDeLaPagina.despachar(p)) return;
    // The customer search leaves the keys it does not use to the customer the focus is on.
    if (campo === null || campo === 'cliente') reenviar(t, p);
  };

  // Every key of the screen, before any field or scope sees it.
  const alTeclear = useRef<(ev: KeyboardEvent) => void>(() => {});
  alTeclear.current = (ev: KeyboardEvent) => {
    if (!vivo.current || ev.isComposing || !arriba()) return;
    // Tab moves the focus as the browser does; it ends a run of typed characters.
    if (ev.key === 'Tab') llegada.tecla(guardarTecla(ev));
    if (kDelNavegador.has(ev.key)) return;
    // The browser's and the system's own (copy, paste, select all).
    if (ev.ctrlKey || ev.metaKey) return;
    const t = guardarTecla(ev);
    // The clicks made before the key go in first.
    llegada.tecla(t, () => {
      if (propia(t)) return;
      ev.preventDefault();
      ev.stopPropagation();
      turnos.current.poner(t);
    });
  };

  // Whether the browser handles the key itself: only while nothing waits, typed into the
  // field the state gives it while that field has the focus (or Enter on a button the cashier
  // tabbed to: not one that a click's press focused while characters were being typed).
  const propia = (t: TeclaGuardada): boolean => {
    if (!turnos.current.libre) return false;
    const e = actual.current;
    const campo = campoDelEstado(e);
    // Paying with no field, every key takes its turn: a code is kept for its Enter, and a key
    // typed after "*" waits for the sale "*" confirmed.
    const el = campo && alDia(campo);
    if (campo && el && esEdicion(t) && comandoDelCampo(campo, t) === null) {
      // Typed into the field that has the focus: the browser edits it.
      anotarTanda(campo, t, el.selectionStart ?? el.value.length);
      escritoTras.current = e.foco.n;
      return true;
    }
    const foco = document.activeElement;
    const enBoton = foco instanceof HTMLButtonElement || foco instanceof HTMLSelectElement;
    return enBoton && (t.tecla === 'Enter' || t.tecla === ' ') && !llegada.abierta && codigoPago.current === '';
  };

  useLayoutEffect(() => {
    const escuchar = (ev: KeyboardEvent) => alTeclear.current(ev);
    window.addEventListener('keydown', escuchar, true);
    return () => window.removeEventListener('keydown', escuchar, true);
  }, []);

  return aplicar;
}
