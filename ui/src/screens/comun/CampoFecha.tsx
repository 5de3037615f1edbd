import { useEffect, useState } from 'preact/hooks';

import { esDia, falloFecha, tecleoFecha, textoDeValor, valorDeTexto } from '../../reglas/fechas';
import { sumarDias } from '../../reglas/reportes';

interface Props {
  // YYYY-MM-DD, "" for none, or the text typed when it is not a day (`valorDeTexto`).
  valor: string;
  // Every change: the day typed (within the bounds or not), "" when emptied, or the text
  // as typed. The screen refuses to save what `falloFecha` refuses.
  onCambiar: (valor: string) => void;
  min?: string;
  max?: string;
  etiqueta?: string;
  id?: string;
  // A selector that always holds a day (a report's, not a form's): only a day within the
  // bounds is handed up; emptying the field shows the day in force again at once, and so
  // does leaving it with anything else.
  obligatorio?: boolean;
  // The id of the refusal on screen that names this field, while it shows: the field is then
  // marked wrong to the eye and to a screen reader, and described by it.
  rechazo?: string;
}

// A date field that reads and shows day-month-year whatever the machine's locale (a browser's
// own date field follows the system's). ↑ and ↓ move a day. What is typed is kept as typed,
// marked invalid while it is not a day within the bounds, and handed to the screen as it is:
// never replaced by the day that was in force.
export function CampoFecha({ valor, onCambiar, min, max, etiqueta, id, obligatorio = false, rechazo }: Props) {
  const [texto, setTexto] = useState(() => textoDeValor(valor));
  useEffect(() => {
    if (valorDeTexto(texto) !== valor) setTexto(textoDeValor(valor));
  }, [valor]);

  const tomar = (nuevo: string, campo?: HTMLInputElement) => {
    if (nuevo === '' && obligatorio) {
      if (campo) campo.value = textoDeValor(valor);
      return setTexto(textoDeValor(valor));
    }
    setTexto(nuevo);
    const dado = valorDeTexto(nuevo);
    if (!obligatorio || (dado !== '' && falloFecha(dado, { min, max }) === null)) onCambiar(dado);
  };

  const invalido = falloFecha(valorDeTexto(texto), { min, max }) !== null;
  return (
    <input
      id={id}
      class={rechazo ? 'campo-fecha campo__entrada--rechazada' : 'campo-fecha'}
      inputMode="numeric"
      autoComplete="off"
      placeholder="dd-mm-aaaa"
      maxLength={10}
      aria-label={etiqueta}
      aria-invalid={invalido || rechazo !== undefined || undefined}
      aria-describedby={rechazo}
      value={texto}
      onInput={(e) => {
        const limpio = tecleoFecha(e.currentTarget.value);
        e.currentTarget.value = limpio;
        tomar(limpio, e.currentTarget);
      }}
      // A day typed as 1/6/2030 or 2030-06-01 is shown as 01-06-2030 once left.
      onBlur={() => setTexto(textoDeValor(obligatorio ? valor : valorDeTexto(texto)))}
      onKeyDown={(e) => {
        if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
        if (!esDia(valor)) return;
        e.preventDefault();
        const otro = sumarDias(valor, e.key === 'ArrowUp' ? 1 : -1);
        if (falloFecha(otro, { min, max }) === null) tomar(textoDeValor(otro));
      }}
    />
  );
}
