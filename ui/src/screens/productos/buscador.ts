import { useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Producto } from '../../almacenamiento';
import { useVigente } from '../comun/vigente';

// A product search on every keystroke from 2 characters. Only the answer to the latest
// text is shown: a slow earlier answer never replaces a newer list.
export function useBuscador(almacenamiento: Almacenamiento, limite: number) {
  const [texto, setTexto] = useState('');
  // The results with the text they answer.
  const [respuesta, setRespuesta] = useState<{ buscado: string; resultados: Producto[] }>({ buscado: '', resultados: [] });
  const turno = useRef(0);
  const vigente = useVigente();

  const buscar = (t: string) => {
    setTexto(t);
    const n = ++turno.current;
    if (t.trim().length < 2) {
      setRespuesta({ buscado: t, resultados: [] });
      return;
    }
    const si = (resultados: Producto[]) => {
      if (vigente.current && n === turno.current) setRespuesta({ buscado: t, resultados });
    };
    almacenamiento.buscarProductos(t, limite).then(si, () => si([]));
  };

  const limpiar = () => {
    turno.current++;
    setTexto('');
    setRespuesta({ buscado: '', resultados: [] });
  };

  return { texto, ...respuesta, buscar, limpiar };
}

// The input handler of a field that keeps only what `limpiar` leaves: the field shows
// exactly what the state keeps.
export function alEscribir(limpiar: (texto: string) => string, fijar: (texto: string) => void) {
  return (e: Event) => {
    const campo = e.currentTarget as HTMLInputElement;
    const limpio = limpiar(campo.value);
    if (campo.value !== limpio) campo.value = limpio;
    fijar(limpio);
  };
}

export const soloDigitos = (t: string) => t.replace(/[^0-9]/g, '');
export const digitosYComa = (t: string) => t.replace(/[^0-9.,]/g, '');
