import { describe, expect, it } from 'vitest';

import { AlmacenamientoDemo, codigoBarrasDemo } from '../../src/almacenamiento/demo';
import type { Producto } from '../../src/registros';
import { armarDevolucion, armarVenta, type LineaCarrito } from '../../src/reglas/calculo';
import { reglasRegionales } from '../../src/reglas/regionales';

const ana = { nombre: 'Ana Pérez', rol: 'administrador', pin: '4821' };
const carla = { nombre: 'Carla Rojas', rol: 'cajero', pin: '5930' };
const sergio = { nombre: 'Sergio Muñoz', rol: 'supervisor', pin: '7314' };

async function fallo(p: Promise<unknown>): Promise<string> {
  try {
    await p;
  } catch (e) {
    expect(e).toBeInstanceOf(Error); // the screens show its message
    return (e as Error).message;
  }
  throw new Error('it did not fail');
}

const linea = (p: Producto, cantidad: number): LineaCarrito => ({
  productoId: p.id,
  codigo: p.codigo,
  nombre: p.nombre,
  precioUnitario: p.precioUnitario,
  cantidad,
});

describe('users of the demonstration', () => {
  it('a fresh demonstration has no user, and the first one must be an administrator', async () => {
    const demo = new AlmacenamientoDemo();
    expect(await demo.hayUsuarios()).toBe(false);
    expect(await fallo(demo.crearUsuario(carla))).toBe('El primer usuario debe ser administrador.');
    const u = await demo.crearUsuario({ ...ana, nombre: '  Ana Pérez ' });
    expect(u).toEqual({ id: 'usuario-1', nombre: 'Ana Pérez', rol: 'administrador', activo: true });
  });

  it.each([
    [{ nombre: 'A', rol: 'cajero', pin: '5930' }, 'Escribe el nombre (al menos 2 letras).'],
    [{ nombre: 'Bea', rol: 'cajero', pin: '59a0' }, 'El PIN solo lleva números.'],
    [{ nombre: 'Bea', rol: 'cajero', pin: '1234' }, 'Ese PIN es muy fácil de adivinar. Elige otro.'],
    [{ nombre: 'Bea', rol: 'cajero', pin: '4821' }, 'Ese PIN no está disponible. Elige otro.'],
  ])('creating %o is refused', async (nuevo, texto) => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana] });
    await demo.iniciarSesion('usuario-1', '4821');
    expect(await fallo(demo.crearUsuario(nuevo))).toBe(texto);
    expect(await demo.listarUsuarios()).toHaveLength(1);
  });

  it('only a signed-in administrator creates users once one exists; the starting users skip that check', async () => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana, carla] });
    expect(await fallo(demo.crearUsuario(sergio))).toBe('Solo un administrador puede administrar usuarios');
    await demo.iniciarSesion('usuario-2', '5930');
    expect(await fallo(demo.crearUsuario(sergio))).toBe('Solo un administrador puede administrar usuarios');
    await demo.iniciarSesion('usuario-1', '4821');
    expect((await demo.crearUsuario(sergio)).id).toBe('usuario-3');
  });

  it('lists active users first, then by name, never with the PIN', async () => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana, sergio, carla, { nombre: 'Álvaro', rol: 'cajero', pin: '8402' }] });
    await demo.modificarUsuario('usuario-3', { nombre: 'Carla Rojas', rol: 'cajero', activo: false });
    const lista = await demo.listarUsuarios();
    expect(lista.map((u) => u.nombre)).toEqual(['Álvaro', 'Ana Pérez', 'Sergio Muñoz', 'Carla Rojas']);
    expect(lista.some((u) => 'pin' in u)).toBe(false);
  });

  it.each([
    ['nadie', { nombre: 'X y', rol: 'cajero', activo: true }, 'El usuario no existe'],
    ['usuario-1', { nombre: 'Ana Pérez', rol: 'cajero', activo: true }, 'Debe quedar al menos un administrador activo.'],
    ['usuario-1', { nombre: 'Ana Pérez', rol: 'administrador', activo: false }, 'Debe quedar al menos un administrador activo.'],
    ['usuario-2', { nombre: 'Carla Rojas', rol: 'cajero', activo: true, pin: '4821' }, 'Ese PIN no está disponible. Elige otro.'],
    ['usuario-2', { nombre: 'Carla Rojas', rol: 'cajero', activo: true, pin: '9999' }, 'Ese PIN es muy fácil de adivinar. Elige otro.'],
    ['usuario-2', { nombre: ' ', rol: 'cajero', activo: true }, 'Escribe el nombre (al menos 2 letras).'],
  ])('changing %s to %o is refused', async (id, cambios, texto) => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana, carla] });
    expect(await fallo(demo.modificarUsuario(id, cambios))).toBe(texto);
    expect(await demo.iniciarSesion('usuario-2', '5930')).toMatchObject({ rol: 'cajero', activo: true });
  });

  it('a change without a PIN keeps the old one; a deactivated user can no longer sign in', async () => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana, carla] });
    expect(await demo.modificarUsuario('usuario-2', { nombre: ' Carla R. ', rol: 'supervisor', activo: true, pin: null })).toEqual({
      id: 'usuario-2',
      nombre: 'Carla R.',
      rol: 'supervisor',
      activo: true,
    });
    expect((await demo.iniciarSesion('usuario-2', '5930')).nombre).toBe('Carla R.');
    await demo.modificarUsuario('usuario-2', { nombre: 'Carla R.', rol: 'supervisor', activo: false });
    expect(await fallo(demo.iniciarSesion('usuario-2', '5930'))).toBe('PIN incorrecto');
    // Inactive users no longer hold their PIN.
    await demo.iniciarSesion('usuario-1', '4821');
    expect((await demo.crearUsuario({ nombre: 'Nueva', rol: 'cajero', pin: '5930' })).id).toBe('usuario-3');
  });

  it('signing in knows no lock-out', async () => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana] });
    for (let i = 0; i < 7; i++) expect(await fallo(demo.iniciarSesion('usuario-1', '0000'))).toBe('PIN incorrecto');
    expect((await demo.iniciarSesion('usuario-1', '4821')).nombre).toBe('Ana Pérez');
    expect(await demo.cerrarSesion()).toBeNull();
  });

  it.each([
    ['7314', 'devolucion', 'Sergio Muñoz'],
    ['7314', 'administrar_usuarios', null], // a supervisor cannot allow user management
    ['4821', 'administrar_usuarios', 'Ana Pérez'],
    ['5930', 'descuento', null], // a cashier's own PIN allows nothing
    ['0000', 'descuento', null],
  ])('authorising with %s for %s answers %s', async (pin, accion, nombre) => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana, carla, sergio] });
    const r = await demo.autorizar(accion, pin);
    expect(r?.nombre ?? null).toBe(nombre);
  });
});

