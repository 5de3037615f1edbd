// The records that the page and the core exchange, with the keys of the core's JSON form.
// Optional keys the core may write as null are typed `| null`.

export type Rol = 'administrador' | 'supervisor' | 'cajero';

export interface Usuario {
  id: string;
  nombre: string;
  rol: Rol;
  activo: boolean;
}


export interface Proveedor {
  id: string;
  nombre: string;
  rut: string | null;
}

export interface TotalesCompra {
  neto: number;
  iva: number;
  total: number;
}

export interface LineaCompra {
  id: string;
  productoId: string;
  cantidad: number; // units, or grams
  costoUnitario: number; // per unit, or per kilogram
  lote: string;
  ubicacion: string;
}

export interface Compra {
  id: string;
  terminal: string;
  proveedorId: string;
  tipoDocumento: string; // "factura", "boleta", "guia" or "sin_documento"
  folioDocumento: string | null;
  fechaDocumento: string; // YYYY-MM-DD
  pago: string; // "credito" or "caja"
  venceEn: string | null;
  creadaEn: string;
  totales: TotalesCompra;
  lineas: LineaCompra[];
}

export interface CompraReciente {
  id: string;
  proveedor: string;
  tipoDocumento: string;
  folioDocumento: string | null;
  total: number;
  pago: string;
  creadaEn: string;
}

export interface CuentaPorPagar {
  compraId: string;
  proveedor: string;
  tipoDocumento: string;
  folioDocumento: string | null;
  total: number;
  pagado: number;
  saldo: number;
  venceEn: string | null;
  creadaEn: string;
}

export interface PagoProveedor {
  id: string;
  compraId: string;
  monto: number;
  origen: string; // "caja", "caja_chica" or "transferencia"
  nota: string | null;
}

export interface MovimientoCajaChica {
  id: string;
  tipo: string; // "ingreso" or "egreso"
  monto: number;
  categoria: string;
  motivo: string;
  ocurridoEn: string;
}

export interface EstadoCajaChica {
  saldo: number;
  movimientos: MovimientoCajaChica[];
}

export interface OperacionCajaChica {
  id: string;
  accion: string; // "gasto", "ingreso_externo" or "reponer_desde_caja"
  monto: number;
  motivo: string;
  categoria: string | null;
}

export interface LineaMerma {
  id: string;
  productoId: string;
  cantidad: number; // units, or grams
  lote: string;
  ubicacion: string;
}

export interface Merma {
  id: string;
  terminal: string;
  motivo: string;
  nota: string | null;
  creadaEn: string;
  lineas: LineaMerma[];
}

export interface MermaReciente {
  id: string;
  motivo: string;
  productos: number;
  unidades: number;
  costo: number;
  creadaEn: string;
}

export interface ProductoCritico {
  productoId: string;
  codigo: string;
  nombre: string;
  stock: number;
  razon: string; // "clase_a", "mermas" or "stock_negativo"
  unidad: string;
}

export interface ConteoInventario {
  productoId: string;
  codigo: string;
  nombre: string;
  stockAlContar: number;
  contado: number;
  unidad: string;
}

export interface InventarioAbierto {
  id: string;
  alcance: string; // "general" or "criticos"
  creadoEn: string;
  conteos: ConteoInventario[]; // latest counted first
}

export interface CierreInventario {
  contados: number;
  conDiferencia: number;
  unidadesFaltantes: number;
  unidadesSobrantes: number;
  valorFaltante: number;
  valorSobrante: number;
}

export interface LineaSugerida {
  productoId: string;
  codigo: string;
  nombre: string;
  stock: number;
  demandaDiaria: number;
  stockIdeal: number;
  sugerido: number;
  costoUnitario: number | null;
  explicacion: string;
}

export interface PedidoSugerido {
  proveedorId: string | null;
  proveedor: string;
  plazoEntrega: number;
  diasCobertura: number;
  lineas: LineaSugerida[];
}

export type ConteoDenominacion = Conteo;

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

export interface CambiosProducto {
  codigo: string;
  codigoBarras?: string | null;
  nombre: string;
  precioUnitario: number;
  activo: boolean;
  categoriaId?: string | null;
  unidad?: string; // "u" when left out
}

export interface Categoria {
  id: string;
  nombre: string;
  departamentoId: string | null;
  departamento: string | null; // the department's name
  productos: number; // active products in it
}

export interface Departamento {
  id: string;
  nombre: string;
  categorias: number;
}

export interface DatosCategoria {
  id: string;
  nombre: string;
  departamentoId?: string | null;
}

export interface DatosDepartamento {
  id: string;
  nombre: string;
}

export interface DatosGrupo {
  nombre: string;
  cantidad: number;
  productoIds: readonly string[];
}

export interface DatosPromocion {
  id: string;
  nombre: string;
  precio: number;
  activa: boolean;
  desde?: string | null;
  hasta?: string | null;
  grupos: readonly DatosGrupo[];
}

