import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';

import { useAmbitoTeclado, type Manejador } from '../../teclado/ambitos';
import type { Registrar } from '../../uso/eventos';
import { tutoriales } from '../../uso/tutoriales';
import { GuiaTutorial } from './GuiaTutorial';
import { Tecla } from './Tecla';

interface Props {
  titulo: string;
  descripcion: string;
  guia: string; // key of the screen's guide in `tutoriales`
  registrar: Registrar;
  onVolver: () => void;
  // The screen's own keys, offered first; Esc reaches `onVolver` only when they leave it.
  onTecla?: Manejador;
  // What some screens say instead of "¿Cómo se usa?" and "Volver", and their own header controls.
  etiquetaGuia?: string;
  etiquetaVolver?: string;
  cabecera?: ComponentChildren;
  children: ComponentChildren;
}

// The frame every back-office screen shares: its name in capitals, one line on what it is
// for, the guide on F1 and the way back on Esc. While the guide is open the screen's keys
// are held back.
export function MarcoPantalla({
  titulo,
  descripcion,
  guia,
  registrar,
  onVolver,
  onTecla,
  etiquetaGuia = '¿Cómo se usa?',
  etiquetaVolver = 'Volver',
  cabecera,
  children,
}: Props) {
  const [guiaAbierta, setGuiaAbierta] = useState(false);
  const tutorial = tutoriales[guia];

  const abrirGuia = () => {
    setGuiaAbierta(true);
    registrar('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
  };

  useAmbitoTeclado((t) => {
    if (guiaAbierta) return false;
    if (onTecla?.(t)) return true;
    if (t.tecla === 'F1') {
      abrirGuia();
      return true;
    }
    if (t.tecla === 'Escape') {
      onVolver();
      return true;
    }
    return false;
  });

  return (
    <main class="pantalla">
      <header class="pantalla__cabecera">
        <div>
          <h1 class="pantalla__titulo">{titulo.toLocaleUpperCase('es-CL')}</h1>
          <p class="pantalla__descripcion">{descripcion}</p>
        </div>
        {cabecera}
        <div class="pantalla__acciones">
          <button type="button" class="boton--contorno" onClick={abrirGuia}>
            <Tecla>F1</Tecla> {etiquetaGuia}
          </button>
          <button type="button" class="boton--contorno" onClick={onVolver}>
            <Tecla>Esc</Tecla> {etiquetaVolver}
          </button>
        </div>
      </header>
      <div class="pantalla__cuerpo">{children}</div>
      {guiaAbierta && <GuiaTutorial tutorial={tutorial} onEvento={registrar} onCerrar={() => setGuiaAbierta(false)} />}
    </main>
  );
}