describe('the till of the demonstration', () => {
  const instante = new Date(Date.UTC(2025, 4, 6, 15, 0));

  it('one scan of the shared barcode finds the two colas; names are found in any form', async () => {
    const demo = new AlmacenamientoDemo();
    expect((await demo.buscarPorCodigo(` ${codigoBarrasDemo} `)).map((p) => p.nombre)).toEqual([
      'Bebida cola 1,5 L',
      'Bebida cola zero 1,5 L',
    ]);
    expect((await demo.buscarPorCodigo('1004')).map((p) => p.nombre)).toEqual(['Aceite vegetal 1 L']);
    for (const texto of ['aceite vegetal', 'ACEITE', 'vegetal áceite', 'aceite  1 l']) {
      expect((await demo.buscarProductos(texto, 8)).map((p) => p.nombre)).toEqual(['Aceite vegetal 1 L']);
    }
    expect((await demo.buscarProductos('100', 50)).map((p) => p.codigo).sort()).toEqual(
      ['1001', '1002', '1003', '1004', '1005', '1006', '1007', '1008', '1009'],
    );
    expect(await demo.buscarProductos('   ', 8)).toEqual([]);
  });

  it('sales and returns share the folios of a terminal, move stock and the shift', async () => {
    const demo = new AlmacenamientoDemo();
    const [cola] = await demo.buscarPorCodigo('1001');
    const venta = armarVenta('CAJA01', [linea(cola, 3)], 'efectivo', 10000, reglasRegionales, instante);
    expect(await demo.registrarVenta(venta)).toBe('CAJA01-000001');
    expect((await demo.buscarPorCodigo('1001'))[0].stock).toBe(21);

    const origen = (await demo.obtenerVenta(venta.id))!;
    expect(origen).toMatchObject({ folio: 'CAJA01-000001', totalCobrado: 5670, reembolsado: 0 });
    const devolucion = armarDevolucion({
      origen,
      cantidades: { [origen.lineas[0].id]: 1 },
      terminal: 'CAJA01',
      reglas: reglasRegionales,
      instante,
    });
    expect(await demo.registrarDevolucion(devolucion)).toBe('CAJA01-000002');
    expect((await demo.buscarPorCodigo('1001'))[0].stock).toBe(22);
    expect((await demo.obtenerVenta(venta.id))!.lineas[0].devuelta).toBe(1);

    const recientes = await demo.ventasRecientes(15);
    expect(recientes.map((r) => [r.folio, r.tipo, r.total])).toEqual([
      ['CAJA01-000002', 'devolucion', -1890],
      ['CAJA01-000001', 'venta', 5670],
    ]);
    const turno = (await demo.resumenTurno('CAJA01'))!;
    expect(turno).toMatchObject({ turnoId: 'turno-CAJA01-1', numero: 1, fondoInicial: 0, ventas: 1, efectivoEsperado: 5670 - 1890 });
    expect(await demo.obtenerVenta('desconocida')).toBeNull();
  });

  it.each([
    [{ [0]: 3 }, 'No se pueden devolver 3 de «Leche entera 1 L»'],
    ['otra', 'Una línea no pertenece a la venta original'],
  ] as const)('a return asking %o is refused and changes nothing', async (pedido, texto) => {
    const demo = new AlmacenamientoDemo();
    const [leche] = await demo.buscarPorCodigo('1002');
    const venta = armarVenta('CAJA01', [linea(leche, 2)], 'debito', null, reglasRegionales, instante);
    await demo.registrarVenta(venta);
    const origen = (await demo.obtenerVenta(venta.id))!;
    const devolucion = armarDevolucion({ origen, cantidades: { [origen.lineas[0].id]: 1 }, terminal: 'CAJA01', reglas: reglasRegionales, instante });
    if (pedido === 'otra') devolucion.lineas[0].lineaOrigenId = 'otra';
    else devolucion.lineas[0].cantidad = pedido[0];
    expect(await fallo(demo.registrarDevolucion(devolucion))).toBe(texto);
    expect((await demo.buscarPorCodigo('1002'))[0].stock).toBe(34);
    expect(await demo.ventasRecientes(5)).toHaveLength(1);
  });

  it('a refund above what is left of the sale is refused', async () => {
    const demo = new AlmacenamientoDemo();
    const [leche] = await demo.buscarPorCodigo('1002');
    const venta = armarVenta('CAJA01', [linea(leche, 2)], 'debito', null, reglasRegionales, instante);
    await demo.registrarVenta(venta);
    const origen = (await demo.obtenerVenta(venta.id))!;
    const devolucion = armarDevolucion({ origen, cantidades: { [origen.lineas[0].id]: 1 }, terminal: 'CAJA01', reglas: reglasRegionales, instante });
    devolucion.pago.totalCobrado = 2301;
    expect(await fallo(demo.registrarDevolucion(devolucion))).toBe('El reembolso supera lo que queda por devolver de la venta');
    expect(await fallo(demo.registrarDevolucion({ ...devolucion, ventaOrigenId: 'x' }))).toBe('No existe la venta que se quiere devolver');
  });

  it('a sale on credit needs its customer within the limit, and charges the account', async () => {
    const demo = new AlmacenamientoDemo();
    const cliente = await demo.crearCliente({ nombre: ' Rosa ', rut: ' ', telefono: null, limiteCredito: 2000 });
    expect(cliente).toEqual({ id: 'cliente-1', nombre: 'Rosa', rut: null, telefono: null, limiteCredito: 2000, saldo: 0 });
    const [chicle] = await demo.buscarPorCodigo('1007');
    const sinCliente = armarVenta('CAJA01', [linea(chicle, 2)], 'fiado', null, reglasRegionales, instante);
    expect(await fallo(demo.registrarVenta(sinCliente))).toBe('Elige el cliente para vender fiado');
    const mucho = armarVenta('CAJA01', [linea(chicle, 20)], 'fiado', null, reglasRegionales, instante, 'cliente-1');
    expect(await fallo(demo.registrarVenta(mucho))).toBe('Rosa superaría su límite de fiado');
    expect((await demo.buscarPorCodigo('1007'))[0].stock).toBe(100);

    const venta = armarVenta('CAJA01', [linea(chicle, 10)], 'fiado', null, reglasRegionales, instante, 'cliente-1');
    const folio = await demo.registrarVenta(venta);
    const cuenta = await demo.estadoCuenta('cliente-1', 30);
    expect(cuenta.cliente.saldo).toBe(1350);
    expect(cuenta.movimientos).toEqual([{ tipo: 'cargo', monto: 1350, motivo: `Venta ${folio}`, ocurridoEn: venta.creadaEn }]);

    expect(await fallo(demo.abonarCliente('CAJA01', 'cliente-1', 1351))).toBe('Rosa debe 1350: el abono no puede ser mayor');
    expect(await fallo(demo.abonarCliente('CAJA01', 'cliente-1', 0))).toBe('El monto debe ser mayor que cero');
    expect((await demo.abonarCliente('CAJA01', 'cliente-1', 350)).saldo).toBe(1000);
    expect((await demo.resumenTurno('CAJA01'))!.entradas).toBe(350);
    expect(await demo.buscarClientes('ROSA', 6)).toHaveLength(1);
  });

  it('closing a shift checks the count and the float, then opens the next one with it', async () => {
    const demo = new AlmacenamientoDemo();
    expect(await fallo(demo.cerrarTurno('CAJA01', [], 0))).toBe('No hay un turno abierto en esta caja');
    await demo.registrarMovimientoCaja('CAJA01', { tipo: 'entrada', monto: 5000, motivo: 'sencillo' });
    expect(await fallo(demo.registrarMovimientoCaja('CAJA01', { tipo: 'salida', monto: 0, motivo: 'nada' }))).toBe(
      'El monto debe ser mayor que cero',
    );
    expect(await fallo(demo.registrarMovimientoCaja('CAJA01', { tipo: 'salida', monto: 10, motivo: ' x ' }))).toBe(
      'Escribe el motivo (por ejemplo «pago a proveedor»)',
    );
    expect(await fallo(demo.cerrarTurno('CAJA01', [{ valor: 1000, cantidad: -1 }], 0))).toBe('Cantidad inválida para $1000: -1');
    expect(await fallo(demo.cerrarTurno('CAJA01', [{ valor: 1000, cantidad: 4 }], 4001))).toBe(
      'El fondo para el próximo turno no puede ser mayor que lo contado',
    );
    expect(await fallo(demo.cerrarTurno('CAJA01', [{ valor: 1000, cantidad: 4 }], -1))).toBe(
      'El fondo para el próximo turno debe ser un monto positivo',
    );
    const cierre = await demo.cerrarTurno('CAJA01', [{ valor: 1000, cantidad: 4 }], 4000);
    expect(cierre).toEqual({ turnoId: 'turno-CAJA01-1', numero: 1, efectivoEsperado: 5000, efectivoContado: 4000, diferencia: -1000, fondoSiguiente: 4000 });
    expect(await demo.resumenTurno('CAJA01')).toMatchObject({ numero: 2, fondoInicial: 4000, efectivoEsperado: 4000 });
    expect((await demo.progresoPrimerosPasos()).turnosCerrados).toBe(1);
  });

  it('onboarding progress counts the catalogue, the documents, the closed shifts and the users', async () => {
    const demo = new AlmacenamientoDemo(undefined, { usuarios: [ana] });
    expect(await demo.progresoPrimerosPasos()).toEqual({ productos: 10, ventas: 0, turnosCerrados: 0, usuarios: 1, oculto: false });
    await demo.ocultarPrimerosPasos(true);
    expect((await demo.progresoPrimerosPasos()).oculto).toBe(true);
  });

  it('keeps the events and receipts it gets; the scale and support answer the options', async () => {
    const demo = new AlmacenamientoDemo(undefined, { tramaBalanza: 'ST,GS,+0001.250kg' });
    await demo.registrarEvento({ nombre: 'sesion.cerrada', ocurridoEn: '2025-05-06T15:00:00.000Z', propiedades: {} });
    expect(await demo.imprimirTicket(['hola'], true)).toBe(true);
    expect(demo.eventos.map((e) => e.nombre)).toEqual(['sesion.cerrada']);
    expect(demo.tickets).toEqual([{ lineas: ['hola'], abrirCajon: true }]);
    expect(await demo.leerPesoBalanza()).toBe('ST,GS,+0001.250kg');
    expect(await fallo(new AlmacenamientoDemo().leerPesoBalanza())).toBe('La balanza no respondió');
    expect(await demo.ayudaRemota()).toEqual({ teamviewer: null, rustdesk: null });
    expect(await demo.buscarActualizacion()).toBeNull();
    expect(await fallo(demo.crearSolicitud({ id: 's', tipo: 'soporte', asunto: ' ab ', detalle: '', creadaEn: '', contexto: { version: '0.2.2', terminal: 'CAJA01', plan: 'x', pantalla: 'cuenta' } }))).toBe('Falta el asunto');
  });
});
