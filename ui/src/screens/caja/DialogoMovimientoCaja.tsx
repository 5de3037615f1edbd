import { useLayoutEffect, useRef, useState } from 'preact/hooks';

import { validarMovimientoCaja } from '../../reglas/arqueo';
import type { MovimientoCaja } from '../../registros';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import type { Registrar } from '../../uso/eventos';
import { tutoriales } from '../../uso/tutoriales';
import { GuiaTutorial } from '../comun/GuiaTutorial';
import { AvisoError } from '../comun/avisos';
import { Tecla } from '../comun/Tecla';

interface Props {
  // Answers the failure's text, or null once the movement is recorded.
  onConfirmar: (movimiento: MovimientoCaja) => Promise<string | null>;
  onCancelar: () => void;
  registrar: Registrar;
}

const tutorial = tutoriales.movimiento;

// Money taken out of the drawer or put into it: checked here, sent by the sale screen.
export function DialogoMovimientoCaja({ onConfirmar, onCancelar, registrar }: Props) {
  const [tipo, setTipo] = useState<'salida' | 'entrada'>('salida');
  const [monto, setMonto] = useState('');
  const [motivo, setMotivo] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [enviando, setEnviando] = useState(false);
  const [guia, setGuia] = useState(false);
  const campo = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => campo.current?.focus(), []);

  const abrirGuia = () => {
    registrar('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
    setGuia(true);
  };

  const confirmar = async () => {
    if (enviando) return;
    const movimiento: MovimientoCaja = { tipo, monto: monto === '' ? 0 : Number(monto), motivo };
    const fallo = validarMovimientoCaja(movimiento);
    if (fallo) {
      setError(fallo);
      return;
    }
    setError(null);
    setEnviando(true);
    const respuesta = await onConfirmar(movimiento);
    if (respuesta !== null) {
      setError(respuesta);
      setEnviando(false);
    }
  };

  useAmbitoTeclado((t) => {
    if (t.tecla === 'Escape') {
      onCancelar();
      return true;
    }
    if (t.tecla === 'F1') {
      abrirGuia();
      return true;
    }
    if (t.tecla === 'Enter' && !(document.activeElement instanceof HTMLButtonElement)) {
      void confirmar();
      return true;
    }
    return false;
  }, true);

  return (
    <div class="fondo-dialogo">
      <div class="dialogo dialogo--formulario" role="dialog" aria-modal="true" aria-labelledby="movimiento-titulo">
        <h2 id="movimiento-titulo">Entrada o salida de dinero</h2>
        <div class="opciones" data-tutorial="movimiento-tipo" role="group" aria-label="Tipo de movimiento">
          <button
            type="button"
            class={`opcion${tipo === 'salida' ? ' opcion--elegida' : ''}`}
            aria-pressed={tipo === 'salida'}
            onClick={() => setTipo('salida')}
          >
            Sale dinero
          </button>
          <button
            type="button"
            class={`opcion${tipo === 'entrada' ? ' opcion--elegida' : ''}`}
            aria-pressed={tipo === 'entrada'}
            onClick={() => setTipo('entrada')}
          >
            Entra dinero
          </button>
        </div>
        <label class="campo" data-tutorial="movimiento-monto">
          <span class="campo__etiqueta">Monto</span>
          <input
            ref={campo}
            inputMode="numeric"
            value={monto}
            onInput={(e) => {
              const limpio = e.currentTarget.value.replace(/[^0-9]/g, '');
              e.currentTarget.value = limpio;
              setMonto(limpio);
            }}
          />
        </label>
        <label class="campo" data-tutorial="movimiento-motivo">
          <span class="campo__etiqueta">Motivo</span>
          <input
            placeholder="Por ejemplo: pago al proveedor de pan"
            value={motivo}
            onInput={(e) => setMotivo(e.currentTarget.value)}
          />
        </label>
        {/* Its room is kept: the dialog is centred, and a refusal that came without it would move
            the buttons out from under a second press. */}
        <div class="ranura-aviso">
          <AvisoError texto={error} />
        </div>
        <div class="dialogo__botones">
          <button type="button" class="boton--contorno" onClick={abrirGuia}>
            <Tecla>F1</Tecla> Ayuda
          </button>
          <button type="button" class="boton--contorno" onClick={onCancelar}>
            Cancelar (Esc)
          </button>
          <button type="button" class="boton" data-tutorial="movimiento-confirmar" disabled={enviando} onClick={confirmar}>
            Registrar (Enter)
          </button>
        </div>
      </div>
      {guia && <GuiaTutorial tutorial={tutorial} onEvento={registrar} onCerrar={() => setGuia(false)} />}
    </div>
  );
}
