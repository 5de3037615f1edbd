import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Compra, CompraReciente, Producto, Proveedor, TotalesCompra } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { lotePorDefecto, ubicacionPorDefecto } from '../../reglas/calculo';
import {
  avisoMargenBajo,
  daCreditoFiscal,
  etiquetaDe,
  margenBajo,
  margenSobreCosto,
  tiposDocumento,
  totalesCompra,
} from '../../reglas/compras';
import { esDia, falloFecha } from '../../reglas/fechas';
import {
  fechaLocal,
  formatearMonto,
  instanteUtc,
  leerCantidad,
  montoLinea,
  nuevoId,
  reglasRegionales,
} from '../../reglas/regionales';
import { leerMonto, limpiarCantidad, limpiarMonto } from '../../reglas/tecleo';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { BuscadorDeProducto } from '../comun/BuscadorDeProducto';
import { CampoFecha } from '../comun/CampoFecha';
import { useGuardarConAviso } from '../comun/guardar';
import { useGuardadoFirme, type Pulsacion } from '../comun/pulsacion';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { CeldaQuitar } from '../comun/Tabla';
import { Tecla } from '../comun/Tecla';
import { alTeclear } from '../comun/tecleo';
import { useVigente } from '../comun/vigente';
import './compras.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
}

interface LineaEnPantalla {
  id: string;
  producto: Producto;
  cantidad: string;
  costo: string;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);
const espanol = new Intl.Collator('es');

function cantidadDe(l: LineaEnPantalla): number {
  return leerCantidad(l.cantidad, l.producto.unidad) ?? 0;
}

