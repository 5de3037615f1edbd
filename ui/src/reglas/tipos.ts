// The records that the pricing, receipt and scale rules read and build, with the keys the
// core's JSON form uses. Optional keys the core may write as null are typed `| null`.

export interface PrecioEspecial {
  id: string;
  tipo: string; // "cantidad" or "horario"
  desdeCantidad?: number | null;
  dias?: readonly number[] | null; // 0 = Sunday … 6 = Saturday
  horaDesde?: string | null; // "HH:MM"
  horaHasta?: string | null;
  precio: number;
}

export interface Producto {
  id: string;
  codigo: string;
  codigoBarras?: string | null;
  nombre: string;
  precioUnitario: number;
  stock: number;
  preciosEspeciales?: readonly PrecioEspecial[];
  categoriaId?: string;
  esPack?: boolean;
  unidad: string; // "u" or "kg"
}

export interface ProductoEnGrupo {
  id: string;
  codigo: string;
  nombre: string;
}

export interface GrupoPromocion {
  nombre: string;
  cantidad: number;
  productos: readonly ProductoEnGrupo[];
}

export interface Promocion {
  id: string;
  nombre: string;
  precio: number;
  activa: boolean;
  desde: string | null;
  hasta: string | null;
  grupos: readonly GrupoPromocion[];
}

export interface Totales {
  total: number;
  neto: number;
  iva: number;
  tasaIvaPb: number;
}

export interface Linea {
  id: string;
  productoId: string;
  codigo: string;
  nombre: string;
  precioUnitario: number;
  cantidad: number;
  subtotal: number;
  descuento?: number; // 0 when left out
  lote: string;
  ubicacion: string;
  unidad?: string; // "u" when left out
}

export interface Pago {
  id: string;
  medio: string;
  totalDocumento: number;
  ajusteRedondeo: number;
  totalCobrado: number;
  montoRecibido: number;
  vuelto: number;
}

export interface Venta {
  id: string;
  terminal: string;
  creadaEn: string;
  pais: string;
  totales: Totales;
  lineas: Linea[];
  pagos: Pago[];
  clienteId?: string;
}

export interface LineaDevolvible {
  id: string;
  productoId: string;
  codigo: string;
  nombre: string;
  precioUnitario: number;
  cantidad: number;
  subtotal: number;
  devuelta: number;
  unidad: string;
}

export interface PagoDevolvible {
  medio: string;
  totalCobrado: number;
}

export interface VentaDevolvible {
  id: string;
  folio: string;
  tipo: string; // "venta" or "devolucion"
  creadaEn: string;
  total: number;
  totalCobrado: number;
  reembolsado: number;
  lineas: readonly LineaDevolvible[];
  pagos: readonly PagoDevolvible[];
}

export interface LineaDevuelta {
  id: string;
  lineaOrigenId: string;
  cantidad: number;
  subtotal: number;
}

export interface PagoReembolso {
  id: string;
  medio: string;
  totalDocumento: number;
  ajusteRedondeo: number;
  totalCobrado: number;
}

export interface Devolucion {
  id: string;
  ventaOrigenId: string;
  terminal: string;
  creadaEn: string;
  pais: string;
  totales: Totales;
  lineas: LineaDevuelta[];
  pago: PagoReembolso;
}

export interface Cliente {
  id: string;
  nombre: string;
  rut: string | null;
  telefono: string | null;
  limiteCredito: number;
  saldo: number;
}

export interface MovimientoCaja {
  tipo: string; // "entrada" or "salida"
  monto: number;
  motivo: string;
}

export interface TotalPorMedio {
  medio: string;
  total: number;
}

export interface ResumenTurno {
  turnoId: string;
  numero: number;
  abiertoEn: string;
  fondoInicial: number;
  ventas: number;
  porMedio: readonly TotalPorMedio[];
  entradas: number;
  salidas: number;
  efectivoEsperado: number;
}

export interface CierreTurno {
  turnoId: string;
  numero: number;
  efectivoEsperado: number;
  efectivoContado: number;
  diferencia: number;
  fondoSiguiente: number;
}

export interface Conteo {
  valor: number;
  cantidad: number;
}

export interface ConfigEtiquetas {
  formato: string;
  largo: number;
  prefijo: string;
  largoCodigo: number;
  largoCantidad: number;
  largoValor: number;
  largoTotal: number;
  largoVendedor: number;
  codigoProductoMonto: string;
}
