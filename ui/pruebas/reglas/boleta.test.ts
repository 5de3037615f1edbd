import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import {
  centrar,
  envolverTexto,
  fechaTicket,
  filaTicket,
  ticketArqueo,
  ticketDevolucion,
  ticketMovimiento,
  ticketVenta,
} from '../../src/reglas/boleta';
import { armarDevolucion, armarVenta, comoDevolvible, type LineaCarrito } from '../../src/reglas/calculo';
import { reglasRegionales as reglas } from '../../src/reglas/regionales';
import type { Venta, VentaDevolvible } from '../../src/registros';

// Receipts print local time; the tests pin the zone the tills run in (UTC−3 in March).
beforeAll(() => {
  vi.stubEnv('TZ', 'America/Santiago');
});
afterAll(() => {
  vi.unstubAllEnvs();
});

const local = { nombre: 'Mi almacén' };
const regla = '-'.repeat(48);
const firma = ['', '', `${' '.repeat(11)}${'_'.repeat(25)}`, `${' '.repeat(21)}Firma`];
// A row: the left text, then the right text ending at column 48.
const r = (izq: string, der: string) => izq + ' '.repeat(48 - [...izq].length - [...der].length) + der;

function secuencia(prefijo: string): () => string {
  let n = 0;
  return () => `${prefijo}${++n}`;
}

describe('ayudas de línea', () => {
  it('centra cortando al ancho, sin espacios detrás', () => {
    expect(centrar('Mi almacén')).toBe(`${' '.repeat(19)}Mi almacén`);
    expect(centrar('abc', 10)).toBe('   abc');
    expect(centrar('x'.repeat(50))).toBe('x'.repeat(48));
  });

  it.each([
    ['TOTAL', '$5.228', 48, r('TOTAL', '$5.228')],
    ['  2 x $1.990', '$3.980', 48, `  2 x $1.990${' '.repeat(30)}$3.980`],
    ['abcdefghij', '12345', 12, 'abcdef 12345'],
    ['abcdef', '12345', 12, 'abcdef 12345'],
    ['ab', '12345', 12, 'ab     12345'],
    ['ab', '1234567890123', 12, ' 12345678901'], // a right text past the width keeps its start
  ])('filaTicket(%j, %j, %i)', (izq, der, ancho, linea) => {
    expect(filaTicket(izq, der, ancho)).toBe(linea);
    expect(linea).toHaveLength(ancho);
  });

  it.each([
    ['uno dos tres', 7, ['uno dos', 'tres']],
    ['  uno \t dos\n', 48, ['uno dos']],
    ['', 48, []],
    ['abcdefghij', 10, ['abcdefghij']],
    ['a abcdefghijklmnopqrstuvwxy b', 10, ['a', 'abcdefghij', 'klmnopqrst', 'uvwxy', 'b']],
    ['A'.repeat(60), 48, ['A'.repeat(48), 'A'.repeat(12)]],
  ])('envolverTexto(%j, %i)', (texto, ancho, lineas) => {
    expect(envolverTexto(texto, ancho)).toEqual(lineas);
  });

  it('escribe la fecha local como DD-MM-YYYY HH:MM', () => {
    expect(fechaTicket('2025-03-07T18:04:05.678Z')).toBe('07-03-2025 15:04');
    expect(fechaTicket(new Date('2025-01-01T02:59:00.000Z'))).toBe('31-12-2024 23:59');
  });
});

const carro: LineaCarrito[] = [
  { productoId: 'leche', codigo: '1001', nombre: 'Leche entera 1 L', precioUnitario: 1990, cantidad: 2, descuento: 500 },
  { productoId: 'queso', codigo: '2002', nombre: 'Queso gauda', precioUnitario: 2990, cantidad: 250, unidad: 'kg' },
  { productoId: 'largo', codigo: '3003', nombre: 'ABCDEFGHIJ'.repeat(6), precioUnitario: 1000, cantidad: 1 },
];
// 3480 + 748 + 1000 = 5228, collected 5230 in cash.
const instanteVenta = new Date('2025-03-07T18:04:05.678Z');
const venta = armarVenta('CAJA01', carro, 'efectivo', 10000, reglas, instanteVenta, undefined, secuencia('v'));

describe('ticketVenta', () => {
  it('compone la boleta línea por línea', () => {
    expect(ticketVenta({ venta, folio: 'CAJA01-000042', local, reglas })).toEqual([
      `${' '.repeat(19)}Mi almacén`,
      '',
      r('Venta CAJA01-000042', '07-03-2025 15:04'),
      regla,
      'Leche entera 1 L',
      `  2 x $1.990${' '.repeat(30)}$3.980`,
      r('  Descuento', '-$500'),
      'Queso gauda',
      r('  0,25 kg x $2.990/kg', '$748'),
      'ABCDEFGHIJ'.repeat(4) + 'ABCDEFGH',
      'IJ' + 'ABCDEFGHIJ',
      r('  1 x $1.000', '$1.000'),
      regla,
      r('TOTAL', '$5.228'),
      r('Neto $4.393', 'IVA 19 % $835'),
      '',
      r('Redondeo', '$2'),
      r('Total a pagar', '$5.230'),
      r('Efectivo', '$10.000'),
      r('Vuelto', '$4.770'),
      '',
      `${' '.repeat(14)}Comprobante interno`,
      `${' '.repeat(13)}No válido como boleta`,
      '',
      `${' '.repeat(13)}Gracias por su compra`,
    ]);
  });

  it('sin redondeo ni vuelto no imprime esas filas; la dirección va bajo el nombre', () => {
    const exacta: Venta = {
      ...venta,
      pagos: [{ ...venta.pagos[0], medio: 'debito', ajusteRedondeo: 0, totalCobrado: 5228, montoRecibido: 5228, vuelto: 0 }],
    };
    const conDireccion = { ...local, direccion: 'Av. Matta 123' };
    const t = ticketVenta({ venta: exacta, folio: 'CAJA01-000042', local: conDireccion, reglas });
    expect(t.slice(0, 2)).toEqual([`${' '.repeat(19)}Mi almacén`, `${' '.repeat(17)}Av. Matta 123`]);
    expect(t.slice(16, 19)).toEqual(['', r('RedCompra', '$5.228'), '']);
    expect(t.some((l) => /Redondeo|Total a pagar|Vuelto/.test(l))).toBe(false);
    for (const l of t) expect([...l].length).toBeLessThanOrEqual(48);
  });
});