// The goods that arrive from a supplier on one document: the lines with their costs, the
// totals as the document states them, the margins the new costs leave, and how it is paid.
export function PantallaCompras({ almacenamiento, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const hoy = useMemo(() => fechaLocal(new Date()), []);
  const [proveedores, setProveedores] = useState<Proveedor[]>([]);
  const [proveedorId, setProveedorId] = useState('');
  const [nuevoProveedor, setNuevoProveedor] = useState('');
  const [tipo, setTipo] = useState('factura');
  const [folio, setFolio] = useState('');
  const [fecha, setFecha] = useState(hoy);
  const [pago, setPago] = useState<'credito' | 'caja'>('credito');
  const [venceEn, setVenceEn] = useState('');
  const [lineas, setLineas] = useState<LineaEnPantalla[]>([]);
  const [recientes, setRecientes] = useState<CompraReciente[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const [registrando, setRegistrando] = useState(false);
  // The error shown, when it is one of the form's own refusals.
  const [rechazoMostrado, setRechazoMostrado] = useState<string | null>(null);
  const vigente = useVigente();
  const guardar = useGuardarConAviso(setRegistrando, setError);
  const firme = useGuardadoFirme();

  const cargar = () => {
    almacenamiento.listarProveedores().then(
      (l) => vigente.current && setProveedores(l),
      () => {},
    );
    almacenamiento.comprasRecientes(10).then(
      (l) => vigente.current && setRecientes(l),
      () => {},
    );
  };

  useEffect(() => {
    registrar('compras.abierta');
    cargar();
  }, []);

  const conCredito = daCreditoFiscal.has(tipo);
  // Totals and margins while the date is not yet a day are those of today; saving is refused.
  const diaDocumento = esDia(fecha) ? fecha : hoy;
  const falloDocumento =
    fecha === ''
      ? 'Indica la fecha del documento.'
      : falloFecha(fecha, {
          max: hoy,
          despuesDelMax: 'La fecha del documento no puede ser posterior a hoy.',
          invalida: 'Fecha del documento inválida',
        });
  // Only a purchase on credit has a due date.
  const falloVence =
    pago !== 'credito'
      ? null
      : venceEn === ''
        ? 'Indica cuándo vence el pago al proveedor.'
        : falloFecha(venceEn, {
            min: diaDocumento,
            antesDelMin: 'El pago no puede vencer antes de la fecha del documento.',
            invalida: 'Fecha de vencimiento inválida',
          });
  // The date field the error shown names, while it still fails so.
  const rechazoDe = (fallo: string | null) => (error !== null && error === fallo ? 'compras-error' : undefined);
  let totales: TotalesCompra | undefined;
  let faltaIva: string | null = null;
  try {
    totales = totalesCompra(
      lineas.map((l) => ({ cantidad: cantidadDe(l), costoUnitario: leerMonto(l.costo), unidad: l.producto.unidad })),
      tipo,
      reglasRegionales,
      diaDocumento,
    );
  } catch (e) {
    faltaIva = textoDeFallo(e);
  }
  const margenDe = (l: LineaEnPantalla) =>
    l.costo === '' ? undefined : margenSobreCosto(l.producto.precioUnitario, leerMonto(l.costo), reglasRegionales, diaDocumento);
  const bajos = lineas.filter((l) => margenBajo(margenDe(l)));
  const aviso = avisoMargenBajo(bajos.map((l) => l.producto.nombre));

  // No busy state of its own: a press while the first is still being answered creates nothing.
  const agregandoProveedor = useRef(false);
  const firmeProveedor = useGuardadoFirme();
  const agregarProveedor = async (pulsacion: Pulsacion) => {
    if (agregandoProveedor.current || firmeProveedor.esEco(pulsacion)) return;
    agregandoProveedor.current = true;
    try {
      const nuevo = await almacenamiento.crearProveedor(nuevoProveedor, null);
      if (!vigente.current) return;
      firmeProveedor.logrado();
      setProveedores((l) => [...l, nuevo].sort((a, b) => espanol.compare(a.nombre, b.nombre)));
      setProveedorId(nuevo.id);
      setNuevoProveedor('');
      setError(null);
    } catch (e) {
      if (vigente.current) setError(textoDeFallo(e));
    } finally {
      agregandoProveedor.current = false;
    }
  };

  const agregarLinea = (producto: Producto) => {
    setLineas((ls) => (ls.some((l) => l.producto.id === producto.id) ? ls : [...ls, { id: nuevoId(), producto, cantidad: '1', costo: '' }]));
  };

  const cambiarLinea = (id: string, cambio: Partial<LineaEnPantalla>) =>
    setLineas((ls) => ls.map((l) => (l.id === id ? { ...l, ...cambio } : l)));

  // What the form still lacks, first first; checked again at each draw, so that a refusal on
  // screen goes as soon as what it asked for is mended.
  const rechazos: [boolean, string | null][] = [
    [!proveedorId, 'Elige el proveedor.'],
    [lineas.length === 0, 'Agrega al menos un producto.'],
    [lineas.some((l) => cantidadDe(l) <= 0 || l.costo === ''), 'Cada producto necesita cantidad y costo.'],
    [falloDocumento !== null, falloDocumento],
    [falloVence !== null, falloVence],
  ];
  const pendientes = new Set(rechazos.filter(([falla]) => falla).map(([, texto]) => texto));
  useLayoutEffect(() => {
    if (rechazoMostrado !== null && !pendientes.has(rechazoMostrado)) {
      setRechazoMostrado(null);
      setError((e) => (e === rechazoMostrado ? null : e));
    }
  });

  const registrarCompra = async (pulsacion?: Pulsacion) => {
    if (registrando || firme.esEco(pulsacion)) return;
    setExito(null);
    const rechazo = rechazos.find(([falla]) => falla)?.[1] ?? faltaIva;
    if (rechazo || !totales) {
      setError(rechazo);
      setRechazoMostrado(rechazos.some(([falla, texto]) => falla && texto === rechazo) ? rechazo : null);
      return;
    }
    const compra: Compra = {
      id: nuevoId(),
      terminal: terminalCaja,
      proveedorId,
      tipoDocumento: tipo,
      folioDocumento: folio.trim() || null,
      fechaDocumento: fecha,
      pago,
      venceEn: pago === 'credito' ? venceEn : null,
      creadaEn: instanteUtc(new Date()),
      totales,
      lineas: lineas.map((l) => ({
        id: l.id,
        productoId: l.producto.id,
        cantidad: cantidadDe(l),
        costoUnitario: leerMonto(l.costo),
        lote: lotePorDefecto,
        ubicacion: ubicacionPorDefecto,
      })),
    };
    await guardar(
      async () => {
        await almacenamiento.registrarCompra(compra);
        registrar('compras.registrada', { documento: tipo, pago });
        if (bajos.length > 0) registrar('compras.aviso_margen');
      },
      () => {
        firme.logrado();
        setExito(
          pago === 'caja'
            ? `Compra registrada por ${monto(totales.total)}: salió de la caja y quedó en el arqueo.`
            : `Compra registrada por ${monto(totales.total)}.`,
        );
        setLineas([]);
        setFolio('');
        setError(null);
        cargar();
      },
    );
  };

  const onTecla = (t: TeclaPulsada) => {
    if (t.tecla !== 'F12') return false;
    registrarCompra();
    return true;
  };

  return (
    <MarcoPantalla
      titulo="Compras"
      descripcion="Mercadería que llega de los proveedores"
      guia="compras"
      registrar={registrar}
      onVolver={onVolver}
      onTecla={onTecla}
    >
      <div class="compras">
        <div class="compras__principal">
          <section class="tarjeta-panel compras__documento" data-tutorial="compras-documento" aria-labelledby="compras-documento">
            <h2 id="compras-documento">Documento</h2>
            <div class="compras__fila">
              <div class="campo campo--ancho">
                <label class="campo__etiqueta" for="compras-proveedor">Proveedor</label>
                <select id="compras-proveedor" value={proveedorId} onChange={(e) => setProveedorId(e.currentTarget.value)}>
                  <option value="">Elige…</option>
                  {proveedores.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.nombre}
                    </option>
                  ))}
                </select>
              </div>
              <form
                class="compras__nuevo-proveedor"
                onSubmit={(e) => {
                  e.preventDefault();
                  agregarProveedor(e);
                }}
              >
                <label class="campo campo--ancho">
                  <span class="campo__etiqueta">Nuevo proveedor</span>
                  <input
                    value={nuevoProveedor}
                    placeholder="Nombre"
                    autoComplete="off"
                    onInput={(e) => setNuevoProveedor(e.currentTarget.value)}
                  />
                </label>
                <button type="submit" class="boton--secundario">
                  Agregar
                </button>
              </form>
            </div>
            <div class="compras__fila">
              <div class="campo">
                <label class="campo__etiqueta" for="compras-tipo">Tipo</label>
                <select id="compras-tipo" value={tipo} onChange={(e) => setTipo(e.currentTarget.value)}>
                  {tiposDocumento.map((t) => (
                    <option key={t.clave} value={t.clave}>
                      {t.etiqueta}
                    </option>
                  ))}
                </select>
              </div>
              <label class="campo campo--ancho">
                <span class="campo__etiqueta">N° de documento</span>
                <input value={folio} autoComplete="off" onInput={(e) => setFolio(e.currentTarget.value)} />
              </label>
              <label class="campo">
                <span class="campo__etiqueta">Fecha</span>
                <CampoFecha valor={fecha} max={hoy} onCambiar={setFecha} rechazo={rechazoDe(falloDocumento)} />
              </label>
            </div>
          </section>

          <section class="tarjeta-panel" data-tutorial="compras-productos" aria-labelledby="compras-productos">
            <h2 id="compras-productos">Productos</h2>
            <BuscadorDeProducto
              almacenamiento={almacenamiento}
              etiqueta="Agregar producto (código, lector o descripción)"
              onElegir={agregarLinea}
            />
            {lineas.length > 0 && (
              <table class="tabla tabla--lineas">
                <thead>
                  <tr>
                    <th scope="col">Producto</th>
                    <th scope="col">Cantidad</th>
                    <th scope="col">{conCredito ? 'Costo neto c/u' : 'Costo pagado c/u'}</th>
                    <th scope="col" class="cifra">
                      Subtotal
                    </th>
                    <th scope="col" class="cifra">
                      Margen
                    </th>
                    <th scope="col">
                      <span class="solo-lector">Quitar</span>
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {lineas.map((l) => {
                    const { nombre, unidad, precioUnitario } = l.producto;
                    const margen = margenDe(l);
                    const porKilo = unidad === 'kg';
                    return (
                      <tr key={l.id}>
                        <td>
                          {nombre}
                          <small class="pequeno"> venta {monto(precioUnitario)}</small>
                        </td>
                        <td>
                          <span class="con-unidad">
                            <input
                              class="campo-linea"
                              aria-label={`Cantidad de ${nombre}`}
                              inputMode={porKilo ? 'decimal' : 'numeric'}
                              value={l.cantidad}
                              onInput={alTeclear(
                                (t) => limpiarCantidad(t, unidad),
                                (cantidad) => cambiarLinea(l.id, { cantidad }),
                              )}
                            />
                            {porKilo && ' kg'}
                          </span>
                        </td>
                        <td>
                          <span class="con-unidad">
                            <input
                              class="campo-linea campo-linea--monto"
                              aria-label={`Costo de ${nombre}`}
                              inputMode="numeric"
                              value={l.costo}
                              onInput={alTeclear(limpiarMonto, (costo) => cambiarLinea(l.id, { costo }))}
                            />
                            {porKilo && ' /kg'}
                          </span>
                        </td>
                        <td class="cifra">{monto(montoLinea(leerMonto(l.costo), cantidadDe(l), unidad))}</td>
                        <td class={`cifra${margenBajo(margen) ? ' margen--bajo' : ''}`}>
                          {margen === undefined ? '—' : `${margen} %`}
                        </td>
                        <CeldaQuitar nombre={nombre} onQuitar={() => setLineas((ls) => ls.filter((x) => x.id !== l.id))} />
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
            {aviso && <p class="aviso aviso--info">{aviso}</p>}
          </section>
        </div>

        <div class="compras__lateral">
          <section class="tarjeta-panel compras__pago" data-tutorial="compras-pago" aria-labelledby="compras-pago">
            <h2 id="compras-pago">Pago</h2>
            <fieldset class="opciones opciones--columna">
              <legend class="solo-lector">Pago</legend>
              <label class="opcion">
                <input type="radio" name="pago" checked={pago === 'credito'} onChange={() => setPago('credito')} />
                A crédito (se paga después)
              </label>
              <label class="opcion">
                <input type="radio" name="pago" checked={pago === 'caja'} onChange={() => setPago('caja')} />
                Pagada con dinero de la caja
              </label>
            </fieldset>
            {/* The due date and the note that replaces it share one room: choosing how it is
                paid moves neither the totals nor the button. */}
            <div class="compras__vence">
              <label class={pago === 'credito' ? 'campo' : 'campo compras__oculto'}>
                <span class="campo__etiqueta">Vence el</span>
                <CampoFecha valor={venceEn} min={diaDocumento} onCambiar={setVenceEn} rechazo={rechazoDe(falloVence)} />
              </label>
              <p class={pago === 'caja' ? 'pista' : 'pista compras__oculto'}>Sale de la caja al registrarla y queda en el arqueo del turno.</p>
            </div>
            {totales ? (
              <dl class="totales">
                <div>
                  <dt>Neto</dt>
                  <dd>{monto(totales.neto)}</dd>
                </div>
                <div>
                  <dt>IVA {conCredito ? '(crédito fiscal)' : '(incluido, sin crédito)'}</dt>
                  <dd>{monto(totales.iva)}</dd>
                </div>
                <div class="totales__total">
                  <dt>Total</dt>
                  <dd>{monto(totales.total)}</dd>
                </div>
              </dl>
            ) : (
              <p class="aviso aviso--error">{faltaIva}. Cambia la fecha del documento.</p>
            )}
            <button type="button" class="boton boton--ancho" disabled={registrando} onClick={registrarCompra}>
              <Tecla>F12</Tecla> Registrar compra
            </button>
            {/* Under the button, so that neither moves it, however long. */}
            <AvisoError texto={error} id="compras-error" />
            <AvisoExito texto={exito} />
          </section>

          <section class="tarjeta-panel" aria-labelledby="compras-ultimas">
            <h2 id="compras-ultimas">Últimas compras</h2>
            {recientes.length === 0 ? (
              <p class="pista">Aún no hay compras registradas.</p>
            ) : (
              <ul class="lista-simple">
                {recientes.map((c) => (
                  <li key={c.id}>
                    <div>
                      <div>{c.proveedor}</div>
                      <small class="pequeno">
                        {etiquetaDe(tiposDocumento, c.tipoDocumento)}
                        {c.folioDocumento ? ` ${c.folioDocumento}` : ''}
                        {' · '}
                        {c.pago === 'caja' ? 'pagada con la caja' : 'a crédito'}
                      </small>
                    </div>
                    <span class="cifra">{monto(c.total)}</span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
      </div>
    </MarcoPantalla>
  );
}
