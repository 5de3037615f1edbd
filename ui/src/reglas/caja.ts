// The sale screen's state and every change to it, without the page: the cart, the entry,
// the chosen product, the payment panel and the notice. The screen calls the core and hands
// the answers in; each change here is a plain function of the state before it.

import {
  aplicarDescuento,
  calcularTotales,
  dentroDelLimite,
  mejorPrecio,
  pareceNombre,
  redondearPago,
  unidadesDeVenta,
  type LineaCarrito,
  type PagoRedondeado,
  type TipoDescuento,
} from './calculo';
import { aplicarPromociones, type ResultadoPromociones } from './promociones';
import { fechaLocal, formatearCantidad, type ReglasRegionales } from './regionales';
import type {
  Cliente,
  ConfigBalanza,
  EstadoSincronizacion,
  PrecioEspecial,
  Producto,
  Promocion,
  Totales,
} from '../registros';

export type OrigenSeleccion = 'codigo' | 'busqueda';
export type TipoAviso = 'info' | 'exito' | 'error';
export type DialogoCaja = 'descuento' | 'movimiento' | 'ventas' | 'producto' | 'guia';
export type CampoCaja = 'codigo' | 'cantidad' | 'pagaCon';

export const mediosPago = [
  { medio: 'efectivo', etiqueta: 'Efectivo' },
  { medio: 'debito', etiqueta: 'RedCompra' },
  { medio: 'credito', etiqueta: 'Tarjeta de crédito' },
  { medio: 'fiado', etiqueta: 'Fiado' },
] as const;

export const limiteBusquedaCaja = 8;
export const esperaBusquedaMs = 120;
export const intervaloSincronizacionMs = 5000;

export interface InfoPrecio {
  precioLista: number;
  especiales: readonly PrecioEspecial[];
  unidad: string;
}

export interface Aviso {
  tipo: TipoAviso;
  texto: string;
}

export interface UltimaVenta {
  folio: string;
  cobrado: number;
  vuelto?: number;
}

export interface EstadoCaja {
  carrito: LineaCarrito[];
  entrada: string;
  cantidad: string;
  seleccionado: Producto | null;
  origen: OrigenSeleccion;
  resultados: Producto[];
  activo: number;
  ultimoTocado: string | null;
  aviso: Aviso | null;
  enPago: boolean;
  medio: string;
  cliente: Cliente | null;
  precios: Readonly<Record<string, InfoPrecio>>;
  promociones: readonly Promocion[];
  balanza: ConfigBalanza | null;
  pagaCon: string;
  // What is typed in the search for the customer of a sale on credit.
  buscaCliente: string;
  cancelarArmado: boolean;
  ultimaVenta: UltimaVenta | null;
  sincronizacion: EstadoSincronizacion | null;
  ultimoTicket: string[] | null;
  codigoNoEncontrado: string | null;
  dialogo: DialogoCaja | null;
  // Each request has a new number, so the same field is focused (and its text selected) again;
  // `alFinal` puts the caret after the text instead (keys already typed into it go on from there).
  foco: { campo: CampoCaja; n: number; alFinal?: boolean };
}

export const estadoInicialCaja: EstadoCaja = {
  carrito: [],
  entrada: '',
  cantidad: '',
  seleccionado: null,
  origen: 'codigo',
  resultados: [],
  activo: 0,
  ultimoTocado: null,
  aviso: null,
  enPago: false,
  medio: 'efectivo',
  cliente: null,
  precios: {},
  promociones: [],
  balanza: null,
  pagaCon: '',
  buscaCliente: '',
  cancelarArmado: false,
  ultimaVenta: null,
  sincronizacion: null,
  ultimoTicket: null,
  codigoNoEncontrado: null,
  dialogo: null,
  foco: { campo: 'codigo', n: 0 },
};

