import { useEffect, useState } from 'preact/hooks';

import type { Almacenamiento, PrecioEspecial, Producto } from '../../almacenamiento';
import { tecleoHora } from '../../reglas/fechas';
import { describirPrecioEspecial, nombresDias, validarPrecioEspecial } from '../../reglas/productos';
import { formatearMonto, nuevoId, reglasRegionales } from '../../reglas/regionales';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { useGuardadoFirme, type Pulsacion } from '../comun/pulsacion';
import { useVigente } from '../comun/vigente';
import { alEscribir, soloDigitos } from './buscador';

interface Props {
  almacenamiento: Almacenamiento;
  producto: Producto;
  onGuardado: () => void;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);
const numero = (t: string) => (t === '' ? 0 : Number(t));

// The product's special prices, by quantity or by time of day. The list lives on screen
// until "Guardar": what is saved is exactly what is shown. It starts from the core's answer
// for the product when the editor opens, never from an older list (a save made since, here
// or elsewhere, would otherwise be overwritten by the next one).
export function EditorPreciosEspeciales({ almacenamiento, producto, onGuardado }: Props) {
  // Null until the core answers.
  const [lista, setLista] = useState<PrecioEspecial[] | null>(null);
  const [tipo, setTipo] = useState<'cantidad' | 'horario'>('cantidad');
  const [desde, setDesde] = useState('');
  const [dias, setDias] = useState<number[]>([5, 6]);
  const [horaDesde, setHoraDesde] = useState('20:00');
  const [horaHasta, setHoraHasta] = useState('23:59');
  const [precio, setPrecio] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const [guardando, setGuardando] = useState(false);
  const vigente = useVigente();
  const [grupo] = useState(() => `tipo-precio-${nuevoId()}`);

  useEffect(() => {
    const tomar = (l: readonly PrecioEspecial[]) => {
      if (vigente.current) setLista([...l]);
    };
    almacenamiento.buscarPorCodigo(producto.codigo).then(
      (productos) => tomar(productos.find((p) => p.id === producto.id)?.preciosEspeciales ?? []),
      () => tomar([]),
    );
  }, []);

  const agregar = () => {
    const regla: PrecioEspecial =
      tipo === 'cantidad'
        ? { id: nuevoId(), tipo, desdeCantidad: numero(desde), dias: null, horaDesde: null, horaHasta: null, precio: numero(precio) }
        : {
            id: nuevoId(),
            tipo,
            desdeCantidad: null,
            dias: [...dias].sort((a, b) => a - b),
            horaDesde,
            horaHasta,
            precio: numero(precio),
          };
    if (lista === null) return;
    const fallo = validarPrecioEspecial(regla, producto.precioUnitario);
    if (fallo) {
      setError(fallo);
      return;
    }
    setLista([...lista, regla]);
    setDesde('');
    setPrecio('');
    setError(null);
  };

  const firme = useGuardadoFirme();
  const guardar = async (pulsacion?: Pulsacion) => {
    if (guardando || lista === null || firme.esEco(pulsacion)) return;
    setGuardando(true);
    try {
      await almacenamiento.guardarPreciosEspeciales(producto.id, lista);
      if (!vigente.current) return;
      firme.logrado();
      setExito('Precios especiales guardados: la caja ya los aplica.');
      setError(null);
      onGuardado();
    } catch (falla) {
      if (vigente.current) setError(textoDeFallo(falla));
    } finally {
      if (vigente.current) setGuardando(false);
    }
  };

  const alternarDia = (d: number) => setDias(dias.includes(d) ? dias.filter((x) => x !== d) : [...dias, d]);

  return (
    <section class="editor-catalogo" aria-label="Precios especiales">
      <h3>Precios especiales</h3>
      <p class="pista">Precio normal {monto(producto.precioUnitario)}. Si aplican varios, la caja cobra el más bajo.</p>
      {lista === null && <p class="pista">Cargando…</p>}
      {lista !== null && lista.length > 0 && (
        <ul class="lista-reglas">
          {lista.map((r) => {
            const etiqueta = describirPrecioEspecial(r);
            return (
              <li key={r.id}>
                <span>
                  <strong>{monto(r.precio)} c/u</strong> {etiqueta}
                </span>
                <button
                  type="button"
                  class="boton--contorno boton--icono"
                  aria-label={`Quitar ${etiqueta}`}
                  onClick={() => setLista(lista.filter((x) => x !== r))}
                >
                  ✕
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <div class="editor-catalogo__tipo" role="radiogroup" aria-label="Tipo de precio especial">
        {(
          [
            ['cantidad', 'Por cantidad'],
            ['horario', 'Por horario'],
          ] as const
        ).map(([valor, etiqueta]) => (
          <label key={valor} class={`opcion${tipo === valor ? ' opcion--elegida' : ''}`}>
            <input type="radio" name={grupo} checked={tipo === valor} onChange={() => setTipo(valor)} />
            {etiqueta}
          </label>
        ))}
      </div>
      <div class="editor-catalogo__fila">
        {tipo === 'cantidad' ? (
          <label class="campo">
            <span class="campo__etiqueta">{producto.unidad === 'kg' ? 'Desde cuántos kilos' : 'Desde cuántas unidades'}</span>
            <input value={desde} inputMode="numeric" autoComplete="off" onInput={alEscribir(soloDigitos, setDesde)} />
          </label>
        ) : (
          <>
            <fieldset class="grupo-campos dias">
              <legend class="campo__etiqueta">Días</legend>
              <div class="dias__lista">
                {nombresDias.map((n, d) => (
                  <label key={d} class="dias__dia">
                    <input type="checkbox" checked={dias.includes(d)} onChange={() => alternarDia(d)} />
                    {n}
                  </label>
                ))}
              </div>
            </fieldset>
            <label class="campo campo--hora">
              <span class="campo__etiqueta">Desde</span>
              <input value={horaDesde} inputMode="numeric" autoComplete="off" placeholder="hh:mm" maxLength={5} onInput={alEscribir(tecleoHora, setHoraDesde)} />
            </label>
            <label class="campo campo--hora">
              <span class="campo__etiqueta">Hasta</span>
              <input value={horaHasta} inputMode="numeric" autoComplete="off" placeholder="hh:mm" maxLength={5} onInput={alEscribir(tecleoHora, setHoraHasta)} />
            </label>
          </>
        )}
        <label class="campo">
          <span class="campo__etiqueta">Precio especial c/u</span>
          <input value={precio} inputMode="numeric" autoComplete="off" onInput={alEscribir(soloDigitos, setPrecio)} />
        </label>
      </div>
      <AvisoError texto={error} />
      <AvisoExito texto={exito} />
      <div class="formulario__botones">
        <button type="button" class="boton--secundario" onClick={agregar}>
          Agregar
        </button>
        <button type="button" class="boton" disabled={guardando || lista === null} onClick={guardar}>
          Guardar precios especiales
        </button>
      </div>
    </section>
  );
}