describe('ticketDevolucion', () => {
  const origen: VentaDevolvible = comoDevolvible(venta, 'CAJA01-000042');

  // 1 of 2 milk (1740) and 100 g of cheese (748 × 100 / 250 = 299.2): 2039, refunded 2040.
  const devolucion = armarDevolucion({
    origen,
    cantidades: { v2: 1, v3: 100 },
    terminal: 'CAJA01',
    reglas,
    instante: new Date('2025-03-08T13:00:00.000Z'),
    generarId: secuencia('d'),
  });

  it('compone el comprobante de devolución con su firma', () => {
    expect(ticketDevolucion({ devolucion, folio: 'CAJA01-000043', origen, local, reglas })).toEqual([
      `${' '.repeat(19)}Mi almacén`,
      `${' '.repeat(19)}DEVOLUCIÓN`,
      '',
      r('CAJA01-000043', '08-03-2025 10:00'),
      'De la venta CAJA01-000042',
      regla,
      'Leche entera 1 L',
      r('  1 x $1.990', '$1.740'),
      'Queso gauda',
      r('  0,1 kg x $2.990', '$299'),
      regla,
      r('TOTAL DEVUELTO', '$2.039'),
      r('Redondeo', '$1'),
      r('Reembolso Efectivo', '$2.040'),
      ...firma,
    ]);
  });

  it('una línea sin su línea de origen se imprime con su identificador y precio 0', () => {
    const huerfana = { ...devolucion, lineas: [{ id: 'x', lineaOrigenId: 'perdida', cantidad: 1, subtotal: 500 }] };
    const t = ticketDevolucion({ devolucion: huerfana, folio: 'CAJA01-000043', origen, local, reglas });
    expect(t.slice(6, 8)).toEqual(['perdida', r('  1 x $0', '$500')]);
  });
});

describe('ticketMovimiento', () => {
  it.each([
    ['salida', '  Pago al proveedor de pan  ', 'SALIDA DE DINERO', ['Motivo: Pago al proveedor de pan']],
    [
      'entrada',
      'Cambio traído desde el banco para tener sencillo durante la tarde',
      'ENTRADA DE DINERO',
      ['Motivo: Cambio traído desde el banco para tener', 'sencillo durante la tarde'],
    ],
  ])('%s', (tipo, motivo, titulo, motivoLineas) => {
    const t = ticketMovimiento({
      movimiento: { tipo, monto: 15000, motivo },
      terminal: 'CAJA01',
      fecha: '2025-03-07T14:00:00.000Z',
      local,
      reglas,
    });
    expect(t).toEqual([
      `${' '.repeat(19)}Mi almacén`,
      centrar(titulo),
      '',
      r('CAJA01', '07-03-2025 11:00'),
      regla,
      r('Monto', '$15.000'),
      ...motivoLineas,
      ...firma,
    ]);
  });
});

describe('ticketArqueo', () => {
  it('compone el arqueo con los medios, el desglose contado y los totales', () => {
    const t = ticketArqueo({
      resumen: {
        turnoId: 't',
        numero: 12,
        abiertoEn: '2025-03-07T11:00:00.000Z',
        fondoInicial: 20000,
        ventas: 34,
        porMedio: [
          { medio: 'debito', total: 45990 },
          { medio: 'efectivo', total: 120500 },
        ],
        entradas: 5000,
        salidas: 2000,
        efectivoEsperado: 143500,
      },
      resultado: {
        turnoId: 't',
        numero: 12,
        efectivoEsperado: 143500,
        efectivoContado: 143000,
        diferencia: -500,
        fondoSiguiente: 20000,
      },
      conteo: [
        { valor: 20000, cantidad: 5 },
        { valor: 10000, cantidad: 4 },
        { valor: 5000, cantidad: 0 },
        { valor: 500, cantidad: 6 },
      ],
      terminal: 'CAJA01',
      cerradoEn: '2025-03-07T23:30:00.000Z',
      local,
      reglas,
    });
    expect(t).toEqual([
      `${' '.repeat(19)}Mi almacén`,
      `${' '.repeat(17)}ARQUEO DE CAJA`,
      '',
      r('CAJA01 · Turno 12', '34 ventas'),
      r('Apertura', '07-03-2025 08:00'),
      r('Cierre', '07-03-2025 20:30'),
      regla,
      r('RedCompra', '$45.990'),
      r('Efectivo', '$120.500'),
      regla,
      'Desglose de efectivo',
      r('  5 x $20.000', '$100.000'),
      r('  4 x $10.000', '$40.000'),
      r('  6 x $500', '$3.000'),
      regla,
      r('Fondo inicial', '$20.000'),
      r('Entradas de dinero', '$5.000'),
      r('Salidas de dinero', '$2.000'),
      r('Efectivo esperado', '$143.500'),
      r('Efectivo contado', '$143.000'),
      r('Diferencia', '$-500'),
      r('Fondo para el próximo turno', '$20.000'),
      ...firma,
    ]);
  });
});
