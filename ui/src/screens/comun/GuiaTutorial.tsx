import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { useAmbitoTeclado } from '../../teclado/ambitos';
import type { Registrar } from '../../uso/eventos';
import type { Tutorial } from '../../uso/tutoriales';

interface Props {
  tutorial: Tutorial;
  onEvento: Registrar;
  onCerrar: () => void;
}

const px = (n: number) => `${n}px`;

interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}

// A guide played step by step over the live screen: the element each step talks about is
// framed and the rest dimmed; the page below cannot be clicked, and its keys are held back.
export function GuiaTutorial({ tutorial, onEvento, onCerrar }: Props) {
  const [indice, setIndice] = useState(0);
  const [rect, setRect] = useState<Rect | null>(null);
  const siguiente = useRef<HTMLButtonElement>(null);
  const paso = tutorial.pasos[indice];
  const datos = { tutorial: tutorial.id, version: tutorial.version };

  // The target is measured once per step, on the next display frame.
  useLayoutEffect(() => {
    if (!paso) return;
    setRect(null);
    const cuadro = requestAnimationFrame(() => {
      const el = document.querySelector(`[data-tutorial="${CSS.escape(paso.objetivo)}"]`);
      if (!el) return;
      const r = el.getBoundingClientRect();
      setRect({ top: r.top, left: r.left, width: r.width, height: r.height });
    });
    return () => cancelAnimationFrame(cuadro);
  }, [indice]);

  useEffect(() => siguiente.current?.focus(), [indice]);

  const salir = () => {
    onEvento('tutorial.omitido', { ...datos, paso: paso.id });
    onCerrar();
  };
  const avanzar = () => {
    onEvento('tutorial.paso_completado', { ...datos, paso: paso.id });
    if (indice + 1 < tutorial.pasos.length) {
      setIndice(indice + 1);
      return;
    }
    onEvento('tutorial.completado', datos);
    onCerrar();
  };

  useAmbitoTeclado((t) => {
    if (t.tecla !== 'Escape' || !paso) return false;
    salir();
    return true;
  }, true);

  if (!paso) return null;
  const ultimo = indice + 1 === tutorial.pasos.length;
  const alto = window.innerHeight;
  const ancho = window.innerWidth;
  const globo = rect
    ? { top: Math.min(rect.top + rect.height + 16, alto - 220), left: Math.max(16, Math.min(rect.left, ancho - 400)) }
    : { top: alto * 0.3, left: (ancho - 380) / 2 };

  return (
    <div class="guia" role="dialog" aria-modal="true" aria-label={tutorial.titulo}>
      {rect && (
        <div
          class="guia__marco"
          style={{
            top: px(rect.top - 6),
            left: px(rect.left - 6),
            width: px(rect.width + 12),
            height: px(rect.height + 12),
          }}
        />
      )}
      <div class="guia__globo" style={{ top: px(globo.top), left: px(globo.left) }}>
        <p class="guia__paso">
          Paso {indice + 1} de {tutorial.pasos.length}
        </p>
        <h2 class="guia__titulo">{paso.titulo}</h2>
        <p class="guia__texto">{paso.texto}</p>
        <div class="guia__botones">
          <button type="button" class="boton--contorno" onClick={salir}>
            Salir (Esc)
          </button>
          <button type="button" class="boton" ref={siguiente} onClick={avanzar}>
            {ultimo ? 'Terminar' : 'Siguiente'} (Enter)
          </button>
        </div>
      </div>
    </div>
  );
}
