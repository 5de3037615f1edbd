// The one object through which every screen reaches the core: one operation per command,
// named by the command in camelCase, plus the update check. It is made of one interface per
// area of the core's commands, and the command adapter and the demonstration are each built
// of one maker per area, put together by `unirAreas`.

import type * as R from '../registros';

export interface OfertaActualizacion {
  version: string;
  notas: string | null;
  // Downloads and installs the update, then restarts the application.
  instalar(): Promise<void>;
}

// Users and sign-in.
export interface AlmacenamientoUsuarios {
  hayUsuarios(): Promise<boolean>;
  listarUsuarios(): Promise<R.Usuario[]>;
  crearUsuario(usuario: R.NuevoUsuario): Promise<R.Usuario>;
  modificarUsuario(id: string, cambios: R.CambiosUsuario): Promise<R.Usuario>;
  iniciarSesion(id: string, pin: string): Promise<R.Usuario>;
  cerrarSesion(): Promise<null>;
  autorizar(accion: string, pin: string): Promise<R.Usuario | null>;
}

// Synchronisation, support, usage, remote help and onboarding.
export interface AlmacenamientoNube {
  registrarEvento(evento: R.Evento): Promise<null>;
  estadoSincronizacion(): Promise<R.EstadoSincronizacion>;
  crearSolicitud(solicitud: R.Solicitud): Promise<null>;
  listarSolicitudes(limite: number): Promise<R.ResumenSolicitud[]>;
  solicitudesNube(): Promise<R.SolicitudNube[]>;
  ayudaRemota(): Promise<R.AyudaRemota>;
  progresoPrimerosPasos(): Promise<R.ProgresoPrimerosPasos>;
  ocultarPrimerosPasos(oculto: boolean): Promise<null>;
}

// Catalogue: products, special prices, departments and categories, promotions, packs.
export interface AlmacenamientoCatalogo {
  sugerirCodigo(): Promise<string>;
  crearProducto(terminal: string, producto: R.NuevoProducto): Promise<R.Producto>;
  modificarProducto(terminal: string, id: string, cambios: R.CambiosProducto): Promise<R.Producto>;
  guardarPreciosEspeciales(productoId: string, precios: R.PrecioEspecial[]): Promise<null>;
  listarCategorias(): Promise<R.Categoria[]>;
  listarDepartamentos(): Promise<R.Departamento[]>;
  guardarCategoria(terminal: string, categoria: R.DatosCategoria): Promise<null>;
  guardarDepartamento(terminal: string, departamento: R.DatosDepartamento): Promise<null>;
  listarPromociones(): Promise<R.Promocion[]>;
  guardarPromocion(terminal: string, promocion: R.DatosPromocion): Promise<null>;
  componentesPack(packId: string): Promise<R.ComponentePack[]>;
  guardarPack(terminal: string, packId: string, componentes: R.ComponenteNuevo[]): Promise<null>;
}

// The till: product search, sales and returns, shifts and cash movements, customers and
// their accounts, the printer and the scale.
export interface AlmacenamientoVentas {
  buscarPorCodigo(codigo: string): Promise<R.Producto[]>;
  buscarProductos(texto: string, limite: number): Promise<R.Producto[]>;
  registrarVenta(venta: R.Venta): Promise<string>;
  ventasRecientes(limite: number): Promise<R.VentaReciente[]>;
  obtenerVenta(id: string): Promise<R.VentaDevolvible | null>;
  registrarDevolucion(devolucion: R.Devolucion): Promise<string>;
  resumenTurno(terminal: string): Promise<R.ResumenTurno | null>;
  cerrarTurno(terminal: string, conteo: R.ConteoDenominacion[], fondoSiguiente: number): Promise<R.CierreTurno>;
  registrarMovimientoCaja(terminal: string, movimiento: R.MovimientoCaja): Promise<null>;
  buscarClientes(texto: string, limite: number): Promise<R.Cliente[]>;
  crearCliente(cliente: R.NuevoCliente): Promise<R.Cliente>;
  estadoCuenta(clienteId: string, limite: number): Promise<R.EstadoCuenta>;
  abonarCliente(terminal: string, clienteId: string, monto: number): Promise<R.Cliente>;
  configuracionBalanza(): Promise<R.ConfigBalanza | null>;
  imprimirTicket(lineas: string[], abrirCajon: boolean): Promise<boolean>;
  leerPesoBalanza(): Promise<string>;
}

