import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import type { Accion } from '../../navegacion/permisos';
import { armarDevolucion, cantidadDevolvible } from '../../reglas/calculo';
import { filtrarCantidad, kilosSinUnidad } from '../../reglas/caja';
import { formatearCantidad, formatearMonto, leerCantidad, montoLinea, type ReglasRegionales } from '../../reglas/regionales';
import type { Devolucion, LineaDevolvible, VentaDevolvible, VentaReciente } from '../../registros';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import type { Registrar } from '../../uso/eventos';
import { tutoriales } from '../../uso/tutoriales';
import { textoDeFallo } from '../comun/avisos';
import { GuiaTutorial } from '../comun/GuiaTutorial';
import { usePasoConfirmado, type Pulsacion } from '../comun/pulsacion';
import { RotuloFijo } from '../comun/RotuloFijo';
import { Tecla } from '../comun/Tecla';

interface Props {
  almacenamiento: Almacenamiento;
  autorizar?: (accion: Accion) => Promise<boolean>;
  onEvento: Registrar;
  onDevuelto: (devolucion: Devolucion, folio: string, venta: VentaDevolvible) => void;
  onCerrar: () => void;
  reglas: ReglasRegionales;
  reloj?: () => Date;
}

const tutorial = tutoriales.ventas;
const kRotulosDevolver = ['Registrar devolución', 'Confirmar devolución'];

function dosCifras(n: number): string {
  return String(n).padStart(2, '0');
}

function hora(instante: string): string {
  const d = new Date(instante);
  return `${dosCifras(d.getHours())}:${dosCifras(d.getMinutes())}`;
}

function cantidadTecleada(linea: LineaDevolvible, texto: string | undefined): number {
  if (texto === undefined || texto === '') return 0;
  if (linea.unidad === 'kg') return leerCantidad(texto, 'kg') ?? 0;
  return Number(texto);
}

