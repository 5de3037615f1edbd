import { useEffect } from 'preact/hooks';

import { intervaloSincronizacionMs } from '../../reglas/caja';
import type { NucleoCaja } from './nucleo';

// The synchronisation status shown in the header: asked at once, then at each interval and
// after every record the screen writes (through the function returned).
export function useSincronizacion({ almacenamiento, vivo, despachar }: NucleoCaja) {
  const pedirEstado = () => {
    almacenamiento.estadoSincronizacion().then(
      (e) => {
        if (vivo.current) despachar({ tipo: 'sincronizacion', estado: e });
      },
      () => {},
    );
  };

  useEffect(() => {
    pedirEstado();
    const reloj = setInterval(pedirEstado, intervaloSincronizacionMs);
    return () => clearInterval(reloj);
  }, []);

  return pedirEstado;
}
