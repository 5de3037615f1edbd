import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, DatosPromocion, Promocion } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { falloFecha, fechaDia } from '../../reglas/fechas';
import {
  borradorDe,
  datosDeBorrador,
  nuevoBorrador,
  resumenGrupos,
  validarPromocion,
  type BorradorPromocion,
} from '../../reglas/promociones';
import { formatearMonto, reglasRegionales } from '../../reglas/regionales';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { RotuloFijo } from '../comun/RotuloFijo';
import { useVigente } from '../comun/vigente';
import { EditorPromocion } from './EditorPromocion';

import '../productos/productos.css';
import './promociones.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
}

type Aviso = { tipo: 'error' | 'exito'; texto: string } | null;

const kRotulosPausa = ['Pausar', 'Activar'];

function fechas(p: Promocion) {
  if (!p.desde && !p.hasta) return null;
  // A date the core keeps in another form is shown as it comes; none is broken at its dashes.
  const dia = (f: string) => <span class="fecha">{fechaDia(f) || f}</span>;
  return (
    <>
      {' · '}
      {p.desde && <>desde {dia(p.desde)}</>} {p.hasta && <>hasta {dia(p.hasta)}</>}
    </>
  );
}

// The shop's combination offers: listed, paused and resumed, created and changed in the
// editor. The till applies them by itself; nothing is ever deleted.
export function PantallaPromociones({ almacenamiento, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [lista, setLista] = useState<Promocion[]>([]);
  const [borrador, setBorrador] = useState<BorradorPromocion | null>(null);
  const [aviso, setAviso] = useState<Aviso>(null);
  const vigente = useVigente();
  const avisoRef = useRef<HTMLDivElement>(null);

  // The editor's notice is at its foot, always in view; the card's is brought into view.
  useEffect(() => {
    if (!borrador) avisoRef.current?.scrollIntoView({ block: 'nearest' });
  }, [aviso]);

  // Whether the list came.
  const cargar = () =>
    almacenamiento.listarPromociones().then(
      (l) => {
        if (vigente.current) setLista(l);
        return true;
      },
      (e) => {
        if (!vigente.current) return false;
        setLista([]);
        setAviso({ tipo: 'error', texto: textoDeFallo(e) });
        return false;
      },
    );

  useEffect(() => {
    registrar('promociones.abierta');
    cargar();
  }, []);

  // The editor's dates, then the page's rule, then the core; a refusal keeps the editor as it
  // was. The dates are checked as typed, so a day the calendar lacks is never sent.
  const guardar = async (datos: DatosPromocion, exito: string, falloDeFechas: string | null = null) => {
    const fallo = falloDeFechas ?? validarPromocion(datos);
    if (fallo) {
      setAviso({ tipo: 'error', texto: fallo });
      return;
    }
    try {
      await almacenamiento.guardarPromocion(terminalCaja, datos);
    } catch (e) {
      if (vigente.current) setAviso({ tipo: 'error', texto: textoDeFallo(e) });
      return;
    }
    if (!vigente.current) return;
    registrar('promociones.guardada');
    setBorrador(null);
    // The notice comes with the list it speaks of: a "Pausar" still shown under "quedó pausada"
    // would pause the promotion again.
    if ((await cargar()) && vigente.current) setAviso({ tipo: 'exito', texto: exito });
  };

  const pausarOActivar = (p: Promocion) => {
    const datos = { ...datosDeBorrador(borradorDe(p)), activa: !p.activa };
    guardar(datos, p.activa ? `${p.nombre} quedó pausada.` : `${p.nombre} vuelve a aplicarse en la caja.`);
  };

  const abrir = (b: BorradorPromocion) => {
    setAviso(null);
    setBorrador(b);
  };

  const onTecla = (t: TeclaPulsada) => {
    if (t.tecla !== 'Escape' || !borrador) return false;
    setBorrador(null);
    return true;
  };

  // One notice line: beside the editor's buttons while it is open, otherwise at the top of the
  // right-hand card, where it moves none of the list's buttons (a promotion paused, say, is
  // often resumed at once).
  const lineaAviso = (
    <div ref={avisoRef}>
      {aviso?.tipo === 'error' && <AvisoError texto={aviso.texto} />}
      {aviso?.tipo === 'exito' && <AvisoExito texto={aviso.texto} />}
    </div>
  );

  return (
    <MarcoPantalla
      titulo="Promociones"
      descripcion="Combos que la caja aplica sola"
      guia="promociones"
      registrar={registrar}
      onVolver={onVolver}
      onTecla={onTecla}
    >
      <div class="catalogo">
        <div class="catalogo__columna">
          <section class="tarjeta-panel promociones__lista" data-tutorial="promociones-lista" aria-label="Tus promociones">
            <div class="promociones__cabecera">
              <h2>Tus promociones</h2>
              <button type="button" class="boton" data-tutorial="promociones-nueva" onClick={() => abrir(nuevoBorrador())}>
                Nueva promoción
              </button>
            </div>
            {lista.length === 0 ? (
              <p class="pista">
                Aún no hay promociones. Por ejemplo: «1 jugo + 1 galleta por $1.000» o «3 chocolates por $1.000».
              </p>
            ) : (
              <ul class="promociones">
                {lista.map((p) => (
                  <li key={p.id} class={`promocion${p.activa ? '' : ' promocion--pausada'}`}>
                    <div class="promocion__textos">
                      <p class="promocion__nombre">
                        {p.nombre} · {formatearMonto(p.precio, reglasRegionales)}
                        {!p.activa && <small class="promocion__pausada"> pausada</small>}
                      </p>
                      <p class="promocion__detalle">
                        {resumenGrupos(p)}
                        {fechas(p)}
                      </p>
                    </div>
                    <div class="promocion__botones">
                      <button type="button" class="boton--secundario boton--chico" onClick={() => abrir(borradorDe(p))}>
                        Editar<span class="solo-lector"> {p.nombre}</span>
                      </button>
                      <button type="button" class="boton--contorno boton--chico" onClick={() => pausarOActivar(p)}>
                        <RotuloFijo texto={p.activa ? 'Pausar' : 'Activar'} todos={kRotulosPausa} />
                        <span class="solo-lector"> {p.nombre}</span>
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
        <div class="catalogo__columna promociones__columna-editor">
          <section
            class={`tarjeta-panel catalogo__panel${borrador ? ' promociones__editor' : ''}`}
            data-tutorial="promociones-formulario"
            aria-label="Editor de promociones"
          >
            {borrador ? (
              <EditorPromocion
                almacenamiento={almacenamiento}
                borrador={borrador}
                onCambiar={setBorrador}
                onGuardar={(b) =>
                  guardar(datosDeBorrador(b), `${b.nombre.trim()} guardada.`, falloFecha(b.desde) ?? falloFecha(b.hasta))
                }
                onCancelar={() => setBorrador(null)}
                aviso={lineaAviso}
              />
            ) : (
              <>
                {aviso && lineaAviso}
                <p class="pista">
                  La cajera escanea como siempre: cuando la venta tiene la combinación, la caja cobra el precio de la promoción y
                  cada producto descuenta su propio stock.
                </p>
              </>
            )}
          </section>
        </div>
      </div>
    </MarcoPantalla>
  );
}
