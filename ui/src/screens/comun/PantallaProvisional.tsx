import { useMemo } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import type { Destino } from '../../navegacion/permisos';
import { menuInicio } from '../../reglas/inicio';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { Icono } from './Icono';
import { MarcoPantalla } from './MarcoPantalla';
import { Tecla } from './Tecla';

// A way out of the screen with its key, as the sale screen has them.
export interface Atajo {
  tecla: string; // as the badge shows it
  etiqueta: string;
  coincide: (t: TeclaPulsada) => boolean;
  ir: () => void;
}

interface Props {
  almacenamiento: Almacenamiento;
  destino: Destino;
  onVolver: () => void;
  atajos?: readonly Atajo[];
}

// The guide of each destination, where its key differs from the screen's name.
const kGuia: Partial<Record<Destino, string>> = { reporte: 'reporte_dia' };

// A destination whose screen is still to come: its title and the way back, so that the
// navigation, its permissions and its keys already work.
export function PantallaProvisional({ almacenamiento, destino, onVolver, atajos = [] }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const entrada = menuInicio.find((e) => e.destino === destino)!;
  const onTecla = (t: TeclaPulsada) => {
    const atajo = atajos.find((a) => a.coincide(t));
    atajo?.ir();
    return atajo !== undefined;
  };
  return (
    <MarcoPantalla
      titulo={entrada.titulo}
      descripcion={entrada.detalle}
      guia={kGuia[destino] ?? destino}
      registrar={registrar}
      onVolver={onVolver}
      onTecla={onTecla}
    >
      <section class="provisional">
        <p class="provisional__icono">
          <Icono destino={destino} />
        </p>
        <p class="provisional__texto">Esta pantalla llega en una próxima versión de Mercavanti POS.</p>
        <p class="pista">
          Presiona <kbd class="tecla">Esc</kbd> para volver.
        </p>
        {atajos.length > 0 && (
          <div class="provisional__atajos">
            {atajos.map((a) => (
              <button key={a.tecla} type="button" class="boton--contorno" onClick={a.ir}>
                <Tecla>{a.tecla}</Tecla> {a.etiqueta}
              </button>
            ))}
          </div>
        )}
      </section>
    </MarcoPantalla>
  );
}