export type AccionCaja =
  | { tipo: 'entrada'; texto: string }
  | { tipo: 'cantidad'; texto: string }
  | { tipo: 'resultados'; productos: Producto[]; aviso?: Aviso }
  | { tipo: 'cerrarResultados' }
  | { tipo: 'moverResultado'; paso: number }
  | { tipo: 'elegir'; producto: Producto; origen: OrigenSeleccion }
  | { tipo: 'agregar'; producto: Producto; cantidad: number; origen: OrigenSeleccion; instante: Date }
  | { tipo: 'noEncontrado'; codigo: string; puedeCrear: boolean }
  | { tipo: 'aviso'; aviso: Aviso | null; foco?: CampoCaja; vaciarEntrada?: boolean }
  | { tipo: 'pedirCantidad'; producto: Producto; origen: OrigenSeleccion; aviso: Aviso }
  | { tipo: 'peso'; gramos: number; aviso: Aviso }
  | { tipo: 'cambiarLinea'; productoId: string; paso: 1 | -1; instante: Date }
  | { tipo: 'quitarUltima' }
  | { tipo: 'pasoCantidad'; paso: 1 | -1 }
  | { tipo: 'abrirPago'; medio?: string }
  // `conservar`: the way of paying and its customer stay chosen (a scan to choose from while paying).
  | { tipo: 'salirPago'; conservar?: boolean }
  | { tipo: 'medio'; medio: string }
  | { tipo: 'pagaCon'; texto: string }
  | { tipo: 'buscaCliente'; texto: string }
  | { tipo: 'cliente'; cliente: Cliente | null }
  | { tipo: 'ventaRegistrada'; folio: string; cobrado: number; vuelto: number; ticket: string[]; aviso: Aviso }
  | { tipo: 'escape' }
  | { tipo: 'descuento'; alcance: string; tipoDescuento: TipoDescuento; valor: number }
  | { tipo: 'dialogo'; dialogo: DialogoCaja | null; foco?: CampoCaja }
  | { tipo: 'foco'; campo: CampoCaja; alFinal?: boolean }
  | { tipo: 'cargado'; promociones?: readonly Promocion[]; balanza?: ConfigBalanza | null; ultimaVenta?: UltimaVenta }
  | { tipo: 'sincronizacion'; estado: EstadoSincronizacion }
  | { tipo: 'productoGuardado'; producto: Producto; aviso: Aviso };

// --- Small readers -------------------------------------------------------------------

export function esPorPeso(producto: Pick<Producto, 'unidad'>): boolean {
  return producto.unidad === 'kg';
}

// "3*7801234": an optional quantity (up to three decimals after "." or ","), "*", and a code
// without spaces; or a code alone. `cantidad` is the text before "*" ("" when nothing stands
// there), null without "*". Undefined for what does not read so, or a quantity of 0.
export function leerEntradaCaja(texto: string): { cantidad: string | null; codigo: string } | undefined {
  const t = texto.trim();
  const m = /^(?:([0-9]+(?:[.,][0-9]{1,3})?)?\*)?(\S+)$/u.exec(t);
  if (!m || m[2].includes('*')) return undefined;
  if (!t.includes('*')) return { cantidad: null, codigo: m[2] };
  const cantidad = m[1] ?? '';
  if (cantidad !== '' && !(Number(cantidad.replace(',', '.')) > 0)) return undefined;
  return { cantidad, codigo: m[2] };
}

// What a quantity field keeps of what is typed.
export function filtrarCantidad(texto: string, porPeso: boolean): string {
  return porPeso ? texto.replace(/[^0-9.,]/g, '') : texto.replace(/[^0-9]/g, '');
}

export function soloDigitos(texto: string): string {
  return texto.replace(/[^0-9]/g, '');
}

// The kilograms of a weight as the quantity field shows them ("1,235").
export function kilosSinUnidad(gramos: number): string {
  return formatearCantidad(gramos, 'kg').replace(/\s*kg$/u, '');
}

// --- Derived on every change ---------------------------------------------------------

export interface DerivadoCaja {
  hoy: string;
  promociones: ResultadoPromociones;
  lineas: LineaCarrito[];
  totales: Totales;
  pago: PagoRedondeado;
  recibido: number;
  puedeConfirmar: boolean;
  vuelto: number | null;
}

