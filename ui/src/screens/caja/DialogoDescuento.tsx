import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { montoDescuento, type TipoDescuento } from '../../reglas/calculo';
import { formatearMonto, reglasRegionales } from '../../reglas/regionales';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import { AvisoError } from '../comun/avisos';
import { Tecla } from '../comun/Tecla';

export type AlcanceDescuento = 'linea' | 'toda';

interface Props {
  linea: { nombre: string; bruto: number } | null;
  brutoTotal: number;
  onAplicar: (alcance: AlcanceDescuento, tipo: TipoDescuento, valor: number) => void;
  onCancelar: () => void;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);

// Gathers one discount, for the target line or the whole sale, and checks it; the sale
// screen asks for the authorisation and applies it.
export function DialogoDescuento({ linea, brutoTotal, onAplicar, onCancelar }: Props) {
  const [alcance, setAlcance] = useState<AlcanceDescuento>(linea ? 'linea' : 'toda');
  const [tipo, setTipo] = useState<TipoDescuento>('porcentaje');
  const [valor, setValor] = useState('');
  const [error, setError] = useState<string | null>(null);
  const campo = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => campo.current?.focus(), []);

  const base = alcance === 'linea' && linea ? linea.bruto : brutoTotal;
  let vista: string | null = null;
  if (valor !== '') {
    try {
      vista = `Descuenta ${monto(montoDescuento(base, tipo, Number(valor)))} de ${monto(base)}`;
    } catch {
      vista = null;
    }
  }

  const aplicar = () => {
    const v = Number(valor);
    if (valor === '' || !(v > 0)) setError('Escribe el descuento.');
    else if (tipo === 'porcentaje' && v > 100) setError('El porcentaje no puede pasar de 100.');
    else onAplicar(alcance, tipo, v);
  };

  useAmbitoTeclado((t) => {
    if (t.tecla === 'Escape') {
      onCancelar();
      return true;
    }
    if (t.tecla === 'Enter' && !(document.activeElement instanceof HTMLButtonElement)) {
      aplicar();
      return true;
    }
    return false;
  }, true);

  return (
    <div class="fondo-dialogo">
      <div class="dialogo dialogo--formulario" role="dialog" aria-modal="true" aria-labelledby="descuento-titulo">
        <h2 id="descuento-titulo">Descuento</h2>
        <fieldset class="opciones">
          <legend class="solo-lector">¿A qué se aplica?</legend>
          {linea && (
            <label class={`opcion${alcance === 'linea' ? ' opcion--elegida' : ''}`}>
              <input type="radio" name="alcance" checked={alcance === 'linea'} onChange={() => setAlcance('linea')} />A{' '}
              {linea.nombre}
            </label>
          )}
          <label class={`opcion${alcance === 'toda' ? ' opcion--elegida' : ''}`}>
            <input type="radio" name="alcance" checked={alcance === 'toda'} onChange={() => setAlcance('toda')} />A toda la
            venta
          </label>
        </fieldset>
        <fieldset class="opciones">
          <legend class="solo-lector">Tipo de descuento</legend>
          <label class={`opcion${tipo === 'porcentaje' ? ' opcion--elegida' : ''}`}>
            <input type="radio" name="tipo" checked={tipo === 'porcentaje'} onChange={() => setTipo('porcentaje')} />
            Porcentaje (%)
          </label>
          <label class={`opcion${tipo === 'monto' ? ' opcion--elegida' : ''}`}>
            <input type="radio" name="tipo" checked={tipo === 'monto'} onChange={() => setTipo('monto')} />
            Monto ($)
          </label>
        </fieldset>
        <label class="campo">
          <span class="campo__etiqueta">{tipo === 'porcentaje' ? 'Porcentaje' : 'Monto'}</span>
          <input
            ref={campo}
            inputMode="decimal"
            value={valor}
            onInput={(e) => {
              const limpio = e.currentTarget.value.replace(/[^0-9.]/g, '');
              e.currentTarget.value = limpio;
              setValor(limpio);
              setError(null);
            }}
          />
        </label>
        {vista && <p class="dialogo__vista">{vista}</p>}
        {/* Its room is kept: the dialog is centred, and a refusal that came without it would move
            the buttons out from under a second press. */}
        <div class="ranura-aviso">
          <AvisoError texto={error} />
        </div>
        <div class="dialogo__botones">
          <button type="button" class="boton--contorno" onClick={onCancelar}>
            <Tecla>Esc</Tecla> Cancelar
          </button>
          <button type="button" class="boton" onClick={aplicar}>
            <Tecla>Enter</Tecla> Aplicar
          </button>
        </div>
      </div>
    </div>
  );
}