// The latest documents of the till; a chosen sale becomes a return of what the cashier
// types for each of its lines.
export function DialogoUltimasVentas({ almacenamiento, autorizar, onEvento, onDevuelto, onCerrar, reglas, reloj = () => new Date() }: Props) {
  const [documentos, setDocumentos] = useState<VentaReciente[]>([]);
  const [venta, setVenta] = useState<VentaDevolvible | null>(null);
  const [cantidades, setCantidades] = useState<Record<string, string>>({});
  const [confirmando, setConfirmando] = useState(false);
  const [aviso, setAviso] = useState<string | null>(null);
  const [guia, setGuia] = useState(false);
  const [enviando, setEnviando] = useState(false);
  const paso = usePasoConfirmado();
  const vivo = useRef(true);
  const lista = useRef<HTMLUListElement>(null);
  const tabla = useRef<HTMLTableElement>(null);
  const dinero = (m: number) => formatearMonto(m, reglas);

  useEffect(() => {
    onEvento('ventas.abierto');
    almacenamiento.ventasRecientes(15).then(
      (d) => {
        if (vivo.current) setDocumentos(d);
      },
      (e) => {
        if (vivo.current) setAviso(textoDeFallo(e));
      },
    );
    return () => {
      vivo.current = false;
    };
  }, []);

  // The first document, or the first line's field, has the focus.
  useLayoutEffect(() => {
    if (venta) tabla.current?.querySelector<HTMLInputElement>('input:not([disabled])')?.focus();
    else lista.current?.querySelector<HTMLButtonElement>('button:not([disabled])')?.focus();
  }, [venta, documentos]);

  const pedidas: Record<string, number> = {};
  if (venta) for (const l of venta.lineas) if (Object.hasOwn(cantidades, l.id)) pedidas[l.id] = cantidadTecleada(l, cantidades[l.id]);
  const algo = Object.values(pedidas).some((q) => q > 0);
  const armar = (instante: Date): Devolucion =>
    armarDevolucion({ origen: venta!, cantidades: pedidas, terminal: terminalCaja, reglas, instante });
  let registro: Devolucion | null = null;
  let falloRegistro: string | null = null;
  if (venta && algo) {
    try {
      registro = armar(reloj());
    } catch (e) {
      falloRegistro = textoDeFallo(e);
    }
  }
  const completaDevuelta = venta !== null && venta.lineas.every((l) => cantidadDevolvible(l) === 0);

  const elegir = async (d: VentaReciente) => {
    setAviso(null);
    setConfirmando(false);
    setCantidades({});
    try {
      const v = await almacenamiento.obtenerVenta(d.id);
      if (vivo.current && v) setVenta(v);
    } catch {
      // The list stays.
    }
  };

  const teclear = (linea: LineaDevolvible, texto: string) => {
    setCantidades((c) => ({ ...c, [linea.id]: filtrarCantidad(texto, linea.unidad === 'kg') }));
    setConfirmando(false);
  };

  const devolverTodo = () => {
    if (!venta) return;
    const todas: Record<string, string> = {};
    for (const l of venta.lineas) {
      const q = cantidadDevolvible(l);
      todas[l.id] = l.unidad === 'kg' ? kilosSinUnidad(q) : String(q);
    }
    setCantidades(todas);
    setConfirmando(false);
  };

  const registrar = async (pulsacion: Pulsacion) => {
    if (!venta || !registro || enviando) return;
    if (!confirmando) {
      setConfirmando(true);
      paso.armar();
      return;
    }
    if (!paso.esDecision(pulsacion)) return;
    if (autorizar && !(await autorizar('devolucion'))) {
      if (vivo.current) setConfirmando(false);
      return;
    }
    const devolucion = armar(reloj());
    setEnviando(true);
    try {
      const folio = await almacenamiento.registrarDevolucion(devolucion);
      const completa = venta.lineas.every((l) => (pedidas[l.id] ?? 0) === cantidadDevolvible(l));
      onEvento('ventas.devolucion_registrada', { completa: completa ? 'si' : 'no' });
      onDevuelto(devolucion, folio, venta);
    } catch (e) {
      if (!vivo.current) return;
      setAviso(textoDeFallo(e));
      setConfirmando(false);
    } finally {
      if (vivo.current) setEnviando(false);
    }
  };

  useAmbitoTeclado((t) => {
    if (t.tecla === 'Escape') {
      if (confirmando) setConfirmando(false);
      else if (venta) {
        setVenta(null);
        setCantidades({});
        setAviso(null);
      } else onCerrar();
      return true;
    }
    if (t.tecla === 'F1') {
      onEvento('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
      setGuia(true);
      return true;
    }
    return false;
  }, true);

  return (
    <div class="fondo-dialogo">
      <div class="dialogo dialogo--ventas" role="dialog" aria-modal="true" aria-label="Últimas ventas">
        <h2>{venta ? `Venta ${venta.folio}` : 'Últimas ventas'}</h2>
        {!venta && aviso && (
          <p class="aviso aviso--error" role="alert">
            {aviso}
          </p>
        )}
        {!venta && (
          <ul class="ventas__lista" ref={lista} data-tutorial="ventas-lista">
            {documentos.length === 0 && <li class="pista">Aún no hay ventas.</li>}
            {documentos.map((d) => (
              <li key={d.id}>
                <button type="button" class="ventas__documento" disabled={d.tipo !== 'venta'} onClick={() => elegir(d)}>
                  <span class="ventas__folio">{d.folio}</span>
                  <span>{hora(d.creadaEn)}</span>
                  <span>{d.tipo === 'venta' ? 'Venta' : 'Devolución'}</span>
                  <span class="ventas__monto">{dinero(d.totalCobrado)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {venta && (
          <>
            <div class="ventas__tabla">
              <table class="tabla" ref={tabla} data-tutorial="ventas-detalle">
                <thead>
                  <tr>
                    <th>Producto</th>
                    <th>Vendido</th>
                    <th>Devolver</th>
                    <th>Subtotal</th>
                  </tr>
                </thead>
                <tbody>
                  {venta.lineas.map((l) => (
                    <tr key={l.id}>
                      <td>
                        {l.nombre}
                        {l.devuelta > 0 && <small class="pista"> · ya devuelto {formatearCantidad(l.devuelta, l.unidad)}</small>}
                      </td>
                      <td>{formatearCantidad(l.cantidad, l.unidad)}</td>
                      <td>
                        <input
                          class="ventas__campo"
                          inputMode={l.unidad === 'kg' ? 'decimal' : 'numeric'}
                          placeholder="0"
                          aria-label={`Devolver de ${l.nombre}`}
                          disabled={cantidadDevolvible(l) === 0}
                          value={cantidades[l.id] ?? ''}
                          onInput={(e) => {
                            const limpio = filtrarCantidad(e.currentTarget.value, l.unidad === 'kg');
                            e.currentTarget.value = limpio;
                            teclear(l, limpio);
                          }}
                        />
                      </td>
                      <td>{dinero(montoLinea(l.precioUnitario, cantidadTecleada(l, cantidades[l.id]), l.unidad))}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            {completaDevuelta ? (
              <p class="aviso aviso--info">Esta venta ya fue devuelta completa.</p>
            ) : (
              // Its line is kept from the start: the first quantity typed moves nothing.
              <p class="ventas__reembolso">{registro && `Reembolso: ${dinero(registro.pago.totalCobrado)}`}</p>
            )}
            {/* The dialog is centred: a message that came without its room kept would move the
                register button, pressed twice, out from under the second press. */}
            <div class="ranura-aviso">
              {aviso && (
                <p class="aviso aviso--error" role="alert">
                  {aviso}
                </p>
              )}
              {falloRegistro && <p class="aviso aviso--error">{falloRegistro}</p>}
              {confirmando && (
                <p class="aviso aviso--info">
                  La devolución no se puede deshacer. Presiona otra vez para confirmar (Esc cancela).
                </p>
              )}
            </div>
          </>
        )}
        <div class="dialogo__botones">
          <button
            type="button"
            class="boton--contorno"
            onClick={() => {
              onEvento('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
              setGuia(true);
            }}
          >
            <Tecla>F1</Tecla> Ayuda
          </button>
          {venta ? (
            <button
              type="button"
              class="boton--contorno"
              onClick={() => {
                setVenta(null);
                setCantidades({});
              }}
            >
              Volver a la lista (Esc)
            </button>
          ) : (
            <button type="button" class="boton--contorno" onClick={onCerrar}>
              Cerrar (Esc)
            </button>
          )}
          {venta && (
            <>
              <button type="button" class="boton--secundario" disabled={completaDevuelta} onClick={devolverTodo}>
                Devolver todo
              </button>
              <button
                type="button"
                class="boton"
                data-tutorial="ventas-devolver"
                disabled={!registro || enviando}
                onClick={registrar}
              >
                <RotuloFijo texto={confirmando ? 'Confirmar devolución' : 'Registrar devolución'} todos={kRotulosDevolver} />
              </button>
            </>
          )}
        </div>
      </div>
      {guia && <GuiaTutorial tutorial={tutorial} onEvento={onEvento} onCerrar={() => setGuia(false)} />}
    </div>
  );
}