export function derivarCaja(estado: EstadoCaja, reglas: ReglasRegionales, instante: Date): DerivadoCaja {
  const hoy = fechaLocal(instante);
  const promociones = aplicarPromociones(estado.carrito, estado.promociones, hoy);
  const lineas = promociones.lineas;
  const totales = calcularTotales(lineas, reglas, hoy);
  const pago = redondearPago(totales.total, estado.medio, reglas, hoy);
  const recibido =
    estado.medio === 'efectivo' && estado.pagaCon !== '' ? Number(estado.pagaCon) : pago.totalCobrado;
  let puedeConfirmar: boolean;
  if (estado.carrito.length === 0) puedeConfirmar = false;
  else if (estado.medio === 'fiado') puedeConfirmar = estado.cliente !== null && dentroDelLimite(estado.cliente, pago.totalCobrado);
  else puedeConfirmar = recibido >= pago.totalCobrado;
  const vuelto = puedeConfirmar && estado.medio !== 'fiado' ? recibido - pago.totalCobrado : null;
  return { hoy, promociones, lineas, totales, pago, recibido, puedeConfirmar, vuelto };
}

// The line the discount dialog targets: that of the last touched product, else the last one.
export function lineaObjetivo(estado: EstadoCaja): LineaCarrito | null {
  return estado.carrito.find((l) => l.productoId === estado.ultimoTocado) ?? estado.carrito.at(-1) ?? null;
}

// What Esc does outside payment mode with no dialog open.
export function efectoEscape(estado: EstadoCaja): 'deseleccionar' | 'armar' | 'cancelar' | null {
  if (estado.seleccionado) return 'deseleccionar';
  if (estado.carrito.length === 0) return null;
  return estado.cancelarArmado ? 'cancelar' : 'armar';
}

// Whether a line's "−"/"+" (or Supr) takes the line out.
export function quitaLinea(linea: LineaCarrito, paso: 1 | -1): boolean {
  if (linea.unidad === 'kg') return paso < 0;
  return linea.cantidad + paso <= 0;
}

// --- Changes -------------------------------------------------------------------------

function enfocar(estado: EstadoCaja, campo: CampoCaja, alFinal = false): EstadoCaja['foco'] {
  return alFinal ? { campo, n: estado.foco.n + 1, alFinal } : { campo, n: estado.foco.n + 1 };
}

// While paying, the focus stays in the payment: a notice or a scan read there never takes it
// to the code field.
function enfocarEn(estado: EstadoCaja, campo: CampoCaja): EstadoCaja['foco'] {
  return estado.enPago && campo === 'codigo' ? enfocar(estado, 'pagaCon', true) : enfocar(estado, campo);
}

function precioPara(info: InfoPrecio | undefined, actual: number, cantidad: number, instante: Date): number {
  if (!info) return actual;
  return mejorPrecio(info.precioLista, info.especiales, unidadesDeVenta(cantidad, info.unidad), instante).precio;
}

function agregarAlCarrito(estado: EstadoCaja, producto: Producto, cantidad: number, instante: Date): EstadoCaja {
  const info: InfoPrecio = {
    precioLista: producto.precioUnitario,
    especiales: producto.preciosEspeciales ?? [],
    unidad: producto.unidad ?? 'u',
  };
  const precios = { ...estado.precios, [producto.id]: info };
  const existe = estado.carrito.some((l) => l.productoId === producto.id);
  const carrito = existe
    ? estado.carrito.map((l) => {
        if (l.productoId !== producto.id) return l;
        const nueva = l.cantidad + cantidad;
        const { descuento: _, ...sinDescuento } = l;
        return { ...sinDescuento, cantidad: nueva, precioUnitario: precioPara(info, l.precioUnitario, nueva, instante) };
      })
    : [
        ...estado.carrito,
        {
          productoId: producto.id,
          codigo: producto.codigo,
          nombre: producto.nombre,
          precioUnitario: precioPara(info, producto.precioUnitario, cantidad, instante),
          cantidad,
          ...(esPorPeso(producto) ? { unidad: 'kg' as const } : {}),
        },
      ];
  return { ...estado, carrito, precios, ultimoTocado: producto.id, aviso: null, cancelarArmado: false };
}

function sinEntrada(estado: EstadoCaja): EstadoCaja {
  return { ...estado, entrada: '', cantidad: '', seleccionado: null, resultados: [], activo: 0 };
}

