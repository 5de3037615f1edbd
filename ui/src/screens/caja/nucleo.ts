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
  avisar: (aviso: Aviso | null, extra?: { foco?: 'codigo' | 'cantidad'; vaciarEntrada?: boolean }) => EstadoCaja;
  registrar: Registrar;
  dinero: (monto: number) => string;
}

export function useNucleoCaja(almacenamiento: Almacenamiento, reglas: ReglasRegionales): [EstadoCaja, NucleoCaja] {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [estado, setEstado] = useState<EstadoCaja>(estadoInicialCaja);
  const actual = useRef(estado);
  const vivo = useRef(true);

  // Changes are applied at once to the copy the handlers read, so an answer that arrives
  // later always works on the latest state.
  const despachar = (accion: AccionCaja): EstadoCaja => {
    actual.current = reducirCaja(actual.current, accion);
    if (vivo.current) setEstado(actual.current);
    return actual.current;
  };
  const avisar: NucleoCaja['avisar'] = (aviso, extra = {}) => despachar({ tipo: 'aviso', aviso, ...extra });
  const dinero = (m: number) => formatearMonto(m, reglas);

  return [estado, { almacenamiento, reglas, actual, vivo, despachar, avisar, registrar, dinero }];
}
