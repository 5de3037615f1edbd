import { useRef } from 'preact/hooks';

import type { OrigenSeleccion } from '../../reglas/caja';
import { olvidarTanda, type Tanda } from '../../reglas/tanda';
import type { Producto } from '../../registros';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { ClicsTrasEscaneo } from '../../teclado/llegada';
import { TurnosEnOrden, type TeclaGuardada } from '../../teclado/turno';
import { useAccionesCaja } from './acciones';
import type { Cobro } from './cobro';
import type { NucleoCaja } from './nucleo';
import { useTeclasCaja } from './teclas';

export interface ApoyoEntrada {
  pesar: (producto: Producto) => Promise<void>;
  cobro: Cobro;
  // A code that is not found offers the product form.
  puedeCrear: boolean;
  // Whether the sale screen owns the keys now (no dialog or guide over it).
  arriba: () => boolean;
  // The screen's own keys (function keys, Esc, Alt+…): used, not used, or the work to wait for.
  teclaPantalla: { current: (t: TeclaPulsada) => boolean | Promise<unknown> };
}

type Item = TeclaGuardada | (() => void | Promise<unknown>);

// The entry of the sale screen: the code field (codes, descriptions, the scanner, scale
// labels), the quantity field, where a barcode typed by the scanner is a scan, and the
// payment's fields. Keys and clicks go through one line of turns, in the order they came: a
// click waits behind the keys typed before it, and behind a scan that is still arriving.
export function useEntradaCaja(nucleo: NucleoCaja, { pesar, cobro, puedeCrear, arriba, teclaPantalla }: ApoyoEntrada) {
  const { actual, despachar } = nucleo;
  // The run of keys being typed into the entry's fields, where a scan may land.
  const tanda = useRef<Tanda | null>(null);
  const codigoPago = useRef('');
  const campoCodigo = useRef<HTMLInputElement>(null);
  const campoCantidad = useRef<HTMLInputElement>(null);
  const focoHecho = useRef(-1);
  const escritoTras = useRef(-1);
  const llegada = useRef<ClicsTrasEscaneo>(null as never);
  if (!llegada.current) llegada.current = new ClicsTrasEscaneo();

  const acciones = useAccionesCaja(nucleo, { pesar, cobro, puedeCrear, tanda, codigoPago });

  // The line outlives the draws: each turn runs the latest draw's key handler.
  const turnos = useRef<TurnosEnOrden<Item>>(null as never);
  const aplicar = useTeclasCaja(nucleo, {
    acciones,
    cobro,
    arriba,
    teclaPantalla,
    campoCodigo,
    campoCantidad,
    tanda,
    codigoPago,
    focoHecho,
    escritoTras,
    turnos,
    llegada: llegada.current,
  });
  const aplicarActual = useRef(aplicar);
  aplicarActual.current = aplicar;
  if (!turnos.current) {
    turnos.current = new TurnosEnOrden<Item>((item) => (typeof item === 'function' ? item() : aplicarActual.current(item)));
  }

  // A click or tap on the screen's controls: in its turn behind the keys before it, and once
  // a scan still arriving has ended.
  // The click's own time tells a click made just after a scan's keys from one made long after.
  const enOrden = (hacer: () => void | Promise<unknown>) => {
    // A button a key pressed in its turn acts in that turn.
    if (turnos.current.enTurno) return turnos.current.poner(hacer);
    const ev = window.event;
    const instante = ev instanceof MouseEvent && ev.isTrusted ? ev.timeStamp : undefined;
    llegada.current.retener(() => turnos.current.poner(hacer), instante);
  };

  // The screen's focus request was carried out; `alFinal`, or the text selected.
  const enfocado = (n: number, seleccionado: boolean, campo: string) => {
    focoHecho.current = n;
    if (seleccionado && campo === 'cantidad') tanda.current = olvidarTanda(tanda.current, 'cantidad');
  };

  // The cashier put the focus in a field (a click): the keys go there from now on.
  const enfocarCampo = (campo: 'codigo' | 'cantidad') => {
    const e = actual.current;
    if (!turnos.current.libre || e.enPago || e.foco.campo === campo) return;
    const despues = despachar({ tipo: 'foco', campo, alFinal: true });
    escritoTras.current = despues.foco.n;
  };

  return {
    campoCodigo,
    campoCantidad,
    enfocado,
    enfocarCampo,
    // Typed by the browser into the code field, which shows it already.
    onEntrada: (texto: string) => acciones.onEntrada(texto, true),
    enOrden,
    elegir: (producto: Producto, origen: OrigenSeleccion) => enOrden(() => acciones.elegir(producto, origen)),
    agregar: () => enOrden(acciones.agregarDesdeEntrada),
    cobrar: (medio?: string) => enOrden(() => acciones.cobrar(medio)),
    confirmar: () => enOrden(acciones.confirmar),
    // The sell button: "Vender" or "Confirmar" as the screen is when its turn comes.
    vender: () => enOrden(acciones.vender),
    // For the screen's keys, already in their turn.
    cobrarAhora: acciones.cobrar,
    confirmarAhora: acciones.confirmar,
  };
}
