import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { lineaUltimaVenta } from '../../src/reglas/ingreso';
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

// 17-12-2026 at 10:00 in Santiago.
const ahora = new Date('2026-12-17T13:00:00.000Z');
const linea = (documentos: VentaReciente[]) => lineaUltimaVenta(documentos, 'CAJA01', ahora, reglasRegionales);

describe('the last sale named beside the restart notice', () => {
  it.each<[string, VentaReciente[], string]>([
    [
      'today: the amount charged, the local time',
      [documento('CAJA01-000123', '2026-12-17T12:32:05.120Z', 1990, 'venta', 1994)],
      'Última venta registrada: CAJA01-000123 por $1.990, hoy a las 09:32.',
    ],
    [
      'past midnight in UTC, still the evening before here',
      [documento('CAJA01-000122', '2026-12-17T01:30:00.000Z', 1234567)],
      'Última venta registrada: CAJA01-000122 por $1.234.567, el 16-12-2026 a las 22:30.',
    ],
    [
      'after a return and another till’s sales, the newest sale of this one',
      [
        documento('CAJA01-000125', '2026-12-17T12:50:00.000Z', -990, 'devolucion'),
        documento('CAJA02-000040', '2026-12-17T12:45:00.000Z', 500),
        documento('CAJA010-000007', '2026-12-17T12:40:00.000Z', 700),
        documento('CAJA01-000124', '2026-12-17T12:35:00.000Z', 2500),
        documento('CAJA01-000123', '2026-12-17T12:32:00.000Z', 1990),
      ],
      'Última venta registrada: CAJA01-000124 por $2.500, hoy a las 09:35.',
    ],
    [
      'a year back',
      [documento('CAJA01-000001', '2025-12-17T12:00:00.000Z', 890)],
      'Última venta registrada: CAJA01-000001 por $890, el 17-12-2025 a las 09:00.',
    ],
    ['no document', [], 'Aún no hay ventas registradas en esta caja.'],
    [
      'only returns and other tills’ sales',
      [
        documento('CAJA01-000009', '2026-12-17T12:50:00.000Z', -990, 'devolucion'),
        documento('CAJA02-000040', '2026-12-17T12:45:00.000Z', 500),
        documento('CAJA010-000007', '2026-12-17T12:40:00.000Z', 700),
      ],
      'Aún no hay ventas registradas en esta caja.',
    ],
  ])('%s', (_caso, documentos, esperado) => {
    expect(linea(documentos)).toBe(esperado);
  });
});
