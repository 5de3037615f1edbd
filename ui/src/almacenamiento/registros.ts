// The records that the page and the core exchange, as the page's JSON reader gives them.
// Each screen's own Part refines its records; until then a record is an object of named
// values.

type Registro = { readonly [clave: string]: unknown };

export type Rol = 'administrador' | 'supervisor' | 'cajero';

export interface Usuario {
  id: string;
  nombre: string;
  rol: Rol;
  activo: boolean;
}

export type NuevoUsuario = Registro;
export type CambiosUsuario = Registro;
export type Evento = Registro;
export type EstadoSincronizacion = Registro;
export type Solicitud = Registro;
export type ResumenSolicitud = Registro;
export type SolicitudNube = Registro;
export type AyudaRemota = Registro;
export type ProgresoPrimerosPasos = Registro;
export type Producto = Registro;
export type NuevoProducto = Registro;
export type CambiosProducto = Registro;
export type PrecioEspecial = Registro;
export type Categoria = Registro;
export type Departamento = Registro;
export type DatosCategoria = Registro;
export type DatosDepartamento = Registro;
export type Promocion = Registro;
export type DatosPromocion = Registro;
export type ComponentePack = Registro;
export type ComponenteNuevo = Registro;
export type Proveedor = Registro;
export type Compra = Registro;
export type CompraReciente = Registro;
export type CuentaPorPagar = Registro;
export type PagoProveedor = Registro;
export type EstadoCajaChica = Registro;
export type OperacionCajaChica = Registro;
export type Merma = Registro;
export type MermaReciente = Registro;
export type ProductoCritico = Registro;
export type InventarioAbierto = Registro;
export type CierreInventario = Registro;
export type PedidoSugerido = Registro;
export type Kardex = Registro;
export type ResumenDia = Registro;
export type Ganancias = Registro;
export type Venta = Registro;
export type VentaReciente = Registro;
export type VentaDevolvible = Registro;
export type Devolucion = Registro;
export type ResumenTurno = Registro;
export type ConteoDenominacion = Registro;
export type CierreTurno = Registro;
export type MovimientoCaja = Registro;
export type Cliente = Registro;
export type NuevoCliente = Registro;
export type EstadoCuenta = Registro;
export type ConfigBalanza = Registro;
