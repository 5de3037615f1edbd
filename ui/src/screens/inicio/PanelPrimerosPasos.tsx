import { useEffect, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, ProgresoPrimerosPasos } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import type { Destino } from '../../navegacion/permisos';
import { misionesPrimerosPasos, productosEjemplo } from '../../reglas/inicio';
import { nuevoId } from '../../reglas/regionales';
import type { Registrar } from '../../uso/eventos';
import { AvisoExito } from '../comun/avisos';

interface Props {
  almacenamiento: Almacenamiento;
  onAbrir: (destino: Destino) => void;
  registrar: Registrar;
}

// The first missions of a new till, for its administrator, until they are done or hidden.
export function PanelPrimerosPasos({ almacenamiento, onAbrir, registrar }: Props) {
  const [progreso, setProgreso] = useState<ProgresoPrimerosPasos | null>(null);
  const [cargando, setCargando] = useState(false);
  const [exito, setExito] = useState<string | null>(null);
  const vigente = useRef(true);

  const pedirProgreso = () =>
    almacenamiento.progresoPrimerosPasos().then(
      (p) => vigente.current && setProgreso(p),
      () => vigente.current && setProgreso(null),
    );

  useEffect(() => {
    pedirProgreso();
    return () => {
      vigente.current = false;
    };
  }, []);

  if (!progreso || progreso.oculto) return null;
  const misiones = misionesPrimerosPasos(progreso);
  const hechas = misiones.filter((m) => m.hecha).length;
  if (hechas === misiones.length) return null;

  const cargarEjemplos = async () => {
    setCargando(true);
    let creados = 0;
    for (const producto of productosEjemplo(nuevoId)) {
      try {
        await almacenamiento.crearProducto(terminalCaja, producto);
        creados += 1;
      } catch {
        // A code already in use, for one: counted out, not shown.
      }
    }
    if (!vigente.current) return;
    registrar('primeros_pasos.ejemplos_cargados');
    setCargando(false);
    setExito(
      creados > 0
        ? `Listo: ${creados} productos de ejemplo (dicen «ejemplo» en el nombre). Ahora prueba vender.`
        : 'Los productos de ejemplo ya estaban cargados.',
    );
    pedirProgreso();
  };

  const ocultar = () => {
    registrar('primeros_pasos.ocultado');
    almacenamiento.ocultarPrimerosPasos(true).then(pedirProgreso, () => {});
  };

  return (
    <section class="primeros-pasos" aria-labelledby="primeros-pasos-titulo">
      <header class="primeros-pasos__cabecera">
        <h2 id="primeros-pasos-titulo">Primeros pasos</h2>
        <span class="primeros-pasos__cuenta">{hechas} de 4 listas</span>
        <progress class="primeros-pasos__barra" max={4} value={hechas} aria-label="Avance de los primeros pasos" />
        <button type="button" class="boton--contorno boton--chico" onClick={ocultar}>
          Ocultar
        </button>
      </header>
      <AvisoExito texto={exito} />
      <ol class="misiones">
        {misiones.map((m) => (
          <li key={m.id} class={`mision${m.hecha ? ' mision--hecha' : ''}`}>
            <p class="mision__titulo">
              {m.hecha && <span aria-hidden="true">✓ </span>}
              {m.titulo}
            </p>
            {!m.hecha && (
              <>
                <p class="mision__detalle">{m.detalle}</p>
                <div class="mision__botones">
                  {m.id === 'producto' && (
                    <button type="button" class="boton--secundario boton--chico" disabled={cargando} onClick={cargarEjemplos}>
                      {cargando ? 'Cargando…' : 'Cargar productos de ejemplo'}
                    </button>
                  )}
                  <button
                    type="button"
                    class="boton--contorno boton--chico"
                    aria-label={`Ir: ${m.titulo}`}
                    onClick={() => {
                      registrar('primeros_pasos.mision_abierta', { mision: m.id });
                      onAbrir(m.destino);
                    }}
                  >
                    Ir
                  </button>
                </div>
              </>
            )}
          </li>
        ))}
      </ol>
    </section>
  );
}