function cambiarCantidadLinea(estado: EstadoCaja, productoId: string, paso: 1 | -1, instante: Date): EstadoCaja {
  const linea = estado.carrito.find((l) => l.productoId === productoId);
  if (!linea) return estado;
  if (quitaLinea(linea, paso)) {
    const carrito = estado.carrito.filter((l) => l.productoId !== productoId);
    return { ...estado, carrito, ultimoTocado: estado.ultimoTocado === productoId ? null : estado.ultimoTocado };
  }
  if (linea.unidad === 'kg') return estado; // "+" does not change a weighed line
  const cantidad = linea.cantidad + paso;
  const { descuento: _, ...sinDescuento } = linea;
  const nueva = {
    ...sinDescuento,
    cantidad,
    precioUnitario: precioPara(estado.precios[productoId], linea.precioUnitario, cantidad, instante),
  };
  return {
    ...estado,
    carrito: estado.carrito.map((l) => (l.productoId === productoId ? nueva : l)),
    ultimoTocado: productoId,
  };
}

export function reducirCaja(estado: EstadoCaja, accion: AccionCaja): EstadoCaja {
  switch (accion.tipo) {
    case 'entrada': {
      const nuevo = { ...estado, entrada: accion.texto, seleccionado: null };
      return pareceNombre(accion.texto) ? nuevo : { ...nuevo, resultados: [], activo: 0 };
    }
    case 'cantidad':
      return {
        ...estado,
        cantidad: filtrarCantidad(accion.texto, estado.seleccionado ? esPorPeso(estado.seleccionado) : false),
      };
    case 'resultados':
      return { ...estado, resultados: accion.productos, activo: 0, aviso: accion.aviso ?? estado.aviso };
    case 'cerrarResultados':
      return { ...estado, resultados: [], activo: 0, aviso: null };
    case 'moverResultado': {
      const ultimo = Math.max(0, estado.resultados.length - 1);
      return { ...estado, activo: Math.min(ultimo, Math.max(0, estado.activo + accion.paso)) };
    }
    case 'elegir': {
      const porPeso = esPorPeso(accion.producto);
      return {
        ...estado,
        codigoNoEncontrado: null,
        resultados: [],
        activo: 0,
        aviso: null,
        entrada: accion.producto.codigo,
        seleccionado: accion.producto,
        origen: accion.origen,
        cantidad: porPeso ? '' : '1',
        foco: enfocar(estado, 'cantidad'),
      };
    }
    case 'agregar': {
      // A product scanned while paying goes in and the payment goes on, as the cashier chose it.
      const agregado = agregarAlCarrito(estado, accion.producto, accion.cantidad, accion.instante);
      return { ...sinEntrada(agregado), foco: enfocarEn(estado, 'codigo') };
    }
    case 'noEncontrado':
      return {
        ...sinEntrada(estado),
        aviso: {
          tipo: 'error',
          texto: `No existe un producto con el código ${accion.codigo}${accion.puedeCrear ? '. Presiona F7 para crearlo' : ''}`,
        },
        codigoNoEncontrado: accion.codigo.trim(),
        foco: enfocarEn(estado, 'codigo'),
      };
    case 'aviso': {
      const base = accion.vaciarEntrada ? sinEntrada(estado) : estado;
      return { ...base, aviso: accion.aviso, foco: accion.foco ? enfocarEn(estado, accion.foco) : estado.foco };
    }
    case 'pedirCantidad': {
      const elegido =
        estado.seleccionado?.id === accion.producto.id
          ? estado
          : reducirCaja(estado, { tipo: 'elegir', producto: accion.producto, origen: accion.origen });
      return { ...elegido, aviso: accion.aviso, foco: enfocar(elegido, 'cantidad') };
    }
    case 'peso':
      return { ...estado, cantidad: kilosSinUnidad(accion.gramos), aviso: accion.aviso, foco: enfocar(estado, 'cantidad') };
    case 'cambiarLinea':
      return { ...cambiarCantidadLinea(estado, accion.productoId, accion.paso, accion.instante), foco: enfocar(estado, 'codigo') };
    case 'quitarUltima': {
      const ultima = estado.carrito.at(-1);
      if (!ultima) return estado;
      return { ...estado, carrito: estado.carrito.slice(0, -1), ultimoTocado: estado.ultimoTocado === ultima.productoId ? null : estado.ultimoTocado };
    }
    case 'pasoCantidad': {
      if (estado.seleccionado && esPorPeso(estado.seleccionado)) return { ...estado, foco: enfocar(estado, 'cantidad') };
      const actual = estado.cantidad === '' ? 1 : Number(estado.cantidad);
      return { ...estado, cantidad: String(Math.max(1, actual + accion.paso)), foco: enfocar(estado, 'cantidad') };
    }
    case 'abrirPago':
      if (estado.carrito.length === 0) return estado;
      return {
        ...estado,
        enPago: true,
        medio: accion.medio ?? estado.medio,
        cancelarArmado: false,
        pagaCon: '',
        buscaCliente: '',
        foco: enfocar(estado, 'pagaCon'),
      };
    case 'salirPago':
      if (accion.conservar) return { ...estado, enPago: false, buscaCliente: '', foco: enfocar(estado, 'codigo') };
      return { ...estado, enPago: false, medio: 'efectivo', buscaCliente: '', foco: enfocar(estado, 'codigo') };
    case 'medio':
      if (!estado.enPago) return reducirCaja(estado, { tipo: 'abrirPago', medio: accion.medio });
      return { ...estado, medio: accion.medio, buscaCliente: '', foco: enfocar(estado, 'pagaCon') };
    case 'pagaCon':
      return { ...estado, pagaCon: soloDigitos(accion.texto) };
    case 'buscaCliente':
      return { ...estado, buscaCliente: accion.texto };
    case 'cliente':
      return { ...estado, cliente: accion.cliente, buscaCliente: '' };
    case 'ventaRegistrada':
      return {
        ...estado,
        carrito: [],
        ultimoTocado: null,
        enPago: false,
        medio: 'efectivo',
        cliente: null,
        pagaCon: '',
        buscaCliente: '',
        cancelarArmado: false,
        ultimaVenta: { folio: accion.folio, cobrado: accion.cobrado, vuelto: accion.vuelto },
        ultimoTicket: accion.ticket,
        aviso: accion.aviso,
        foco: enfocar(estado, 'codigo'),
      };
    case 'escape': {
      const efecto = efectoEscape(estado);
      if (efecto === 'deseleccionar') return { ...sinEntrada(estado), foco: enfocar(estado, 'codigo') };
      if (efecto === 'armar') {
        return { ...estado, cancelarArmado: true, aviso: { tipo: 'info', texto: 'Presiona Esc otra vez para cancelar la venta' } };
      }
      if (efecto === 'cancelar') {
        return {
          ...estado,
          carrito: [],
          ultimoTocado: null,
          cancelarArmado: false,
          // The next customer starts afresh, as after a sale.
          medio: 'efectivo',
          cliente: null,
          pagaCon: '',
          buscaCliente: '',
          aviso: { tipo: 'info', texto: 'Venta cancelada' },
          foco: enfocar(estado, 'codigo'),
        };
      }
      return estado;
    }
    case 'descuento':
      return {
        ...estado,
        carrito: aplicarDescuento(estado.carrito, accion.alcance, accion.tipoDescuento, accion.valor),
        foco: enfocar(estado, 'codigo'),
      };
    case 'dialogo':
      return { ...estado, dialogo: accion.dialogo, foco: accion.foco ? enfocar(estado, accion.foco) : estado.foco };
    case 'foco':
      return { ...estado, foco: enfocar(estado, accion.campo, accion.alFinal) };
    case 'cargado':
      return {
        ...estado,
        promociones: accion.promociones ?? estado.promociones,
        balanza: accion.balanza !== undefined ? accion.balanza : estado.balanza,
        ultimaVenta: accion.ultimaVenta ?? estado.ultimaVenta,
      };
    case 'sincronizacion':
      return { ...estado, sincronizacion: accion.estado };
    case 'productoGuardado': {
      const elegido = reducirCaja({ ...estado, dialogo: null }, { tipo: 'elegir', producto: accion.producto, origen: 'codigo' });
      return { ...elegido, aviso: accion.aviso };
    }
  }
}
