import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, GananciaProducto, Ganancias } from '../../almacenamiento';
import { fechaLocal, formatearMonto, reglasRegionales } from '../../reglas/regionales';
import {
  barrasPorDia,
  diaMes,
  margenPorcentual,
  masVendidos,
  periodoConAnterior,
  periodos,
  textoComparacion,
  type ClavePeriodo,
} from '../../reglas/reportes';
import { remitente } from '../../uso/eventos';
import { AvisoError, textoDeFallo } from '../comun/avisos';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { Tabla } from '../comun/Tabla';
import { useVigente } from '../comun/vigente';
import { Barra } from './Barra';
import './reportes.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
  hoy?: string; // YYYY-MM-DD standing for today; the local date when absent
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);

function margenEnTabla(utilidad: number, neto: number): string {
  return `${margenPorcentual(utilidad, neto) ?? '—'} %`;
}

// The profit of today, this week or this month, each beside the same stretch of the period
// before.
export function PantallaGanancias({ almacenamiento, onVolver, hoy }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const dia = hoy ?? fechaLocal(new Date());
  const [clave, setClave] = useState<ClavePeriodo>('dia');
  const [cifras, setCifras] = useState<{ actual: Ganancias; anterior: Ganancias } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const vigente = useVigente();
  const ultima = useRef(0);

  useEffect(() => {
    registrar('ganancias.abierta');
  }, []);

  // Both halves of the comparison are asked at once and shown together; only the answers
  // to the latest request count.
  useEffect(() => {
    const n = ++ultima.current;
    const p = periodoConAnterior(clave, dia);
    Promise.all([
      almacenamiento.ganancias(p.desde, p.hasta),
      almacenamiento.ganancias(p.anterior.desde, p.anterior.hasta),
    ]).then(
      ([actual, anterior]) => {
        if (!vigente.current || n !== ultima.current) return;
        setCifras({ actual, anterior });
        setError(null);
      },
      (falla) => {
        if (vigente.current && n === ultima.current) setError(textoDeFallo(falla));
      },
    );
  }, [clave, dia]);

  const comparacion = periodos.find((p) => p.clave === clave)!.comparacion;

  const selectorPeriodo = (
    <div class="ganancias__periodos" role="radiogroup" aria-label="Período" data-tutorial="ganancias-periodo">
      {periodos.map((p) => (
        <label key={p.clave} class={`opcion periodo${p.clave === clave ? ' opcion--elegida' : ''}`}>
          <input type="radio" name="periodo" checked={p.clave === clave} onChange={() => setClave(p.clave)} />
          {p.boton}
        </label>
      ))}
    </div>
  );

  return (
    <MarcoPantalla
      titulo="Ganancias"
      descripcion="Utilidad del día, la semana y el mes"
      guia="ganancias"
      registrar={registrar}
      onVolver={onVolver}
      etiquetaGuia="¿Cómo se lee?"
      cabecera={selectorPeriodo}
    >
      <AvisoError texto={error} />
      {cifras && <Cifras actual={cifras.actual} anterior={cifras.anterior} comparacion={comparacion} />}
    </MarcoPantalla>
  );
}

function LineaComparacion({ actual, anterior, comparacion }: { actual: number; anterior: number; comparacion: string }) {
  const c = textoComparacion(actual, anterior, comparacion);
  return <p class={`resumen__linea comparacion comparacion--${c.tono}`}>{c.texto}</p>;
}