// Purchasing: suppliers and their order settings, purchases, payables, petty cash.
export interface AlmacenamientoCompras {
  listarProveedores(): Promise<R.Proveedor[]>;
  crearProveedor(nombre: string, rut: string | null): Promise<R.Proveedor>;
  ajustarProveedor(proveedorId: string, plazoEntrega: number, diasCobertura: number): Promise<null>;
  registrarCompra(compra: R.Compra): Promise<null>;
  comprasRecientes(limite: number): Promise<R.CompraReciente[]>;
  cuentasPorPagar(): Promise<R.CuentaPorPagar[]>;
  pagarProveedor(terminal: string, pago: R.PagoProveedor): Promise<null>;
  estadoCajaChica(limite: number): Promise<R.EstadoCajaChica>;
  operarCajaChica(terminal: string, operacion: R.OperacionCajaChica): Promise<null>;
}

// Stock: counts, shrinkage, the kardex.
export interface AlmacenamientoInventario {
  iniciarInventario(terminal: string, alcance: string): Promise<string>;
  inventarioAbierto(): Promise<R.InventarioAbierto | null>;
  contarInventario(inventarioId: string, productoId: string, contado: number): Promise<null>;
  cerrarInventario(terminal: string, inventarioId: string): Promise<R.CierreInventario>;
  registrarMerma(merma: R.Merma): Promise<number>;
  mermasRecientes(limite: number): Promise<R.MermaReciente[]>;
  kardex(productoId: string, limite: number): Promise<R.Kardex>;
}

// Reports: critical products, the day, profit, suggested orders.
export interface AlmacenamientoReportes {
  productosCriticos(desde: string, limite: number): Promise<R.ProductoCritico[]>;
  resumenDia(fecha: string): Promise<R.ResumenDia>;
  ganancias(desde: string, hasta: string): Promise<R.Ganancias>;
  pedidosSugeridos(desde: string): Promise<R.PedidoSugerido[]>;
}

export interface Almacenamiento
  extends AlmacenamientoUsuarios,
    AlmacenamientoNube,
    AlmacenamientoCatalogo,
    AlmacenamientoVentas,
    AlmacenamientoCompras,
    AlmacenamientoInventario,
    AlmacenamientoReportes {
  // The update check: null when there is no update.
  buscarActualizacion(): Promise<OfertaActualizacion | null>;
}

// How an implementation is built: one maker per area, each given what that implementation
// works with (the adapter its call of the bridge, the demonstration its collections).
export interface AreasAlmacenamiento<Con> {
  usuarios(con: Con): AlmacenamientoUsuarios;
  nube(con: Con): AlmacenamientoNube;
  catalogo(con: Con): AlmacenamientoCatalogo;
  ventas(con: Con): AlmacenamientoVentas;
  compras(con: Con): AlmacenamientoCompras;
  inventario(con: Con): AlmacenamientoInventario;
  reportes(con: Con): AlmacenamientoReportes;
}

// The storage made of an implementation's areas and its update check.
export function unirAreas<Con>(
  areas: AreasAlmacenamiento<Con>,
  con: Con,
  buscarActualizacion: Almacenamiento['buscarActualizacion'],
): Almacenamiento {
  return {
    ...areas.usuarios(con),
    ...areas.nube(con),
    ...areas.catalogo(con),
    ...areas.ventas(con),
    ...areas.compras(con),
    ...areas.inventario(con),
    ...areas.reportes(con),
    buscarActualizacion,
  };
}
