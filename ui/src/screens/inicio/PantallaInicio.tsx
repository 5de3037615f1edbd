import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Ganancias, OfertaActualizacion, ResumenDia, ResumenTurno, Usuario } from '../../almacenamiento';
import logo from '../../assets/logo-mercavanti.png';
import { datosLocal, terminalCaja } from '../../instalacion';
import { etiquetaRol, tienePermiso, type Destino } from '../../navegacion/permisos';
import { destinoDeTecla, entradasVisibles, saludo, type EntradaMenu } from '../../reglas/inicio';
import { fechaLocal, formatearMonto, reglasRegionales } from '../../reglas/regionales';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { tutoriales } from '../../uso/tutoriales';
import { GuiaTutorial } from '../comun/GuiaTutorial';
import { Icono } from '../comun/Icono';
import { Tecla } from '../comun/Tecla';
import { PanelPrimerosPasos } from './PanelPrimerosPasos';

interface Props {
  almacenamiento: Almacenamiento;
  usuario: Usuario;
  disponibles: readonly Destino[];
  onAbrir: (destino: Destino) => void;
  onCerrarSesion: () => void;
}

const tutorial = tutoriales.inicio;
const monto = (m: number) => formatearMonto(m, reglasRegionales);

// Where everyone lands after signing in: a glance at the day and one tile, with its own
// key, per screen the role may use.
export function PantallaInicio({ almacenamiento, usuario, disponibles, onAbrir, onCerrarSesion }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const visibles = entradasVisibles(usuario.rol, disponibles);
  const veReporte = tienePermiso(usuario.rol, 'reporte_dia');
  const [ahora] = useState(() => new Date());
  const [guia, setGuia] = useState(false);
  const [turno, setTurno] = useState<ResumenTurno | null>(null);
  const [dia, setDia] = useState<ResumenDia | null>(null);
  const [ganancia, setGanancia] = useState<Ganancias | null>(null);
  const [oferta, setOferta] = useState<OfertaActualizacion | null>(null);
  const [instalando, setInstalando] = useState(false);
  const [falloInstalar, setFalloInstalar] = useState(false);
  const vigente = useRef(true);

  useEffect(() => {
    // Each request fails silently; answers that come after the screen closed are dropped.
    const si =
      <T,>(fijar: (v: T) => void) =>
      (v: T) => {
        if (vigente.current) fijar(v);
      };
    const nada = () => {};
    almacenamiento.resumenTurno(terminalCaja).then(si(setTurno), nada);
    if (veReporte) {
      const hoy = fechaLocal(ahora);
      almacenamiento.resumenDia(hoy).then(si(setDia), nada);
      almacenamiento.ganancias(hoy, hoy).then(si(setGanancia), nada);
    }
    almacenamiento.buscarActualizacion().then(
      si((o: OfertaActualizacion | null) => {
        if (!o) return;
        setOferta(o);
        registrar('inicio.actualizacion_ofrecida');
      }),
      nada,
    );
    return () => {
      vigente.current = false;
    };
  }, []);

  const abrirGuia = () => {
    setGuia(true);
    registrar('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
  };

  useAmbitoTeclado((t) => {
    if (guia || t.enCampo) return false;
    if (t.tecla === 'F1') {
      abrirGuia();
      return true;
    }
    if (t.alt && !t.ctrl && !t.meta && t.tecla.toLowerCase() === 's') {
      onCerrarSesion();
      return true;
    }
    if (t.tecla === 'Enter') {
      if (t.enControl || t.alt || t.ctrl || t.meta) return false;
      onAbrir('caja');
      return true;
    }
    const destino = destinoDeTecla(t, visibles);
    if (!destino) return false;
    onAbrir(destino);
    return true;
  });

  const actualizar = async () => {
    if (!oferta) return;
    setInstalando(true);
    setFalloInstalar(false);
    registrar('inicio.actualizacion_iniciada');
    try {
      await oferta.instalar();
    } catch {
      if (!vigente.current) return;
      setInstalando(false);
      setFalloInstalar(true);
    }
  };

  const cabecera = visibles.filter((e) => e.enCabecera);
  const mosaicos = visibles.filter((e) => !e.enCabecera);
  const estrella = dia?.productos[0];

  return (
    <main class="inicio">
      <header class="inicio__cabecera">
        {/* Its size given, so its box is there before the picture has loaded. */}
        <img class="inicio__logo" src={logo} alt="Mercavanti" width={800} height={533} />
        <div class="inicio__saludo">
          <h1>{saludo(ahora, usuario.nombre)}</h1>
          <p class="inicio__lugar">{[datosLocal.nombre, terminalCaja, etiquetaRol[usuario.rol]].join(' · ')}</p>
        </div>
        <div class="inicio__administracion" role="region" aria-label="Administración" data-tutorial="inicio-administracion">
          {cabecera.map((e) => (
            <button key={e.destino} type="button" class="boton--contorno" title={e.detalle} onClick={() => onAbrir(e.destino)}>
              <Tecla>{e.tecla}</Tecla> <Icono destino={e.destino} /> {e.titulo}
            </button>
          ))}
          <button type="button" class="boton--contorno" onClick={abrirGuia}>
            <Tecla>F1</Tecla> Ayuda
          </button>
          <button type="button" class="boton--contorno" onClick={onCerrarSesion}>
            <Tecla>Alt+S</Tecla> Cambiar usuario
          </button>
        </div>
      </header>

      {/* What answers late never moves a tile: the summary's cards keep their room from the
          first drawing, and the first steps and the update offer come under the tiles. */}
      <section class="resumen inicio__resumen" aria-label="Resumen del día" data-tutorial="inicio-resumen">
        <Tarjeta titulo="Turno" valor={turno ? `N° ${turno.numero} abierto` : 'Sin ventas aún'}>
          {turno && `${turno.ventas} ventas en este turno`}
        </Tarjeta>
        {veReporte && (
          <>
            <Tarjeta titulo="Vendido hoy" valor={dia && monto(dia.total)}>
              {dia && `${dia.ventas} ventas`}
            </Tarjeta>
            <Tarjeta titulo="Ganancia de hoy" valor={dia && ganancia && monto(ganancia.utilidad)}>
              venta neta menos costo (8 para el detalle)
            </Tarjeta>
            <Tarjeta titulo="Producto estrella" valor={dia && (estrella?.nombre ?? '—')}>
              {estrella && `${estrella.cantidad} unidades`}
            </Tarjeta>
          </>
        )}
      </section>

      <section class="mosaicos" aria-label="Accesos" data-tutorial="inicio-accesos">
        {mosaicos.map((e) => (
          <Mosaico key={e.destino} entrada={e} principal={e.destino === 'caja'} onAbrir={onAbrir} />
        ))}
      </section>

      {usuario.rol === 'administrador' && (
        <PanelPrimerosPasos almacenamiento={almacenamiento} onAbrir={onAbrir} registrar={registrar} />
      )}

      {oferta && (
        <div class="aviso aviso--info inicio__actualizacion" role="status">
          {instalando ? (
            <span>Actualizando a la versión {oferta.version}… la caja se reiniciará sola.</span>
          ) : (
            <>
              <span>
                Hay una versión nueva de Mercavanti POS ({oferta.version}).
                {falloInstalar && ' No se pudo instalar: revisa la conexión y vuelve a intentarlo.'}
              </span>
              <button type="button" class="boton boton--chico" onClick={actualizar}>
                Actualizar ahora
              </button>
            </>
          )}
        </div>
      )}

      {guia && <GuiaTutorial tutorial={tutorial} onEvento={registrar} onCerrar={() => setGuia(false)} />}
    </main>
  );
}

// A summary card of one size whatever it holds. With no value yet (its answer has not come,
// or never will) it keeps its room unseen.
function Tarjeta({ titulo, valor, children }: { titulo: string; valor: string | null; children?: string | false | null }) {
  const espera = valor === null;
  return (
    <div class="resumen__tarjeta" style={espera ? { visibility: 'hidden' } : undefined} aria-hidden={espera || undefined}>
      <p class="resumen__titulo">{titulo}</p>
      <p class="resumen__valor" title={valor ?? undefined}>
        {valor}
      </p>
      <p class="resumen__linea">{espera ? null : children || null}</p>
    </div>
  );
}

function Mosaico({ entrada, principal, onAbrir }: { entrada: EntradaMenu; principal: boolean; onAbrir: (d: Destino) => void }) {
  return (
    <button type="button" class={`mosaico${principal ? ' mosaico--principal' : ''}`} onClick={() => onAbrir(entrada.destino)}>
      <span class="mosaico__icono">
        <Icono destino={entrada.destino} />
      </span>
      <span class="mosaico__textos">
        <span class="mosaico__titulo">{entrada.titulo}</span>
        <span class="mosaico__detalle">{entrada.detalle}</span>
      </span>
      <Tecla>{entrada.tecla.toUpperCase()}</Tecla>
    </button>
  );
}
