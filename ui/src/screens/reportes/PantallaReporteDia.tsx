import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, ResumenDia } from '../../almacenamiento';
import { etiquetaMedio, fechaLocal, formatearMonto, reglasRegionales } from '../../reglas/regionales';
import { barrasPorHora, horaDelDia, kUmbralAcumulado, porcentajeAcumulado, promedioPorVenta } from '../../reglas/reportes';
import { remitente } from '../../uso/eventos';
import { AvisoError, textoDeFallo } from '../comun/avisos';
import { CampoFecha } from '../comun/CampoFecha';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { Tabla } from '../comun/Tabla';
import { useVigente } from '../comun/vigente';
import { Barra } from './Barra';
import './reportes.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);

// One local day: what was sold, how it was paid, by hour, and the products that make it up.
export function PantallaReporteDia({ almacenamiento, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const hoy = fechaLocal(new Date());
  const [fecha, setFecha] = useState(hoy);
  const [resumen, setResumen] = useState<ResumenDia | null>(null);
  const [error, setError] = useState<string | null>(null);
  const vigente = useVigente();
  const ultima = useRef(0);

  useEffect(() => {
    registrar('reporte_dia.abierto');
  }, []);

  // Only the answer to the latest day asked is used; the figures shown stay while it loads.
  useEffect(() => {
    const n = ++ultima.current;
    almacenamiento.resumenDia(fecha).then(
      (r) => {
        if (!vigente.current || n !== ultima.current) return;
        setResumen(r);
        setError(null);
      },
      (falla) => {
        if (vigente.current && n === ultima.current) setError(textoDeFallo(falla));
      },
    );
  }, [fecha]);

  const selectorDia = (
    <label class="reporte__dia">
      <span class="campo__etiqueta">Día</span>
      <CampoFecha
        etiqueta="Día del reporte"
        valor={fecha}
        max={hoy}
        obligatorio
        onCambiar={setFecha}
      />
    </label>
  );

  return (
    <MarcoPantalla
      titulo="Ventas por día"
      descripcion="Totales, horas y productos estrella"
      guia="reporte_dia"
      registrar={registrar}
      onVolver={onVolver}
      etiquetaGuia="¿Cómo se lee?"
      etiquetaVolver="Volver a la caja"
      cabecera={selectorDia}
    >
      <AvisoError texto={error} />
      {resumen && <Cifras resumen={resumen} />}
    </MarcoPantalla>
  );
}

function Cifras({ resumen: r }: { resumen: ResumenDia }) {
  const barras = barrasPorHora(r.porHora.map((h) => h.total));
  const acumulados = porcentajeAcumulado(r.productos, r.total);
  return (
    <div class="reporte">
      <div class="resumen reporte__tarjetas" data-tutorial="reporte-totales">
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Total vendido</p>
          <p class="resumen__valor">{monto(r.total)}</p>
          <p class="resumen__linea">
            Neto {monto(r.neto)} · IVA {monto(r.iva)}
          </p>
        </div>
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Ventas</p>
          <p class="resumen__valor">{r.ventas}</p>
        </div>
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Devoluciones</p>
          <p class="resumen__valor">{r.devoluciones}</p>
        </div>
        <div class="resumen__tarjeta">
          <p class="resumen__titulo">Promedio por venta</p>
          <p class="resumen__valor">{monto(promedioPorVenta(r.total, r.ventas))}</p>
        </div>
      </div>

      <div class="reporte__columnas">
        <div class="reporte__columna">
          <section class="tarjeta-panel reporte__seccion" data-tutorial="reporte-medios" aria-labelledby="reporte-medios">
            <h2 id="reporte-medios">Por forma de pago</h2>
            {r.porMedio.length === 0 ? (
              <p class="pista">Sin ventas este día.</p>
            ) : (
              <ul class="reporte__filas">
                {r.porMedio.map((m) => (
                  <li key={m.medio} class="reporte__fila">
                    <span>{etiquetaMedio(m.medio)}</span>
                    <span class="reporte__monto">{monto(m.total)}</span>
                  </li>
                ))}
              </ul>
            )}
          </section>

          <section class="tarjeta-panel reporte__seccion" data-tutorial="reporte-horas" aria-labelledby="reporte-horas">
            <h2 id="reporte-horas">Por hora</h2>
            <ul class="reporte__filas">
              {r.porHora.map((h, i) => (
                <li key={h.hora} class="reporte__fila reporte__fila--barra">
                  <span class="reporte__etiqueta">{horaDelDia(h.hora)}</span>
                  <Barra largo={barras[i]} />
                  <span class="reporte__monto">{monto(h.total)}</span>
                </li>
              ))}
            </ul>
          </section>
        </div>

        <section class="tarjeta-panel reporte__seccion" data-tutorial="reporte-productos" aria-labelledby="reporte-productos">
          <h2 id="reporte-productos">Productos más vendidos</h2>
          <Tabla
            clase="tabla reporte__tabla"
            aria-labelledby="reporte-productos"
            columnas={[
              'Producto',
              { titulo: 'Unidades', clase: 'numero' },
              { titulo: 'Total', clase: 'numero' },
              { titulo: 'Acumulado', clase: 'numero', pista: 'Porcentaje del total que suman los productos hasta esta fila' },
            ]}
            filas={r.productos}
            fila={(p, i) => (
              <tr key={`${p.codigo}-${i}`} class={acumulados[i] <= kUmbralAcumulado ? 'reporte__fila--destacada' : undefined}>
                <td>
                  {p.nombre}
                  <small class="reporte__codigo">{p.codigo}</small>
                </td>
                <td class="numero">{String(p.cantidad)}</td>
                <td class="numero">{monto(p.total)}</td>
                <td class="numero">{acumulados[i]} %</td>
              </tr>
            )}
          />
        </section>
      </div>
    </div>
  );
}
