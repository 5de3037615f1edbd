import { describe, expect, it } from 'vitest';

import { AdaptadorComandos } from '../../src/almacenamiento/adaptador';
import type { Almacenamiento } from '../../src/almacenamiento/almacenamiento';
import type { Puente } from '../../src/almacenamiento/puente';

interface Llamada {
  comando: string;
  argumentos: Record<string, unknown>;
}

// A bridge that records every call and answers what the test tells it to.
function puenteQueGraba(responder: (l: Llamada) => Promise<unknown> = async () => null) {
  const llamadas: Llamada[] = [];
  const canales: Array<(evento: unknown) => void> = [];
  const puente: Puente = {
    invocar(comando, argumentos) {
      const llamada = { comando, argumentos };
      llamadas.push(llamada);
      return responder(llamada);
    },
    canal(alEvento) {
      canales.push(alEvento);
      return 40 + canales.length;
    },
  };
  return { puente, llamadas, canales };
}

// operation, command, argument keys in order.
const kOperaciones: ReadonlyArray<readonly [keyof Almacenamiento, string, readonly string[]]> = [
  ['hayUsuarios', 'hay_usuarios', []],
  ['listarUsuarios', 'listar_usuarios', []],
  ['crearUsuario', 'crear_usuario', ['usuario']],
  ['modificarUsuario', 'modificar_usuario', ['id', 'cambios']],
  ['iniciarSesion', 'iniciar_sesion', ['id', 'pin']],
  ['cerrarSesion', 'cerrar_sesion', []],
  ['autorizar', 'autorizar', ['accion', 'pin']],
  ['registrarEvento', 'registrar_evento', ['evento']],
  ['estadoSincronizacion', 'estado_sincronizacion', []],
  ['crearSolicitud', 'crear_solicitud', ['solicitud']],
  ['listarSolicitudes', 'listar_solicitudes', ['limite']],
  ['solicitudesNube', 'solicitudes_nube', []],
  ['ayudaRemota', 'ayuda_remota', []],
  ['progresoPrimerosPasos', 'progreso_primeros_pasos', []],
  ['ocultarPrimerosPasos', 'ocultar_primeros_pasos', ['oculto']],
  ['sugerirCodigo', 'sugerir_codigo', []],
  ['crearProducto', 'crear_producto', ['terminal', 'producto']],
  ['modificarProducto', 'modificar_producto', ['terminal', 'id', 'cambios']],
  ['guardarPreciosEspeciales', 'guardar_precios_especiales', ['productoId', 'precios']],
  ['listarCategorias', 'listar_categorias', []],
  ['listarDepartamentos', 'listar_departamentos', []],
  ['guardarCategoria', 'guardar_categoria', ['terminal', 'categoria']],
  ['guardarDepartamento', 'guardar_departamento', ['terminal', 'departamento']],
  ['listarPromociones', 'listar_promociones', []],
  ['guardarPromocion', 'guardar_promocion', ['terminal', 'promocion']],
  ['componentesPack', 'componentes_pack', ['packId']],
  ['guardarPack', 'guardar_pack', ['terminal', 'packId', 'componentes']],
  ['listarProveedores', 'listar_proveedores', []],
  ['crearProveedor', 'crear_proveedor', ['nombre', 'rut']],
  ['registrarCompra', 'registrar_compra', ['compra']],
  ['comprasRecientes', 'compras_recientes', ['limite']],
  ['cuentasPorPagar', 'cuentas_por_pagar', []],
  ['pagarProveedor', 'pagar_proveedor', ['terminal', 'pago']],
  ['estadoCajaChica', 'estado_caja_chica', ['limite']],
  ['operarCajaChica', 'operar_caja_chica', ['terminal', 'operacion']],
  ['registrarMerma', 'registrar_merma', ['merma']],
  ['mermasRecientes', 'mermas_recientes', ['limite']],
  ['productosCriticos', 'productos_criticos', ['desde', 'limite']],
  ['iniciarInventario', 'iniciar_inventario', ['terminal', 'alcance']],
  ['inventarioAbierto', 'inventario_abierto', []],
  ['contarInventario', 'contar_inventario', ['inventarioId', 'productoId', 'contado']],
  ['cerrarInventario', 'cerrar_inventario', ['terminal', 'inventarioId']],
  ['pedidosSugeridos', 'pedidos_sugeridos', ['desde']],
  ['ajustarProveedor', 'ajustar_proveedor', ['proveedorId', 'plazoEntrega', 'diasCobertura']],
  ['kardex', 'kardex', ['productoId', 'limite']],
  ['resumenDia', 'resumen_dia', ['fecha']],
  ['ganancias', 'ganancias', ['desde', 'hasta']],
  ['buscarPorCodigo', 'buscar_por_codigo', ['codigo']],
  ['buscarProductos', 'buscar_productos', ['texto', 'limite']],
  ['registrarVenta', 'registrar_venta', ['venta']],
  ['ventasRecientes', 'ventas_recientes', ['limite']],
  ['obtenerVenta', 'obtener_venta', ['id']],
  ['registrarDevolucion', 'registrar_devolucion', ['devolucion']],
  ['resumenTurno', 'resumen_turno', ['terminal']],
  ['cerrarTurno', 'cerrar_turno', ['terminal', 'conteo', 'fondoSiguiente']],
  ['registrarMovimientoCaja', 'registrar_movimiento_caja', ['terminal', 'movimiento']],
  ['buscarClientes', 'buscar_clientes', ['texto', 'limite']],
  ['crearCliente', 'crear_cliente', ['cliente']],
  ['estadoCuenta', 'estado_cuenta', ['clienteId', 'limite']],
  ['abonarCliente', 'abonar_cliente', ['terminal', 'clienteId', 'monto']],
  ['configuracionBalanza', 'configuracion_balanza', []],
  ['imprimirTicket', 'imprimir_ticket', ['lineas', 'abrirCajon']],
  ['leerPesoBalanza', 'leer_peso_balanza', []],
];

