import type { Ref } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

import { limpiarPin } from '../../reglas/usuarios';

interface Props {
  valor: string;
  onCambiar: (pin: string) => void;
  onConfirmar: () => void;
  etiqueta: string;
  refEntrada?: Ref<HTMLInputElement>;
  autoFocus?: boolean;
  dataTutorial?: string;
}

// The input handler of every PIN field: the field shows exactly what the state keeps, even
// when a typed letter or a seventh digit was dropped.
export function alEscribirPin(fijar: (pin: string) => void) {
  return (e: Event) => {
    const campo = e.currentTarget as HTMLInputElement;
    const limpio = limpiarPin(campo.value);
    if (campo.value !== limpio) campo.value = limpio;
    fijar(limpio);
  };
}

const kDigitos = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

// The PIN field with its twelve buttons for touch. Every change keeps the digits only, at
// most six; Enter and OK confirm; after every button the field takes the focus again.
export function TecladoPin({ valor, onCambiar, onConfirmar, etiqueta, refEntrada, autoFocus, dataTutorial }: Props) {
  const propia = useRef<HTMLInputElement>(null);
  const entrada = (refEntrada as { current: HTMLInputElement | null } | undefined) ?? propia;
  const enfocar = () => entrada.current?.focus();
  // Drawn into a live page, a field is not focused by its autofocus attribute alone.
  useEffect(() => {
    if (autoFocus) enfocar();
  }, []);
  const pulsar = (accion: () => void) => () => {
    accion();
    enfocar();
  };

  return (
    <div class="teclado-pin" data-tutorial={dataTutorial}>
      <input
        ref={entrada}
        class="teclado-pin__campo"
        type="password"
        inputMode="numeric"
        autoComplete="off"
        aria-label={etiqueta}
        value={valor}
        onInput={alEscribirPin(onCambiar)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          // Confirming is all the key does: the screen that a sign-in opens must not get it too.
          e.preventDefault();
          e.stopPropagation();
          onConfirmar();
        }}
      />
      <div class="teclado-pin__botones">
        {kDigitos.map((d) => (
          <button key={d} type="button" class="teclado-pin__tecla" onClick={pulsar(() => onCambiar(limpiarPin(valor + d)))}>
            {d}
          </button>
        ))}
        <button type="button" class="teclado-pin__tecla" aria-label="Borrar" onClick={pulsar(() => onCambiar(valor.slice(0, -1)))}>
          ⌫
        </button>
        <button type="button" class="teclado-pin__tecla" onClick={pulsar(() => onCambiar(limpiarPin(valor + '0')))}>
          0
        </button>
        <button
          type="button"
          class="teclado-pin__tecla teclado-pin__tecla--ok"
          aria-label="Aceptar"
          onClick={pulsar(onConfirmar)}
        >
          OK
        </button>
      </div>
    </div>
  );
}
