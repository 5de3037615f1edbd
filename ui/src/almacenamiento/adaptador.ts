// `AdaptadorComandos`: each operation is exactly one call of the shell's command bridge,
// with one argument key per parameter, named and ordered like the parameters. The bridge's
// promise is handed back unchanged: no retry, no time limit, no conversion, no cache.

import { unirAreas, type Almacenamiento, type AreasAlmacenamiento, type OfertaActualizacion } from './almacenamiento';
import type { Puente } from './puente';

// One call of the bridge; the reply's type is the operation's.
type Llamar = <T>(comando: string, argumentos?: Record<string, unknown>) => Promise<T>;

// What the shell's updater answers for a pending update.
interface ManejadorActualizacion {
  rid: number;
  version: string;
  currentVersion: string;
  body?: string | null;
  date?: string | null;
}

// Each area's operations as calls of the bridge.
const areasPorComandos: AreasAlmacenamiento<Llamar> = {
  usuarios: (llamar) => ({
    hayUsuarios: () => llamar('hay_usuarios'),
    listarUsuarios: () => llamar('listar_usuarios'),
    crearUsuario: (usuario) => llamar('crear_usuario', { usuario }),
    modificarUsuario: (id, cambios) => llamar('modificar_usuario', { id, cambios }),
    iniciarSesion: (id, pin) => llamar('iniciar_sesion', { id, pin }),
    cerrarSesion: () => llamar('cerrar_sesion'),
    autorizar: (accion, pin) => llamar('autorizar', { accion, pin }),
  }),

  nube: (llamar) => ({
    registrarEvento: (evento) => llamar('registrar_evento', { evento }),
    estadoSincronizacion: () => llamar('estado_sincronizacion'),
    crearSolicitud: (solicitud) => llamar('crear_solicitud', { solicitud }),
    listarSolicitudes: (limite) => llamar('listar_solicitudes', { limite }),
    solicitudesNube: () => llamar('solicitudes_nube'),
    ayudaRemota: () => llamar('ayuda_remota'),
    progresoPrimerosPasos: () => llamar('progreso_primeros_pasos'),
    ocultarPrimerosPasos: (oculto) => llamar('ocultar_primeros_pasos', { oculto }),
  }),

  catalogo: (llamar) => ({
    sugerirCodigo: () => llamar('sugerir_codigo'),
    crearProducto: (terminal, producto) => llamar('crear_producto', { terminal, producto }),
    modificarProducto: (terminal, id, cambios) => llamar('modificar_producto', { terminal, id, cambios }),
    guardarPreciosEspeciales: (productoId, precios) => llamar('guardar_precios_especiales', { productoId, precios }),
    listarCategorias: () => llamar('listar_categorias'),
    listarDepartamentos: () => llamar('listar_departamentos'),
    guardarCategoria: (terminal, categoria) => llamar('guardar_categoria', { terminal, categoria }),
    guardarDepartamento: (terminal, departamento) => llamar('guardar_departamento', { terminal, departamento }),
    listarPromociones: () => llamar('listar_promociones'),
    guardarPromocion: (terminal, promocion) => llamar('guardar_promocion', { terminal, promocion }),
    componentesPack: (packId) => llamar('componentes_pack', { packId }),
    guardarPack: (terminal, packId, componentes) => llamar('guardar_pack', { terminal, packId, componentes }),
  }),

  ventas: (llamar) => ({
    buscarPorCodigo: (codigo) => llamar('buscar_por_codigo', { codigo }),
    buscarProductos: (texto, limite) => llamar('buscar_productos', { texto, limite }),
    registrarVenta: (venta) => llamar('registrar_venta', { venta }),
    ventasRecientes: (limite) => llamar('ventas_recientes', { limite }),
    obtenerVenta: (id) => llamar('obtener_venta', { id }),
    registrarDevolucion: (devolucion) => llamar('registrar_devolucion', { devolucion }),
    resumenTurno: (terminal) => llamar('resumen_turno', { terminal }),
    cerrarTurno: (terminal, conteo, fondoSiguiente) => llamar('cerrar_turno', { terminal, conteo, fondoSiguiente }),
    registrarMovimientoCaja: (terminal, movimiento) => llamar('registrar_movimiento_caja', { terminal, movimiento }),
    buscarClientes: (texto, limite) => llamar('buscar_clientes', { texto, limite }),
    crearCliente: (cliente) => llamar('crear_cliente', { cliente }),
    estadoCuenta: (clienteId, limite) => llamar('estado_cuenta', { clienteId, limite }),
    abonarCliente: (terminal, clienteId, monto) => llamar('abonar_cliente', { terminal, clienteId, monto }),
    configuracionBalanza: () => llamar('configuracion_balanza'),
    imprimirTicket: (lineas, abrirCajon) => llamar('imprimir_ticket', { lineas, abrirCajon }),
    leerPesoBalanza: () => llamar('leer_peso_balanza'),
  }),

  compras: (llamar) => ({
    listarProveedores: () => llamar('listar_proveedores'),
    crearProveedor: (nombre, rut) => llamar('crear_proveedor', { nombre, rut }),
    ajustarProveedor: (proveedorId, plazoEntrega, diasCobertura) =>
      llamar('ajustar_proveedor', { proveedorId, plazoEntrega, diasCobertura }),
    registrarCompra: (compra) => llamar('registrar_compra', { compra }),
    comprasRecientes: (limite) => llamar('compras_recientes', { limite }),
    cuentasPorPagar: () => llamar('cuentas_por_pagar'),
    pagarProveedor: (terminal, pago) => llamar('pagar_proveedor', { terminal, pago }),
    estadoCajaChica: (limite) => llamar('estado_caja_chica', { limite }),
    operarCajaChica: (terminal, operacion) => llamar('operar_caja_chica', { terminal, operacion }),
  }),

  inventario: (llamar) => ({
    iniciarInventario: (terminal, alcance) => llamar('iniciar_inventario', { terminal, alcance }),
    inventarioAbierto: () => llamar('inventario_abierto'),
    contarInventario: (inventarioId, productoId, contado) => llamar('contar_inventario', { inventarioId, productoId, contado }),
    cerrarInventario: (terminal, inventarioId) => llamar('cerrar_inventario', { terminal, inventarioId }),
    registrarMerma: (merma) => llamar('registrar_merma', { merma }),
    mermasRecientes: (limite) => llamar('mermas_recientes', { limite }),
    kardex: (productoId, limite) => llamar('kardex', { productoId, limite }),
  }),

  reportes: (llamar) => ({
    productosCriticos: (desde, limite) => llamar('productos_criticos', { desde, limite }),
    resumenDia: (fecha) => llamar('resumen_dia', { fecha }),
    ganancias: (desde, hasta) => llamar('ganancias', { desde, hasta }),
    pedidosSugeridos: (desde) => llamar('pedidos_sugeridos', { desde }),
  }),
};

// The update check, through the shell's updater and process plugins.
async function buscarActualizacion(puente: Puente, llamar: Llamar): Promise<OfertaActualizacion | null> {
  const manejador = await llamar<ManejadorActualizacion | null>('plugin:updater|check');
  if (!manejador) return null;
  return {
    version: manejador.version,
    notas: manejador.body ?? null,
    instalar: async () => {
      // Progress events are received and dropped.
      const onEvent = puente.canal(() => {});
      await llamar('plugin:updater|download_and_install', { onEvent, rid: manejador.rid });
      await llamar('plugin:process|restart');
    },
  };
}

// A class, so that `new` makes one; each adapter is given the operations of the areas above
// (the interface of the same name tells the compiler so).
export interface AdaptadorComandos extends Almacenamiento {}

export class AdaptadorComandos {
  constructor(puente: Puente) {
    function llamar<T>(comando: string, argumentos: Record<string, unknown> = {}): Promise<T> {
      return puente.invocar(comando, argumentos) as Promise<T>;
    }
    Object.assign(this, unirAreas(areasPorComandos, llamar, () => buscarActualizacion(puente, llamar)));
  }
}