type Operacion = (...valores: unknown[]) => Promise<unknown>;

describe('AdaptadorComandos', () => {
  it('covers the 63 commands and the update check, nothing more', () => {
    const operaciones = Object.keys(new AdaptadorComandos(puenteQueGraba().puente));
    expect(new Set(kOperaciones.map(([, comando]) => comando)).size).toBe(63);
    expect(operaciones.sort()).toEqual([...kOperaciones.map(([op]) => op), 'buscarActualizacion'].sort());
  });

  it.each(kOperaciones)('%s calls %s once with its keys in order', async (operacion, comando, claves) => {
    const { puente, llamadas } = puenteQueGraba(async () => ({ respuesta: comando }));
    const adaptador = new AdaptadorComandos(puente);
    // A distinct value per parameter, so that a swapped pair shows.
    const valores = claves.map((clave, idx) => ({ clave, idx }));

    const respuesta = await (adaptador[operacion] as Operacion)(...valores);

    expect(llamadas).toHaveLength(1);
    expect(llamadas[0].comando).toBe(comando);
    expect(Object.keys(llamadas[0].argumentos)).toEqual(claves);
    expect(Object.values(llamadas[0].argumentos)).toEqual(valores);
    expect(respuesta).toEqual({ respuesta: comando });
  });

  it('hands back the bridge promise unchanged, rejection text included', async () => {
    const { puente } = puenteQueGraba(async ({ comando }) => {
      if (comando === 'iniciar_sesion') throw 'PIN incorrecto';
      return null;
    });
    const adaptador = new AdaptadorComandos(puente);
    await expect(adaptador.iniciarSesion('u1', '0000')).rejects.toBe('PIN incorrecto');
    await expect(adaptador.cerrarSesion()).resolves.toBeNull();
  });

  it('does not wait for one reply before sending the next call', async () => {
    const pendientes: Array<(v: unknown) => void> = [];
    const { puente, llamadas } = puenteQueGraba(() => new Promise((resolver) => pendientes.push(resolver)));
    const adaptador = new AdaptadorComandos(puente);
    const primera = adaptador.ganancias('2025-01-01', '2025-01-31');
    const segunda = adaptador.ganancias('2024-12-01', '2024-12-31');
    expect(llamadas).toHaveLength(2);
    pendientes[1]('diciembre');
    pendientes[0]('enero');
    await expect(segunda).resolves.toBe('diciembre');
    await expect(primera).resolves.toBe('enero');
  });
});

describe('buscarActualizacion', () => {
  const manejador = { rid: 7, version: '0.3.0', currentVersion: '0.2.2', body: 'Arreglos', date: '2025-06-01' };

  it('resolves null when the updater has no update', async () => {
    const { puente, llamadas } = puenteQueGraba(async () => null);
    await expect(new AdaptadorComandos(puente).buscarActualizacion()).resolves.toBeNull();
    expect(llamadas).toEqual([{ comando: 'plugin:updater|check', argumentos: {} }]);
  });

  it('offers the version and the notes, null when the feed has none', async () => {
    const conNotas = puenteQueGraba(async () => manejador);
    const oferta = await new AdaptadorComandos(conNotas.puente).buscarActualizacion();
    expect(oferta).toMatchObject({ version: '0.3.0', notas: 'Arreglos' });

    const sinNotas = puenteQueGraba(async () => ({ ...manejador, body: undefined }));
    expect(await new AdaptadorComandos(sinNotas.puente).buscarActualizacion()).toMatchObject({ notas: null });
  });

  it('passes a rejected check on', async () => {
    const { puente } = puenteQueGraba(async () => {
      throw 'Could not fetch a valid release JSON from the remote';
    });
    await expect(new AdaptadorComandos(puente).buscarActualizacion()).rejects.toBe(
      'Could not fetch a valid release JSON from the remote',
    );
  });

  it('installs with a progress channel and the handle, then restarts', async () => {
    const { puente, llamadas, canales } = puenteQueGraba(async ({ comando }) =>
      comando === 'plugin:updater|check' ? manejador : null,
    );
    const oferta = await new AdaptadorComandos(puente).buscarActualizacion();
    await oferta!.instalar();
    canales[0]({ event: 'Progress', data: { chunkLength: 10 } });
    expect(llamadas.slice(1)).toEqual([
      { comando: 'plugin:updater|download_and_install', argumentos: { onEvent: 41, rid: 7 } },
      { comando: 'plugin:process|restart', argumentos: {} },
    ]);
  });

  it('does not restart when the installation fails', async () => {
    const { puente, llamadas } = puenteQueGraba(async ({ comando }) => {
      if (comando === 'plugin:updater|check') return manejador;
      if (comando === 'plugin:updater|download_and_install') throw 'The signature verification failed';
      return null;
    });
    const oferta = await new AdaptadorComandos(puente).buscarActualizacion();
    await expect(oferta!.instalar()).rejects.toBe('The signature verification failed');
    expect(llamadas.map((l) => l.comando)).not.toContain('plugin:process|restart');
  });
});
