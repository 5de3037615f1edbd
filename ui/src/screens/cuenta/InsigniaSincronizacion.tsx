import { useEffect, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, EstadoSincronizacion } from '../../almacenamiento';
import { estadoInsignia } from '../../reglas/soporte';
import './cuenta.css';

export const kIntervaloSincronizacion = 5000;

interface PropsVista {
  estado: EstadoSincronizacion | null;
  onAbrir?: () => void;
}

// The badge itself, for a given state (none yet: "Guardado en este equipo").
export function VistaInsignia({ estado, onAbrir }: PropsVista) {
  const { texto, tono } = estadoInsignia(estado);
  const insignia = (
    <span class={`insignia insignia--${tono}`} role="status" title={estado?.ultimoError ?? undefined}>
      ● {texto}
    </span>
  );
  if (!onAbrir) return insignia;
  return (
    <button type="button" class="insignia__boton" onClick={onAbrir}>
      {insignia}
    </button>
  );
}

interface Props {
  almacenamiento: Almacenamiento;
  // Pressing the badge (for example, to open the account screen); without it the badge is not a button.
  onAbrir?: () => void;
  // Any change of this value asks again at once: the host changes it after each sale,
  // return and cash movement.
  refrescar?: unknown;
  intervalo?: number;
}

// Whether the till's data has reached the cloud: asked when shown, every 5 seconds while
// shown, and whenever `refrescar` changes. A failed ask keeps the last state.
export function InsigniaSincronizacion({ almacenamiento, onAbrir, refrescar, intervalo = kIntervaloSincronizacion }: Props) {
  const [estado, setEstado] = useState<EstadoSincronizacion | null>(null);
  const vigente = useRef(true);
  const ultima = useRef(0);

  const preguntar = () => {
    const n = ++ultima.current;
    almacenamiento.estadoSincronizacion().then(
      (e) => {
        if (vigente.current && n === ultima.current) setEstado(e);
      },
      () => {},
    );
  };

  useEffect(() => {
    vigente.current = true;
    const reloj = setInterval(preguntar, intervalo);
    return () => {
      vigente.current = false;
      clearInterval(reloj);
    };
  }, [almacenamiento, intervalo]);

  useEffect(preguntar, [almacenamiento, refrescar]);

  return <VistaInsignia estado={estado} onAbrir={onAbrir} />;
}
