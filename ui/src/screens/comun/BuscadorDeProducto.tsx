import type { Ref } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Producto } from '../../almacenamiento';
import './buscador.css';

interface Props {
  almacenamiento: Almacenamiento;
  etiqueta: string;
  onElegir: (producto: Producto) => void;
  onEscribir?: () => void; // any change of the text
  refCampo?: Ref<HTMLInputElement>;
  autoFocus?: boolean;
}

const kLimite = 8;

// The back office's product finder: typing searches by description or code from two
// characters on; Enter first looks the text up as a code or barcode (a scanner types the
// code and Enter), then takes the first result. Either way the field and results empty.
export function BuscadorDeProducto({ almacenamiento, etiqueta, onElegir, onEscribir, refCampo, autoFocus }: Props) {
  const [texto, setTexto] = useState('');
  const [resultados, setResultados] = useState<Producto[]>([]);
  // Only the latest request's answer counts; none after the finder is gone.
  const pedido = useRef(0);
  useEffect(
    () => () => {
      pedido.current = -1;
    },
    [],
  );

  const buscar = (t: string) => {
    const n = ++pedido.current;
    if (t.trim().length < 2) {
      setResultados([]);
      return;
    }
    almacenamiento.buscarProductos(t, kLimite).then(
      (r) => pedido.current === n && setResultados(r),
      () => pedido.current === n && setResultados([]),
    );
  };

  const elegir = (p: Producto) => {
    pedido.current++;
    setTexto('');
    setResultados([]);
    onElegir(p);
  };

  // The first product of a lookup; a failure counts as no match.
  const primero = (busqueda: Promise<Producto[]>) => busqueda.then((r) => r[0], () => undefined);

  const alEnter = async () => {
    const t = texto;
    if (t.trim() === '') return;
    const n = ++pedido.current;
    // The results shown may be of a shorter text still: the search is asked again for this one.
    const elegido =
      (await primero(almacenamiento.buscarPorCodigo(t))) ??
      (t.trim().length >= 2 ? await primero(almacenamiento.buscarProductos(t, kLimite)) : undefined);
    if (pedido.current !== n) return;
    setTexto('');
    setResultados([]);
    if (elegido) onElegir(elegido);
  };

  return (
    <div class="buscador">
      <label class="campo">
        <span class="campo__etiqueta">{etiqueta}</span>
        <input
          ref={refCampo}
          value={texto}
          autoFocus={autoFocus}
          autoComplete="off"
          onInput={(e) => {
            const t = e.currentTarget.value;
            setTexto(t);
            onEscribir?.();
            buscar(t);
          }}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            alEnter();
          }}
        />
      </label>
      {resultados.length > 0 && (
        <ul class="buscador__resultados" aria-label="Resultados">
          {resultados.map((p) => (
            <li key={p.id}>
              <button type="button" class="buscador__resultado" onClick={() => elegir(p)}>
                {p.nombre} <span class="buscador__codigo">{p.codigo}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