function Cifras({ actual: g, anterior, comparacion }: { actual: Ganancias; anterior: Ganancias; comparacion: string }) {
  const margen = margenPorcentual(g.utilidad, g.neto);
  const barras = barrasPorDia(g.porDia.map((d) => d.utilidad));
  const hayCategorias = g.porCategoria.some((c) => c.categoria !== 'Sin categoría');
  return (
    <div class="ganancias">
      <div class="resumen ganancias__tarjetas" data-tutorial="ganancias-resumen">
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Utilidad</p>
          <p class="resumen__valor">{monto(g.utilidad)}</p>
          <LineaComparacion actual={g.utilidad} anterior={anterior.utilidad} comparacion={comparacion} />
        </div>
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Vendido (con IVA)</p>
          <p class="resumen__valor">{monto(g.total)}</p>
          <LineaComparacion actual={g.total} anterior={anterior.total} comparacion={comparacion} />
        </div>
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Margen</p>
          <p class="resumen__valor">{margen === undefined ? '—' : `${margen} %`}</p>
          <p class="resumen__linea">sobre la venta neta</p>
        </div>
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Después de gastos y pérdidas</p>
          <p class="resumen__valor">{monto(g.utilidad - g.gastos - g.mermas - g.faltantes)}</p>
          <p class="resumen__linea">
            gastos {monto(g.gastos)} · mermas {monto(g.mermas)}
            {g.faltantes > 0 ? ` · faltantes ${monto(g.faltantes)}` : ''}
          </p>
        </div>
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Ventas</p>
          <p class="resumen__valor">{g.ventas}</p>
          <p class="resumen__linea">costo de lo vendido {monto(g.costo)}</p>
        </div>
      </div>

      {g.lineasSinCosto > 0 && (
        <p class="aviso aviso--info">
          {`${monto(g.netoSinCosto)} en ventas netas no entran a la utilidad porque esos productos aún no tienen costo: ` +
            'registra sus compras (F6) para ver la ganancia real.'}
        </p>
      )}

      <div class="reporte__columnas">
        <section class="tarjeta-panel reporte__seccion" data-tutorial="ganancias-dias" aria-labelledby="ganancias-dias">
          <h2 id="ganancias-dias">Utilidad por día</h2>
          {g.porDia.length === 0 ? (
            <p class="pista">Sin ventas con costo en este período.</p>
          ) : (
            <ul class="reporte__filas">
              {g.porDia.map((d, i) => (
                <li key={d.fecha} class="reporte__fila reporte__fila--barra">
                  <span class="reporte__etiqueta">{diaMes(d.fecha)}</span>
                  <Barra largo={barras[i]} perdida={d.utilidad < 0} />
                  <span class={`reporte__monto${d.utilidad < 0 ? ' baja' : ''}`}>{monto(d.utilidad)}</span>
                </li>
              ))}
            </ul>
          )}
        </section>

        <section class="tarjeta-panel reporte__seccion" data-tutorial="ganancias-productos" aria-label="Productos y categorías">
          <h2 id="ganancias-ganan">Los que más ganan</h2>
          <TablaProductos productos={g.productos.slice(0, 5)} titulo="ganancias-ganan" />
          <h2 id="ganancias-vendidos">Los más vendidos</h2>
          <TablaProductos productos={masVendidos(g.productos)} titulo="ganancias-vendidos" />
          {hayCategorias && (
            <>
              <h2>Por categoría</h2>
              <Tabla
                clase="tabla reporte__tabla"
                aria-label="Utilidad por categoría"
                columnas={['Categoría', { titulo: 'Utilidad', clase: 'numero' }, { titulo: 'Margen', clase: 'numero' }]}
                filas={g.porCategoria}
                fila={(c, i) => (
                  <tr key={i}>
                    <td>
                      {c.categoria}
                      {c.departamento && <small class="reporte__codigo">{c.departamento}</small>}
                    </td>
                    <td class="numero">{monto(c.utilidad)}</td>
                    <td class="numero">{margenEnTabla(c.utilidad, c.neto)}</td>
                  </tr>
                )}
              />
            </>
          )}
        </section>
      </div>
    </div>
  );
}

function TablaProductos({ productos, titulo }: { productos: readonly GananciaProducto[]; titulo: string }) {
  return (
    <Tabla
      clase="tabla reporte__tabla"
      aria-labelledby={titulo}
      columnas={[
        'Producto',
        { titulo: 'Unidades', clase: 'numero' },
        { titulo: 'Utilidad', clase: 'numero' },
        { titulo: 'Margen', clase: 'numero' },
      ]}
      filas={productos}
      vacia="Sin datos."
      fila={(p, i) => (
        <tr key={`${p.codigo}-${i}`}>
          <td>
            {p.nombre}
            <small class="reporte__codigo">{p.codigo}</small>
          </td>
          <td class="numero">{String(p.cantidad)}</td>
          <td class="numero">{monto(p.utilidad)}</td>
          <td class="numero">{margenEnTabla(p.utilidad, p.neto)}</td>
        </tr>
      )}
    />
  );
}
