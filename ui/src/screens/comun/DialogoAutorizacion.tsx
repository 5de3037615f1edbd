import { useRef, useState } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { fraseAccion, type Accion } from '../../navegacion/permisos';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import { AvisoError, textoDeFallo } from './avisos';
import { Tecla } from './Tecla';
import { TecladoPin } from './TecladoPin';

interface Props {
  almacenamiento: Almacenamiento;
  accion: Accion;
  onAutorizado: () => void;
  onCancelar: () => void;
}

// A supervisor or administrator types their PIN to allow one action. Every key pressed
// here stays here; Esc cancels.
export function DialogoAutorizacion({ almacenamiento, accion, onAutorizado, onCancelar }: Props) {
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [esperando, setEsperando] = useState(false);
  const entrada = useRef<HTMLInputElement>(null);
  const cerrado = useRef(false);

  useAmbitoTeclado((t) => {
    if (t.tecla !== 'Escape') return false;
    cancelar();
    return true;
  }, true);

  const cancelar = () => {
    cerrado.current = true;
    onCancelar();
  };

  const confirmar = async () => {
    if (pin === '' || esperando) return;
    setEsperando(true);
    try {
      const autorizante = await almacenamiento.autorizar(accion, pin);
      if (cerrado.current) return;
      if (autorizante) {
        cerrado.current = true;
        onAutorizado();
        return;
      }
      setError('Ese PIN no autoriza esta acción.');
    } catch (e) {
      if (cerrado.current) return;
      setError(textoDeFallo(e));
    } finally {
      setEsperando(false);
    }
    setPin('');
    entrada.current?.focus();
  };

  return (
    <div class="fondo-dialogo">
      <div class="dialogo" role="dialog" aria-modal="true" aria-label="Autorización de supervisor">
        <h2>Autorización de supervisor</h2>
        <p>Para {fraseAccion[accion]} se necesita el PIN de un supervisor o administrador.</p>
        <TecladoPin
          valor={pin}
          onCambiar={(v) => {
            setPin(v);
          }}
          onConfirmar={confirmar}
          etiqueta="PIN del supervisor"
          refEntrada={entrada}
          autoFocus
        />
        <AvisoError texto={error} />
        <div class="dialogo__botones">
          <button type="button" class="boton--contorno" onClick={cancelar}>
            <Tecla>Esc</Tecla> Cancelar
          </button>
        </div>
      </div>
    </div>
  );
}
