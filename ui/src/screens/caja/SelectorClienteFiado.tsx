import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { dentroDelLimite } from '../../reglas/calculo';
import { formatearMonto, reglasRegionales } from '../../reglas/regionales';
import type { Cliente } from '../../registros';
import { textoDeFallo } from '../comun/avisos';

interface Props {
  almacenamiento: Almacenamiento;
  monto: number; // what the sale collects
  cliente: Cliente | null;
  // What is typed in the search, kept by the sale screen.
  texto: string;
  onTexto: (texto: string) => void;
  onElegir: (cliente: Cliente | null) => void;
  // A click waits its turn behind the keys typed before it.
  enOrden: (hacer: () => void | Promise<unknown>) => void;
  refCampo?: { current: HTMLInputElement | null };
}

const dinero = (m: number) => formatearMonto(m, reglasRegionales);

// Who the sale is charged to: a search over the customers as the name or RUT is typed, and a
// new customer made from the text when nobody has exactly that name.
export function SelectorClienteFiado({ almacenamiento, monto, cliente, texto, onTexto, onElegir, enOrden, refCampo }: Props) {
  const [ofrecidos, setOfrecidos] = useState<Cliente[]>([]);
  const [error, setError] = useState<string | null>(null);
  const turno = useRef(0);
  const campo = useRef<HTMLInputElement | null>(null);
  useLayoutEffect(() => {
    if (!cliente) campo.current?.focus();
  }, [cliente]);

  useEffect(() => {
    if (cliente) return;
    const n = ++turno.current;
    almacenamiento.buscarClientes(texto, 6).then(
      (lista) => {
        if (n === turno.current) setOfrecidos(lista);
      },
      () => {},
    );
  }, [texto, cliente]);

  useEffect(() => () => void turno.current++, []);

  if (cliente) {
    const limite = cliente.limiteCredito > 0 ? ` de un límite de ${dinero(cliente.limiteCredito)}` : '';
    // "Cambiar cliente" stands in the search's heading row, where the search has no control:
    // neither view's buttons fall where the other view's were.
    return (
      <div class="fiado">
        <div class="fiado__cabeza">
          <p class="fiado__elegido">
            Fiado a {cliente.nombre} · debe {dinero(cliente.saldo)}
            {limite}
          </p>
          <button type="button" class="boton--contorno boton--chico fiado__cambiar" onClick={() => enOrden(() => void onElegir(null))}>
            Cambiar cliente
          </button>
        </div>
        {!dentroDelLimite(cliente, monto) && (
          <p class="aviso aviso--error" role="alert">
            Con esta venta supera su límite de fiado.
          </p>
        )}
      </div>
    );
  }

  const recortado = texto.trim();
  const puedeCrear = [...recortado].length >= 2 && !ofrecidos.some((c) => c.nombre === recortado);
  const crear = async (nombre: string) => {
    try {
      const nuevo = await almacenamiento.crearCliente({ nombre, rut: null, telefono: null, limiteCredito: 0 });
      onElegir(nuevo);
    } catch (e) {
      setError(textoDeFallo(e));
    }
  };

  return (
    <div class="fiado">
      <label class="campo">
        <span class="campo__etiqueta fiado__cabeza">¿A quién se le fía?</span>
        <input
          ref={(el) => {
            campo.current = el;
            if (refCampo) refCampo.current = el;
          }}
          placeholder="Nombre o RUT"
          value={texto}
          onInput={(e) => {
            onTexto(e.currentTarget.value);
            setError(null);
          }}
        />
      </label>
      {/* Its own scroll in the room left: the customers arrive without moving anything. */}
      <ul class="fiado__lista" aria-label="Clientes">
        {ofrecidos.map((c) => (
          <li key={c.id}>
            <button type="button" class="fiado__cliente" onClick={() => enOrden(() => void onElegir(c))}>
              <span>{c.nombre}</span> <span class="fiado__saldo">debe {dinero(c.saldo)}</span>
            </button>
          </li>
        ))}
        {puedeCrear && (
          <li>
            <button type="button" class="fiado__cliente fiado__cliente--nuevo" onClick={() => enOrden(() => crear(texto))}>
              + Crear cliente «{recortado}»
            </button>
          </li>
        )}
      </ul>
      {error && (
        <p class="aviso aviso--error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
