// `AdaptadorComandos`: each operation is exactly one call of the shell's command bridge,
// with one argument key per parameter, named and ordered like the parameters. The bridge's
// promise is handed back unchanged: no retry, no time limit, no conversion, no cache.

import type { Almacenamiento, OfertaActualizacion } from './almacenamiento';
import type { Puente } from './puente';
import type * as R from '../registros';

// What the shell's updater answers for a pending update.
interface ManejadorActualizacion {
  rid: number;
  version: string;
  currentVersion: string;
  body?: string | null;
  date?: string | null;
}

export class AdaptadorComandos implements Almacenamiento {
  readonly #puente: Puente;

  constructor(puente: Puente) {
    this.#puente = puente;
  }

  #llamar<T>(comando: string, argumentos: Record<string, unknown> = {}): Promise<T> {
    return this.#puente.invocar(comando, argumentos) as Promise<T>;
  }

  // Users and sign-in.
  hayUsuarios(): Promise<boolean> {
    return this.#llamar('hay_usuarios');
  }
  listarUsuarios(): Promise<R.Usuario[]> {
    return this.#llamar('listar_usuarios');
  }
  crearUsuario(usuario: R.NuevoUsuario): Promise<R.Usuario> {
    return this.#llamar('crear_usuario', { usuario });
  }
  modificarUsuario(id: string, cambios: R.CambiosUsuario): Promise<R.Usuario> {
    return this.#llamar('modificar_usuario', { id, cambios });
  }
  iniciarSesion(id: string, pin: string): Promise<R.Usuario> {
    return this.#llamar('iniciar_sesion', { id, pin });
  }
  cerrarSesion(): Promise<null> {
    return this.#llamar('cerrar_sesion');
  }
  autorizar(accion: string, pin: string): Promise<R.Usuario | null> {
    return this.#llamar('autorizar', { accion, pin });
  }

  // Synchronisation, support, usage and onboarding.
  registrarEvento(evento: R.Evento): Promise<null> {
    return this.#llamar('registrar_evento', { evento });
  }
  estadoSincronizacion(): Promise<R.EstadoSincronizacion> {
    return this.#llamar('estado_sincronizacion');
  }
  crearSolicitud(solicitud: R.Solicitud): Promise<null> {
    return this.#llamar('crear_solicitud', { solicitud });
  }
  listarSolicitudes(limite: number): Promise<R.ResumenSolicitud[]> {
    return this.#llamar('listar_solicitudes', { limite });
  }
  solicitudesNube(): Promise<R.SolicitudNube[]> {
    return this.#llamar('solicitudes_nube');
  }
  ayudaRemota(): Promise<R.AyudaRemota> {
    return this.#llamar('ayuda_remota');
  }
  progresoPrimerosPasos(): Promise<R.ProgresoPrimerosPasos> {
    return this.#llamar('progreso_primeros_pasos');
  }
  ocultarPrimerosPasos(oculto: boolean): Promise<null> {
    return this.#llamar('ocultar_primeros_pasos', { oculto });
  }

  // Catalogue.
  sugerirCodigo(): Promise<string> {
    return this.#llamar('sugerir_codigo');
  }
  crearProducto(terminal: string, producto: R.NuevoProducto): Promise<R.Producto> {
    return this.#llamar('crear_producto', { terminal, producto });
  }
  modificarProducto(terminal: string, id: string, cambios: R.CambiosProducto): Promise<R.Producto> {
    return this.#llamar('modificar_producto', { terminal, id, cambios });
  }
  guardarPreciosEspeciales(productoId: string, precios: R.PrecioEspecial[]): Promise<null> {
    return this.#llamar('guardar_precios_especiales', { productoId, precios });
  }
  listarCategorias(): Promise<R.Categoria[]> {
    return this.#llamar('listar_categorias');
  }
  listarDepartamentos(): Promise<R.Departamento[]> {
    return this.#llamar('listar_departamentos');
  }
  guardarCategoria(terminal: string, categoria: R.DatosCategoria): Promise<null> {
    return this.#llamar('guardar_categoria', { terminal, categoria });
  }
  guardarDepartamento(terminal: string, departamento: R.DatosDepartamento): Promise<null> {
    return this.#llamar('guardar_departamento', { terminal, departamento });
  }
  listarPromociones(): Promise<R.Promocion[]> {
    return this.#llamar('listar_promociones');
  }
  guardarPromocion(terminal: string, promocion: R.DatosPromocion): Promise<null> {
    return this.#llamar('guardar_promocion', { terminal, promocion });
  }
  componentesPack(packId: string): Promise<R.ComponentePack[]> {
    return this.#llamar('componentes_pack', { packId });
  }
  guardarPack(terminal: string, packId: string, componentes: R.ComponenteNuevo[]): Promise<null> {
    return this.#llamar('guardar_pack', { terminal, packId, componentes });
  }

  // Purchasing, stock and reports.
  listarProveedores(): Promise<R.Proveedor[]> {
    return this.#llamar('listar_proveedores');
  }
  crearProveedor(nombre: string, rut: string | null): Promise<R.Proveedor> {
    return this.#llamar('crear_proveedor', { nombre, rut });
  }
  registrarCompra(compra: R.Compra): Promise<null> {
    return this.#llamar('registrar_compra', { compra });
  }
  comprasRecientes(limite: number): Promise<R.CompraReciente[]> {
    return this.#llamar('compras_recientes', { limite });
  }
  cuentasPorPagar(): Promise<R.CuentaPorPagar[]> {
    return this.#llamar('cuentas_por_pagar');
  }
  pagarProveedor(terminal: string, pago: R.PagoProveedor): Promise<null> {
    return this.#llamar('pagar_proveedor', { terminal, pago });
  }
  estadoCajaChica(limite: number): Promise<R.EstadoCajaChica> {
    return this.#llamar('estado_caja_chica', { limite });
  }
  operarCajaChica(terminal: string, operacion: R.OperacionCajaChica): Promise<null> {
    return this.#llamar('operar_caja_chica', { terminal, operacion });
  }
  registrarMerma(merma: R.Merma): Promise<number> {
    return this.#llamar('registrar_merma', { merma });
  }
  mermasRecientes(limite: number): Promise<R.MermaReciente[]> {
    return this.#llamar('mermas_recientes', { limite });
  }
  productosCriticos(desde: string, limite: number): Promise<R.ProductoCritico[]> {
    return this.#llamar('productos_criticos', { desde, limite });
  }
  iniciarInventario(terminal: string, alcance: string): Promise<string> {
    return this.#llamar('iniciar_inventario', { terminal, alcance });
  }
  inventarioAbierto(): Promise<R.InventarioAbierto | null> {
    return this.#llamar('inventario_abierto');
  }
  contarInventario(inventarioId: string, productoId: string, contado: number): Promise<null> {
    return this.#llamar('contar_inventario', { inventarioId, productoId, contado });
  }
  cerrarInventario(terminal: string, inventarioId: string): Promise<R.CierreInventario> {
    return this.#llamar('cerrar_inventario', { terminal, inventarioId });
  }
  pedidosSugeridos(desde: string): Promise<R.PedidoSugerido[]> {
    return this.#llamar('pedidos_sugeridos', { desde });
  }
  ajustarProveedor(proveedorId: string, plazoEntrega: number, diasCobertura: number): Promise<null> {
    return this.#llamar('ajustar_proveedor', { proveedorId, plazoEntrega, diasCobertura });
  }
  kardex(productoId: string, limite: number): Promise<R.Kardex> {
    return this.#llamar('kardex', { productoId, limite });
  }
  resumenDia(fecha: string): Promise<R.ResumenDia> {
    return this.#llamar('resumen_dia', { fecha });
  }
  ganancias(desde: string, hasta: string): Promise<R.Ganancias> {
    return this.#llamar('ganancias', { desde, hasta });
  }

  // Sales and checkout.
  buscarPorCodigo(codigo: string): Promise<R.Producto[]> {
    return this.#llamar('buscar_por_codigo', { codigo });
  }
  buscarProductos(texto: string, limite: number): Promise<R.Producto[]> {
    return this.#llamar('buscar_productos', { texto, limite });
  }
  registrarVenta(venta: R.Venta): Promise<string> {
    return this.#llamar('registrar_venta', { venta });
  }
  ventasRecientes(limite: number): Promise<R.VentaReciente[]> {
    return this.#llamar('ventas_recientes', { limite });
  }
  obtenerVenta(id: string): Promise<R.VentaDevolvible | null> {
    return this.#llamar('obtener_venta', { id });
  }
  registrarDevolucion(devolucion: R.Devolucion): Promise<string> {
    return this.#llamar('registrar_devolucion', { devolucion });
  }
  resumenTurno(terminal: string): Promise<R.ResumenTurno | null> {
    return this.#llamar('resumen_turno', { terminal });
  }
  cerrarTurno(terminal: string, conteo: R.ConteoDenominacion[], fondoSiguiente: number): Promise<R.CierreTurno> {
    return this.#llamar('cerrar_turno', { terminal, conteo, fondoSiguiente });
  }
  registrarMovimientoCaja(terminal: string, movimiento: R.MovimientoCaja): Promise<null> {
    return this.#llamar('registrar_movimiento_caja', { terminal, movimiento });
  }
  buscarClientes(texto: string, limite: number): Promise<R.Cliente[]> {
    return this.#llamar('buscar_clientes', { texto, limite });
  }
  crearCliente(cliente: R.NuevoCliente): Promise<R.Cliente> {
    return this.#llamar('crear_cliente', { cliente });
  }
  estadoCuenta(clienteId: string, limite: number): Promise<R.EstadoCuenta> {
    return this.#llamar('estado_cuenta', { clienteId, limite });
  }
  abonarCliente(terminal: string, clienteId: string, monto: number): Promise<R.Cliente> {
    return this.#llamar('abonar_cliente', { terminal, clienteId, monto });
  }
  configuracionBalanza(): Promise<R.ConfigBalanza | null> {
    return this.#llamar('configuracion_balanza');
  }
  imprimirTicket(lineas: string[], abrirCajon: boolean): Promise<boolean> {
    return this.#llamar('imprimir_ticket', { lineas, abrirCajon });
  }
  leerPesoBalanza(): Promise<string> {
    return this.#llamar('leer_peso_balanza');
  }

  // The update check, through the shell's updater and process plugins.
  async buscarActualizacion(): Promise<OfertaActualizacion | null> {
    const manejador = await this.#llamar<ManejadorActualizacion | null>('plugin:updater|check');
    if (!manejador) return null;
    return {
      version: manejador.version,
      notas: manejador.body ?? null,
      instalar: async () => {
        // Progress events are received and dropped.
        const onEvent = this.#puente.canal(() => {});
        await this.#llamar('plugin:updater|download_and_install', { onEvent, rid: manejador.rid });
        await this.#llamar('plugin:process|restart');
      },
    };
  }
}
