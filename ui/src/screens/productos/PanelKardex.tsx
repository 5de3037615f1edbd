import { useEffect, useState } from 'preact/hooks';

import type { Almacenamiento, Kardex } from '../../almacenamiento';
import { filaKardex, notaValorizadas } from '../../reglas/kardex';
import { formatearMonto, reglasRegionales } from '../../reglas/regionales';
import { Tabla } from '../comun/Tabla';
import { useVigente } from '../comun/vigente';

interface Props {
  almacenamiento: Almacenamiento;
  productoId: string;
}

const monto = (m: number | null) => (m === null ? '—' : formatearMonto(m, reglasRegionales));

// A product's stock ledger, newest first: what came in, what went out and the balance.
// Nothing shows until the answer arrives, nor after a failure.
export function PanelKardex({ almacenamiento, productoId }: Props) {
  const [kardex, setKardex] = useState<Kardex | null>(null);
  const vigente = useVigente();

  useEffect(() => {
    setKardex(null);
    let actual = true;
    almacenamiento.kardex(productoId, 50).then(
      (k) => actual && vigente.current && setKardex(k),
      () => {},
    );
    return () => {
      actual = false;
    };
  }, [productoId]);

  if (!kardex) return null;
  const nota = notaValorizadas(kardex);
  return (
    <section class="kardex" aria-label="Kardex" data-tutorial="productos-kardex">
      <h3>Movimientos (kardex)</h3>
      <dl class="kardex__resumen">
        <div>
          <dt>Stock</dt>
          <dd>{String(kardex.stock)}</dd>
        </div>
        <div>
          <dt>Último costo</dt>
          <dd>{monto(kardex.ultimoCosto)}</dd>
        </div>
        <div>
          <dt>Costo promedio</dt>
          <dd>{monto(kardex.costoUnitarioPromedio)}</dd>
        </div>
        <div>
          <dt>Valor en bodega</dt>
          <dd>
            {monto(kardex.valorInventario)}
            {nota && <small class="kardex__nota">{nota}</small>}
          </dd>
        </div>
      </dl>
      <Tabla
        clase="tabla tabla--compacta kardex__tabla"
        columnas={[
          'Fecha',
          'Movimiento',
          { titulo: 'Entra', clase: 'numero' },
          { titulo: 'Sale', clase: 'numero' },
          { titulo: 'Saldo', clase: 'numero' },
          { titulo: 'Costo', clase: 'numero' },
        ]}
        filas={kardex.movimientos}
        vacia="Sin movimientos."
        fila={(m, i) => {
          const f = filaKardex(m);
          return (
            <tr key={i}>
              <td>{f.fecha}</td>
              <td>
                {f.movimiento}
                {f.documento !== null && <small class="kardex__documento"> {f.documento}</small>}
              </td>
              <td class="numero">{f.entra ?? ''}</td>
              <td class="numero">{f.sale ?? ''}</td>
              <td class="numero">{f.saldo}</td>
              <td class="numero">{f.costo === null ? '' : formatearMonto(f.costo, reglasRegionales)}</td>
            </tr>
          );
        }}
      />
    </section>
  );
}
