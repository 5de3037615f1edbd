import { useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { estadoInicialCaja, reducirCaja, type AccionCaja, type Aviso, type EstadoCaja } from '../../reglas/caja';
import { formatearMonto, type ReglasRegionales } from '../../reglas/regionales';
import { remitente, type Registrar } from '../../uso/eventos';

// What every part of the sale screen shares: the one state (in the reducer of the rules),
// the copy of it that handlers read, and whether the screen is still shown.
export interface NucleoCaja {
  almacenamiento: Almacenamiento;
  reglas: ReglasRegionales;
  actual: { current: EstadoCaja };
  vivo: { current: boolean };
  despachar: (accion: AccionCaja) => EstadoCaja;
  // The same for a change the page already shows (text the browser typed into the code field):
  // when that text is all that changed, the screen is drawn once the keys pause, not per key.
  anotar: (accion: AccionCaja) => EstadoCaja;
  avisar: (aviso: Aviso | null, extra?: { foco?: 'codigo' | 'cantidad'; vaciarEntrada?: boolean }) => EstadoCaja;
  registrar: Registrar;
  dinero: (monto: number) => string;
}

// How long after the last key typed into the code field its text is drawn from the state (the
// field already shows it).
const kPausaDibujoMs = 120;

// Whether `despues` differs from `antes` only in the code field's text.
function soloElTexto(antes: EstadoCaja, despues: EstadoCaja): boolean {
  return (Object.keys(despues) as (keyof EstadoCaja)[]).every((k) => {
    if (k === 'entrada' || antes[k] === despues[k]) return true;
    const a = antes[k];
    const d = despues[k];
    return Array.isArray(a) && Array.isArray(d) && a.length === 0 && d.length === 0;
  });
}

export function useNucleoCaja(almacenamiento: Almacenamiento, reglas: ReglasRegionales): [EstadoCaja, NucleoCaja] {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  // The state drawn is always the latest one (below); this only asks for the draw.
  const [, setEstado] = useState<EstadoCaja>(estadoInicialCaja);
  const actual = useRef(estadoInicialCaja);
  const vivo = useRef(true);

  // Changes are applied at once to the copy the handlers read, so an answer that arrives
  // later always works on the latest state.
  const dibujo = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const dibujar = () => {
    clearTimeout(dibujo.current);
    if (vivo.current) setEstado(actual.current);
  };
  const despachar = (accion: AccionCaja): EstadoCaja => {
    actual.current = reducirCaja(actual.current, accion);
    dibujar();
    return actual.current;
  };
  const anotar = (accion: AccionCaja): EstadoCaja => {
    const antes = actual.current;
    actual.current = reducirCaja(antes, accion);
    if (!soloElTexto(antes, actual.current)) dibujar();
    else {
      clearTimeout(dibujo.current);
      dibujo.current = setTimeout(dibujar, kPausaDibujoMs);
    }
    return actual.current;
  };
  const avisar: NucleoCaja['avisar'] = (aviso, extra = {}) => despachar({ tipo: 'aviso', aviso, ...extra });
  const dinero = (m: number) => formatearMonto(m, reglas);

  // Drawn from the latest state, also when the screen is drawn for another reason while text
  // typed into the code field waits to be drawn.
  return [actual.current, { almacenamiento, reglas, actual, vivo, despachar, anotar, avisar, registrar, dinero }];
}
