import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, CierreInventario, InventarioAbierto, ProductoCritico } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { etiquetaDe } from '../../reglas/compras';
import { formatearCantidad, formatearMonto, reglasRegionales } from '../../reglas/regionales';
import {
  diasCriticos,
  fechaHaceDias,
  leerConteo,
  limiteCriticos,
  razonesCritico,
  textoCierreInventario,
  textoDiferencia,
} from '../../reglas/stock';
import { limpiarCantidad } from '../../reglas/tecleo';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { AvisoError } from '../comun/avisos';
import { BuscadorDeProducto } from '../comun/BuscadorDeProducto';
import { useGuardarConAviso } from '../comun/guardar';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { usePasoConfirmado, type Pulsacion } from '../comun/pulsacion';
import { RotuloFijo } from '../comun/RotuloFijo';
import { Tabla } from '../comun/Tabla';
import { alTeclear } from '../comun/tecleo';
import { useVigente } from '../comun/vigente';
import '../compras/compras.css';
import './inventario.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
}

interface Elegido {
  id: string;
  nombre: string;
  unidad: string;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);
const kRotulosCerrar = ['Cerrar inventario', 'Sí, cerrar y ajustar'];

// A stock count of the whole shop or of the critical products: started here, counted product
// by product (the count itself lives in the core, so it survives leaving the screen) and
// closed with two presses, which adjusts the stock to what was counted.
export function PantallaInventario({ almacenamiento, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [abierto, setAbierto] = useState<InventarioAbierto | null>(null);
  const [criticos, setCriticos] = useState<ProductoCritico[]>([]);
  const [elegido, setElegido] = useState<Elegido | null>(null);
  const [cantidad, setCantidad] = useState('');
  const [confirmando, setConfirmando] = useState(false);
  const [resultado, setResultado] = useState<CierreInventario | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const vigente = useVigente();
  const guardar = useGuardarConAviso(setOcupado, setError);
  const paso = usePasoConfirmado();
  const campoBuscar = useRef<HTMLInputElement>(null);
  const campoCantidad = useRef<HTMLInputElement>(null);

  const cargar = () => {
    almacenamiento.inventarioAbierto().then(
      (i) => vigente.current && setAbierto(i),
      () => {},
    );
    almacenamiento.productosCriticos(fechaHaceDias(new Date(), diasCriticos), limiteCriticos).then(
      (l) => vigente.current && setCriticos(l),
      () => {},
    );
  };

  useEffect(() => {
    registrar('inventario.abierto');
    cargar();
  }, []);

  useEffect(() => {
    if (elegido) campoCantidad.current?.focus();
    else campoBuscar.current?.focus();
  }, [elegido, abierto?.id]);

  const iniciar = async (alcance: 'criticos' | 'general') => {
    if (ocupado) return;
    await guardar(
      async () => {
        await almacenamiento.iniciarInventario(terminalCaja, alcance);
        registrar('inventario.iniciado', { alcance });
      },
      () => {
        setResultado(null);
        setError(null);
        cargar();
      },
    );
  };

  const elegir = (p: Elegido) => {
    setElegido(p);
    setCantidad('');
    setConfirmando(false);
  };

  const guardarConteo = async () => {
    if (!abierto || !elegido || cantidad === '' || ocupado) return;
    const leido = leerConteo(cantidad, elegido.unidad);
    if ('error' in leido) {
      setError(leido.error);
      return;
    }
    await guardar(
      async () => {
        await almacenamiento.contarInventario(abierto.id, elegido.id, leido.cantidad);
      },
      () => {
        setElegido(null);
        setCantidad('');
        setError(null);
        cargar();
      },
    );
  };

  const cerrar = async (pulsacion: Pulsacion) => {
    if (!abierto || ocupado) return;
    if (!confirmando) {
      setConfirmando(true);
      paso.armar();
      return;
    }
    if (!paso.esDecision(pulsacion)) return;
    await guardar(
      async () => {
        const cierre = await almacenamiento.cerrarInventario(terminalCaja, abierto.id);
        registrar('inventario.cerrado', { con_diferencia: cierre.conDiferencia });
        return cierre;
      },
      (cierre) => {
        setResultado(cierre);
        setConfirmando(false);
        setElegido(null);
        setError(null);
        cargar();
      },
    );
  };

  const onTecla = (t: TeclaPulsada) => {
    if (t.tecla !== 'Escape') return false;
    if (elegido) {
      setElegido(null);
      return true;
    }
    if (confirmando) {
      setConfirmando(false);
      return true;
    }
    return false;
  };

  const descripcion = !abierto
    ? 'Cuenta lo que hay en el local'
    : abierto.alcance === 'criticos'
      ? 'Toma de productos críticos en curso'
      : 'Toma general en curso';
  const pendientes =
    abierto?.alcance === 'criticos' ? criticos.filter((c) => !abierto.conteos.some((x) => x.productoId === c.productoId)) : [];

  return (
    <MarcoPantalla titulo="Inventario" descripcion={descripcion} guia="inventario" registrar={registrar} onVolver={onVolver} onTecla={onTecla}>
      {!abierto && <AvisoError texto={error} />}
      {resultado && (
        <section class="tarjeta-panel inventario__resultado" aria-label="Resultado del inventario">
          <h2>Inventario cerrado</h2>
          <p>{textoCierreInventario(resultado, monto)}</p>
          <p class="pista">El stock ya quedó ajustado y los faltantes se descuentan de tus ganancias.</p>
        </section>
      )}
      {!abierto ? (
        <div class="inventario">
          <section class="tarjeta-panel" data-tutorial="inventario-criticos" aria-labelledby="inventario-criticos">
            <h2 id="inventario-criticos">Productos críticos</h2>
            <p class="pista">
              Los que no puedes descuidar: los que más vendes (el 80 % de tus ventas de los últimos 30 días), los que se
              han perdido y los que tienen stock negativo. Cuéntalos seguido, por ejemplo cada semana.
            </p>
            {criticos.length === 0 ? (
              <p>Aún no hay datos para sugerir productos.</p>
            ) : (
              <ul class="lista-simple" aria-label="Críticos">
                {criticos.slice(0, 10).map((c) => (
                  <li key={c.productoId}>
                    <span>{c.nombre}</span>
                    <small class="pequeno">{etiquetaDe(razonesCritico, c.razon)}</small>
                  </li>
                ))}
              </ul>
            )}
            <button type="button" class="boton boton--ancho inventario__empezar" disabled={ocupado} onClick={() => iniciar('criticos')}>
              Contar productos críticos ({criticos.length})
            </button>
          </section>
          <section class="tarjeta-panel" data-tutorial="inventario-general" aria-labelledby="inventario-general">
            <h2 id="inventario-general">Inventario general</h2>
            <p class="pista">
              Para contar todo el local: escanea cada producto y escribe cuántos hay. Solo se ajustan los productos que
              cuentes.
            </p>
            <button type="button" class="boton--secundario boton--ancho inventario__empezar" disabled={ocupado} onClick={() => iniciar('general')}>
              Empezar inventario general
            </button>
          </section>
        </div>
      ) : (
        <div class="inventario">
          <section class="tarjeta-panel" data-tutorial="inventario-contar" aria-labelledby="inventario-contar">
            <h2 id="inventario-contar">Contar</h2>
            {elegido ? (
              <form
                class="inventario__conteo"
                onSubmit={(e) => {
                  e.preventDefault();
                  guardarConteo();
                }}
              >
                <label class="campo">
                  <span class="campo__etiqueta">
                    {elegido.unidad === 'kg' ? `¿Cuántos kilos de ${elegido.nombre} hay?` : `¿Cuántos ${elegido.nombre} hay?`}
                  </span>
                  <input
                    ref={campoCantidad}
                    inputMode={elegido.unidad === 'kg' ? 'decimal' : 'numeric'}
                    autoComplete="off"
                    value={cantidad}
                    onInput={alTeclear(
                      (t) => limpiarCantidad(t, elegido.unidad),
                      (t) => {
                        setCantidad(t);
                        setConfirmando(false);
                      },
                    )}
                  />
                </label>
                <button type="submit" class="boton" disabled={ocupado}>
                  Guardar conteo
                </button>
              </form>
            ) : (
              <BuscadorDeProducto
                almacenamiento={almacenamiento}
                etiqueta="Escanea o busca el producto"
                refCampo={campoBuscar}
                onEscribir={() => setConfirmando(false)}
                onElegir={(p) => elegir({ id: p.id, nombre: p.nombre, unidad: p.unidad })}
              />
            )}
            <AvisoError texto={error} />
            {abierto.alcance === 'criticos' && (
              <div class="inventario__pendientes">
                <h3>Faltan por contar ({pendientes.length})</h3>
                <ul class="inventario__botones">
                  {pendientes.map((c) => (
                    <li key={c.productoId}>
                      <button
                        type="button"
                        class="boton--contorno inventario__pendiente"
                        onClick={() => elegir({ id: c.productoId, nombre: c.nombre, unidad: c.unidad })}
                      >
                        {c.nombre} <small class="pequeno">{etiquetaDe(razonesCritico, c.razon)}</small>
                      </button>
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </section>

          <section class="tarjeta-panel" data-tutorial="inventario-diferencias" aria-labelledby="inventario-contados">
            <h2 id="inventario-contados">Contados ({abierto.conteos.length})</h2>
            <Tabla
              columnas={[
                'Producto',
                { titulo: 'Contado', clase: 'cifra' },
                { titulo: 'Sistema', clase: 'cifra' },
                { titulo: 'Diferencia', clase: 'cifra' },
              ]}
              filas={abierto.conteos}
              vacia="Aún no cuentas ningún producto."
              fila={(c) => {
                const d = c.contado - c.stockAlContar;
                return (
                  <tr key={c.productoId}>
                    <td>
                      <button
                        type="button"
                        class="inventario__contado"
                        onClick={() => elegir({ id: c.productoId, nombre: c.nombre, unidad: c.unidad })}
                      >
                        {c.nombre}
                      </button>
                    </td>
                    <td class="cifra">{formatearCantidad(c.contado, c.unidad)}</td>
                    <td class="cifra">{formatearCantidad(c.stockAlContar, c.unidad)}</td>
                    <td class={`cifra${d < 0 ? ' baja' : d > 0 ? ' sube' : ''}`}>{textoDiferencia(d, c.unidad)}</td>
                  </tr>
                );
              }}
            />
            <div class="formulario__botones">
              <button type="button" class={confirmando ? 'boton boton--peligro' : 'boton'} disabled={ocupado} onClick={cerrar}>
                <RotuloFijo texto={confirmando ? 'Sí, cerrar y ajustar' : 'Cerrar inventario'} todos={kRotulosCerrar} />
              </button>
            </div>
            {/* Under the button, which the second press finds where the first left it. */}
            {confirmando && (
              <p class="aviso aviso--info" role="status">
                Al cerrar, el stock de los productos contados se ajusta a lo que contaste. Presiona otra vez para confirmar.
              </p>
            )}
          </section>
        </div>
      )}
    </MarcoPantalla>
  );
}
