import { useEffect, useState } from 'preact/hooks';

import { dentroDeRango, fechaDia, leerFechaDia, tecleoFecha } from '../../reglas/fechas';
import { sumarDias } from '../../reglas/reportes';

interface Props {
  // YYYY-MM-DD, or "" for none.
  valor: string;
  // A day typed in full and within the bounds, or "" when the field was emptied.
  onCambiar: (valor: string) => void;
  min?: string;
  max?: string;
  etiqueta?: string;
  id?: string;
  // Emptying the field changes nothing: it shows the day in force again at once.
  obligatorio?: boolean;
}

// A date field that reads and shows day-month-year whatever the machine's locale (a browser's
// own date field follows the system's). ↑ and ↓ move a day; a text that is not yet a day
// changes nothing, and leaving the field shows the day in force again.
export function CampoFecha({ valor, onCambiar, min, max, etiqueta, id, obligatorio = false }: Props) {
  const [texto, setTexto] = useState(() => fechaDia(valor));
  useEffect(() => {
    if (leerFechaDia(texto) !== valor) setTexto(fechaDia(valor));
  }, [valor]);

  const tomar = (nuevo: string, campo?: HTMLInputElement) => {
    if (nuevo === '' && obligatorio) {
      if (campo) campo.value = fechaDia(valor);
      return setTexto(fechaDia(valor));
    }
    setTexto(nuevo);
    if (nuevo === '') return onCambiar('');
    const iso = leerFechaDia(nuevo);
    if (iso && dentroDeRango(iso, min, max)) onCambiar(iso);
  };

  const iso = leerFechaDia(texto);
  const invalido = texto !== '' && !(iso && dentroDeRango(iso, min, max));
  return (
    <input
      id={id}
      class="campo-fecha"
      inputMode="numeric"
      autoComplete="off"
      placeholder="dd-mm-aaaa"
      maxLength={10}
      aria-label={etiqueta}
      aria-invalid={invalido || undefined}
      value={texto}
      onInput={(e) => {
        const limpio = tecleoFecha(e.currentTarget.value);
        e.currentTarget.value = limpio;
        tomar(limpio, e.currentTarget);
      }}
      onBlur={() => setTexto(fechaDia(valor))}
      onKeyDown={(e) => {
        if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
        if (!valor) return;
        e.preventDefault();
        const otro = sumarDias(valor, e.key === 'ArrowUp' ? 1 : -1);
        if (dentroDeRango(otro, min, max)) tomar(fechaDia(otro));
      }}
    />
  );
}