export interface ComponentePack {
  productoId: string;
  codigo: string;
  nombre: string;
  cantidad: number; // units per pack
  stock: number; // the component's own stock
}

export interface ComponenteNuevo {
  productoId: string;
  cantidad: number;
}

export interface MovimientoKardex {
  fecha: string;
  tipo: string;
  documento: string | null;
  cantidad: number; // signed
  saldo: number; // the stock after it
  costo: number | null;
}

export interface Kardex {
  stock: number;
  unidadesValorizadas: number;
  valorInventario: number;
  costoUnitarioPromedio: number | null;
  ultimoCosto: number | null;
  movimientos: readonly MovimientoKardex[]; // newest first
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

export interface ConfigSerial {
  puerto: string;
  baudios: number;
  comando: string;
  estilo: number;
}

export interface ConfigBalanza {
  etiquetas: ConfigEtiquetas | null;
  serial: ConfigSerial | null;
}

export interface NuevoUsuario {
  nombre: string;
  rol: string;
  pin: string;
}

export interface CambiosUsuario {
  nombre: string;
  rol: string;
  activo: boolean;
  pin?: string | null; // absent or null keeps the PIN
}

export interface Evento {
  nombre: string;
  ocurridoEn: string;
  propiedades: { readonly [clave: string]: string | number };
}

export interface EstadoSincronizacion {
  configurada: boolean;
  pendientes: number;
  rechazados: number;
  ultimoError: string | null;
  ultimoEnvio: string | null;
}

export interface AyudaRemota {
  teamviewer: string | null;
  rustdesk: string | null;
}

export interface Contexto {
  version: string;
  terminal: string;
  plan: string;
  pantalla: string;
  ayudaRemota?: AyudaRemota;
}

export interface Solicitud {
  id: string;
  tipo: string; // "soporte" or "capacitacion"
  asunto: string;
  detalle: string;
  tema?: string | null;
  preferencia?: string | null;
  creadaEn: string;
  contexto: Contexto;
}

export interface ResumenSolicitud {
  id: string;
  tipo: string;
  asunto: string;
  creadaEn: string;
  estado: string; // "enviada" or "por_enviar"
}

export interface MensajeNube {
  autor?: string | null;
  texto: string;
  creadoEn: string;
}

export interface SolicitudNube {
  id: string;
  estado: string;
  atendidaPor?: string | null;
  mensajes: readonly MensajeNube[];
}

export interface ProgresoPrimerosPasos {
  productos: number;
  ventas: number;
  turnosCerrados: number;
  usuarios: number;
  oculto: boolean;
}

export interface NuevoProducto {
  id: string;
  codigo: string;
  codigoBarras?: string | null;
  nombre: string;
  precioUnitario: number;
  stockInicial: number;
  creadoEn: string;
  categoriaId?: string | null;
  unidad?: string; // "u" when left out
}

export interface TotalPorHora {
  hora: number;
  total: number;
}

export interface ProductoVendido {
  codigo: string;
  nombre: string;
  cantidad: number;
  total: number;
}

export interface ResumenDia {
  fecha: string;
  ventas: number;
  devoluciones: number;
  total: number;
  neto: number;
  iva: number;
  porMedio: readonly TotalPorMedio[];
  porHora: readonly TotalPorHora[];
  productos: readonly ProductoVendido[];
}

export interface GananciaDia {
  fecha: string;
  neto: number;
  costo: number;
  utilidad: number;
}

export interface GananciaProducto {
  codigo: string;
  nombre: string;
  cantidad: number;
  neto: number;
  costo: number;
  utilidad: number;
}

export interface GananciaCategoria {
  categoria: string;
  departamento: string | null;
  neto: number;
  costo: number;
  utilidad: number;
}

export interface Ganancias {
  desde: string;
  hasta: string;
  ventas: number;
  total: number;
  neto: number;
  costo: number;
  utilidad: number;
  lineasSinCosto: number;
  netoSinCosto: number;
  gastos: number;
  mermas: number;
  faltantes: number;
  porDia: readonly GananciaDia[];
  productos: readonly GananciaProducto[];
  porCategoria: readonly GananciaCategoria[];
}

export interface VentaReciente {
  id: string;
  folio: string;
  creadaEn: string;
  total: number;
  totalCobrado: number;
  tipo: string; // "venta" or "devolucion"
}

export interface NuevoCliente {
  nombre: string;
  rut?: string | null;
  telefono?: string | null;
  limiteCredito: number; // 0: no limit
}

export interface MovimientoCuenta {
  tipo: string; // "cargo" or "abono"
  monto: number;
  motivo: string;
  ocurridoEn: string;
}

export interface EstadoCuenta {
  cliente: Cliente;
  movimientos: readonly MovimientoCuenta[];
}
