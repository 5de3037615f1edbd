import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { lineaUltimoDocumento } from '../../src/reglas/ingreso';
import { reglasRegionales } from '../../src/reglas/regionales';
import type { VentaReciente } from '../../src/registros';

// The tills' zone (UTC−3 in December): a sale late in the evening is already the next day in UTC.
beforeAll(() => {
  vi.stubEnv('TZ', 'America/Santiago');
});
afterAll(() => {
  vi.unstubAllEnvs();
});

let n = 0;
function documento(folio: string, creadaEn: string, totalCobrado: number, tipo = 'venta', total = totalCobrado): VentaReciente {
  n += 1;
  return { id: `d${n}`, folio, creadaEn, total, totalCobrado, tipo };
}
const devolucion = (folio: string, creadaEn: string, reembolso: number) => documento(folio, creadaEn, -reembolso, 'devolucion');

// 17-12-2026 at 10:00 in Santiago.
const ahora = new Date('2026-12-17T13:00:00.000Z');
const linea = (documentos: VentaReciente[]) => lineaUltimoDocumento(documentos, 'CAJA01', ahora, reglasRegionales);

// A sale, then 21 returns of it, newest first as the core lists them.
const ventaYVeintiunDevoluciones = [
  ...Array.from({ length: 21 }, (_, i) => {
    const numero = 22 - i;
    return devolucion(`CAJA01-${String(numero).padStart(6, '0')}`, `2026-12-17T12:${String(numero).padStart(2, '0')}:00.000Z`, 100 + numero);
  }),
  documento('CAJA01-000001', '2026-12-17T12:00:00.000Z', 5000),
];

describe('the last document named beside the restart notice', () => {
  it.each<[string, VentaReciente[], string]>([
    [
      'a sale today: the amount charged, the local time',
      [documento('CAJA01-000123', '2026-12-17T12:32:05.120Z', 1990, 'venta', 1994)],
      'Última venta registrada: CAJA01-000123 por $1.990, hoy a las 09:32.',
    ],
    [
      'past midnight in UTC, still the evening before here',
      [documento('CAJA01-000122', '2026-12-17T01:30:00.000Z', 1234567)],
      'Última venta registrada: CAJA01-000122 por $1.234.567, el 16-12-2026 a las 22:30.',
    ],
    [
      'a return last: named as one, what was handed back as a positive amount',
      [
        devolucion('CAJA01-000013', '2026-12-17T12:50:00.000Z', 890),
        documento('CAJA01-000012', '2026-12-17T12:35:00.000Z', 2500),
      ],
      'Última devolución registrada: CAJA01-000013 por $890, hoy a las 09:50.',
    ],
    [
      'other tills’ documents, newer and numbered higher, one of a code that begins like this one',
      [
        documento('CAJA02-000940', '2026-12-17T12:45:00.000Z', 500),
        devolucion('CAJA010-000907', '2026-12-17T12:40:00.000Z', 700),
        documento('CAJA01-000124', '2026-12-17T12:35:00.000Z', 2500),
      ],
      'Última venta registrada: CAJA01-000124 por $2.500, hoy a las 09:35.',
    ],
    [
      'a sale stamped a day ahead by a wrong clock, then today’s: today’s is the last',
      [
        documento('CAJA01-000124', '2026-12-18T12:10:00.000Z', 3000),
        documento('CAJA01-000125', '2026-12-17T12:32:00.000Z', 990),
        documento('CAJA01-000123', '2026-12-17T12:05:00.000Z', 1500),
      ],
      'Última venta registrada: CAJA01-000125 por $990, hoy a las 09:32.',
    ],
    [
      'a sale, then 21 returns of it',
      ventaYVeintiunDevoluciones,
      'Última devolución registrada: CAJA01-000022 por $122, hoy a las 09:22.',
    ],
    [
      'past 999999 the number is written whole: 1000000 is after 999999',
      [
        documento('CAJA01-999999', '2026-12-17T12:40:00.000Z', 700),
        documento('CAJA01-1000000', '2026-12-17T12:20:00.000Z', 9999990),
      ],
      'Última venta registrada: CAJA01-1000000 por $9.999.990, hoy a las 09:20.',
    ],
    [
      'a year back',
      [documento('CAJA01-000001', '2025-12-17T12:00:00.000Z', 890)],
      'Última venta registrada: CAJA01-000001 por $890, el 17-12-2025 a las 09:00.',
    ],
    ['no document', [], 'Aún no hay ventas registradas en esta caja.'],
    [
      'only other tills’ documents',
      [
        devolucion('CAJA02-000009', '2026-12-17T12:50:00.000Z', 990),
        documento('CAJA010-000007', '2026-12-17T12:40:00.000Z', 700),
      ],
      'Aún no hay ventas registradas en esta caja.',
    ],
  ])('%s', (_caso, documentos, esperado) => {
    expect(linea(documentos)).toBe(esperado);
  });
});
