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
  // The search while nobody is chosen; the customer chosen once one is (the payment's focus).
  refCampo?: { current: HTMLElement | null };
}

const dinero = (m: number) => formatearMonto(m, reglasRegionales);

// What the list showed from a moment on: its rows, where each stood in the list (from its top,
// scrolled or not), and the text of its create button.
interface Vista {
  filas: Cliente[];
  cajas: { arriba: number; abajo: number }[];
  crear: string | null;
  desde: number;
}

// A hand needs at least this long to aim anew at a list it sees change: a press this soon
// after a change was aimed at what stood there before it.
const reaccionMs = 250;

// The moment a press of the pointer was made; none for a key's press of a focused button,
// which is the button the focus is on.
function momentoDe(ev: Event): number | undefined {
  return ev instanceof MouseEvent && ev.isTrusted && ev.detail > 0 ? ev.timeStamp : undefined;
}

// Who the sale is charged to: a search over the customers as the name or RUT is typed, and a
// new customer made from the text when nobody has exactly that name.
export function SelectorClienteFiado({ almacenamiento, monto, cliente, texto, onTexto, onElegir, enOrden, refCampo }: Props) {
  // The last answer taken, with the text it answers and the number of its request.
  const [respuesta, setRespuesta] = useState<{ texto: string; lista: Cliente[]; n: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const pedidos = useRef(0);
  const textoAhora = useRef(texto);
  textoAhora.current = texto;
  const campo = useRef<HTMLInputElement | null>(null);
  const elegido = useRef<HTMLDivElement | null>(null);
  const vistas = useRef<Vista[]>([]);
  const lista = useRef<HTMLUListElement | null>(null);
  const vivo = useRef(true);
  // The name a press asked to create, until it is refused or the text changes: a second press
  // (a double click) makes no second customer.
  const pedido = useRef<string | null>(null);
  // The element of one view, and the screen's copy of it: the other view's element going away
  // (its ref cleared after the new one's was set) leaves the screen's copy alone.
  const fijar =
    <T extends HTMLElement,>(propio: { current: T | null }) =>
    (el: T | null) => {
      if (refCampo && (el !== null || refCampo.current === propio.current)) refCampo.current = el;
      propio.current = el;
    };
  useLayoutEffect(() => {
    if (cliente) elegido.current?.focus();
    else campo.current?.focus();
  }, [cliente]);

  useEffect(() => {
    setError(null);
    pedido.current = null;
    if (cliente) return;
    const n = ++pedidos.current;
    almacenamiento.buscarClientes(texto, 6).then(
      (lista) => {
        // Only the answer for the text now in the search, and never an older one after it.
        if (!vivo.current || texto !== textoAhora.current) return;
        setRespuesta((r) => (r && r.n > n ? r : { texto, lista, n }));
      },
      () => {},
    );
  }, [texto, cliente]);

  useEffect(
    () => () => {
      vivo.current = false;
    },
    [],
  );

  const recortado = texto.trim();
  const filas = respuesta?.lista ?? [];
  // The create button only beside the answer for this text: whether a customer has exactly
  // this name is known from it alone.
  const alDia = respuesta !== null && respuesta.texto === texto;
  const crear = alDia && [...recortado].length >= 2 && !filas.some((c) => c.nombre === recortado) ? texto : null;

  // What the list shows, kept with the moment it reached the screen (the frame after it was
  // drawn): a press made before then was aimed at what showed before.
  const firma = JSON.stringify([filas.map((c) => c.id), crear, error, cliente?.id]);
  useLayoutEffect(() => {
    const ul = lista.current;
    const arriba = ul ? ul.getBoundingClientRect().top - ul.scrollTop : 0;
    const cajas = ul
      ? [...ul.querySelectorAll('button')].map((b) => {
          const r = b.getBoundingClientRect();
          return { arriba: r.top - arriba, abajo: r.bottom - arriba };
        })
      : [];
    const vista: Vista = {
      filas: cliente ? [] : filas,
      cajas,
      crear: cliente || error ? null : crear,
      desde: vistas.current.length === 0 ? -Infinity : Infinity,
    };
    vistas.current = [...vistas.current.slice(-7), vista];
    if (vista.desde === -Infinity) return;
    requestAnimationFrame(() => requestAnimationFrame((t) => (vista.desde = t)));
  }, [firma, cliente]);

  // What a press made at `momento` was aimed at: what stood at its place as the hand aimed,
  // else (nothing stood there) what stands there now.
  const vistaAl = (momento: number): Vista | undefined => vistas.current.filter((v) => v.desde <= momento).at(-1);
  const apuntado = <T,>(momento: number, en: (v: Vista) => T | null | undefined): T | undefined => {
    const antes = vistaAl(momento - reaccionMs);
    const ahora = vistaAl(momento);
    return (antes && en(antes)) ?? (ahora && en(ahora)) ?? undefined;
  };

  // A press anywhere on the list, a row there or not: the row that stood under the hand. A
  // key's press of a row is that row's.
  const pulsarLista = (ev: MouseEvent) => {
    const momento = momentoDe(ev);
    let c: Cliente | undefined;
    if (momento === undefined) {
      const id = (ev.target as Element).closest<HTMLElement>('[data-cliente]')?.dataset.cliente;
      c = filas.find((f) => f.id === id);
    } else if (lista.current) {
      const ul = lista.current;
      const y = ev.clientY - ul.getBoundingClientRect().top + ul.scrollTop;
      c = apuntado(momento, (v) => v.filas[v.cajas.findIndex((k) => k.arriba <= y && y < k.abajo)]);
    }
    if (c) enOrden(() => void onElegir(c));
  };

  // A press on the create button's place, the button there or not.
  const pulsarCrear = (ev: MouseEvent) => {
    const momento = momentoDe(ev);
    const nombre = momento === undefined ? (error ? null : crear) : apuntado(momento, (v) => v.crear);
    if (nombre == null || pedido.current === nombre) return;
    pedido.current = nombre;
    enOrden(async () => {
      try {
        const nuevo = await almacenamiento.crearCliente({ nombre, rut: null, telefono: null, limiteCredito: 0 });
        if (vivo.current) onElegir(nuevo);
      } catch (e) {
        pedido.current = null;
        if (vivo.current) setError(textoDeFallo(e));
      }
    });
  };

  if (cliente) {
    const limite = cliente.limiteCredito > 0 ? ` de un límite de ${dinero(cliente.limiteCredito)}` : '';
    // "Cambiar cliente" stands in the search's heading row, where the search has no control:
    // neither view's buttons fall where the other view's were. The payment's focus rests on the
    // customer chosen: no key there charges the sale (Enter is "Paga con"'s, and there is none).
    return (
      <div
        key="elegido"
        class="fiado"
        tabIndex={-1}
        ref={fijar(elegido)}
      >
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

  // Its own elements: none of the search's becomes one of the customer chosen.
  return (
    <div key="busqueda" class="fiado fiado--busqueda">
      <label class="campo">
        <span class="campo__etiqueta fiado__cabeza">¿A quién se le fía?</span>
        <input ref={fijar(campo)} placeholder="Nombre o RUT" value={texto} onInput={(e) => onTexto(e.currentTarget.value)} />
      </label>
      {/* Its own scroll in the room left: the customers arrive without moving anything. */}
      <ul class="fiado__lista" aria-label="Clientes" ref={lista} onClick={pulsarLista}>
        {filas.map((c) => (
          <li key={c.id}>
            <button type="button" class="fiado__cliente" data-cliente={c.id}>
              <span>{c.nombre}</span> <span class="fiado__saldo">debe {dinero(c.saldo)}</span>
            </button>
          </li>
        ))}
      </ul>
      {/* The create button's place of its own, beside the search (after the customers for Tab)
          and kept whether it shows or not: no customer ever comes to stand where it was, nor it
          where a customer was, and the list keeps the column's height. A refusal takes it. */}
      <div class="fiado__crear" onClick={pulsarCrear}>
        {error ? (
          <p class="aviso aviso--error" role="alert" title={error}>
            {error}
          </p>
        ) : (
          crear !== null && (
            <button type="button" class="fiado__nuevo" title={`+ Crear cliente «${recortado}»`}>
              <span>+ Crear cliente «{recortado}»</span>
            </button>
          )
        )}
      </div>
    </div>
  );
}
