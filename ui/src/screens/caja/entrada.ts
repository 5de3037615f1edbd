import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';

import { gramosDesdePrecio, leerEtiquetaBalanza } from '../../reglas/balanza';
import { pareceNombre } from '../../reglas/calculo';
import {
  esEscaneo,
  esPorPeso,
  esperaBusquedaMs,
  lecturasDeEscaneo,
  leerEntradaCaja,
  leerEscaneoEnCantidad,
  limiteBusquedaCaja,
  empiezaTanda,
  pasoLectorMs,
  type EstadoCaja,
  type OrigenSeleccion,
  type TandaCantidad,
} from '../../reglas/caja';
import { leerCantidad } from '../../reglas/regionales';
import { editarTexto } from '../../reglas/tecleo';
import type { Producto } from '../../registros';
import { pilaDeLaPagina, type TeclaPulsada } from '../../teclado/ambitos';
import { guardarTecla, TurnosEnOrden, type TeclaGuardada } from '../../teclado/turno';
import { textoDeFallo } from '../comun/avisos';
import type { Cobro } from './cobro';
import type { NucleoCaja } from './nucleo';

export interface ApoyoEntrada {
  pesar: (producto: Producto) => Promise<void>;
  cobro: Cobro;
  // A code that is not found offers the product form.
  puedeCrear: boolean;
  // Whether the sale screen owns the keys now (no dialog or guide over it).
  arriba: () => boolean;
  // The screen's own keys (function keys, Esc, Alt+…): used, not used, or the work to wait for.
  teclaPantalla: { current: (t: TeclaPulsada) => boolean | Promise<unknown> };
}

// The fields whose text the entry keeps in the state; in any other place (the card's button,
// the credit customer's search) a key does what the page does with it.
type CampoTexto = 'codigo' | 'cantidad' | 'pagaCon';

// The keys that edit a field's text rather than command the screen.
const kEdicion = new Set(['Backspace', 'Delete', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'Dead', 'Process', 'Unidentified']);
// Modifiers alone, and Tab, which moves the focus as the browser does.
const kDelNavegador = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'OS', 'Tab']);

const esEdicion = (t: TeclaGuardada) => !t.alt && (t.tecla.length === 1 || kEdicion.has(t.tecla));

// The field the state gives the keys: the code or the quantity while selling, "Paga con"
// while a cash payment is taken; none in the other ways of paying.
function campoDelEstado(e: EstadoCaja): CampoTexto | null {
  if (e.enPago) return e.medio === 'efectivo' ? 'pagaCon' : null;
  return e.foco.campo === 'cantidad' ? 'cantidad' : 'codigo';
}

function textoDe(e: EstadoCaja, campo: CampoTexto): string {
  return campo === 'codigo' ? e.entrada : campo === 'cantidad' ? e.cantidad : e.pagaCon;
}

// The entry of the sale screen: the code field (codes, descriptions, the scanner, scale
// labels), the quantity field, where a barcode typed by the scanner is a scan, and "Paga con".
// Every key of the screen goes through one line of turns: typed into the field that has the
// focus while nothing is waiting, it is the browser's own; otherwise it waits its turn and
// then acts on the field the state gives it, wherever the page's focus happens to be.
export function useEntradaCaja(nucleo: NucleoCaja, { pesar, cobro, puedeCrear, arriba, teclaPantalla }: ApoyoEntrada) {
  const { almacenamiento, actual, vivo, despachar, avisar, registrar } = nucleo;
  const busqueda = useRef<{ espera?: ReturnType<typeof setTimeout>; turno: number }>({ turno: 0 });
  // The run of keys being typed into the quantity field, when its last key came, how many
  // keys it has and whether they all came as fast as a scanner types; `antes` is what the
  // field held when the first key after the screen put its quantity there arrived.
  const tanda = useRef<{ inicio: TandaCantidad | null; ultima: number; teclas: number; rapida: boolean; antes: string | null }>({
    inicio: null,
    ultima: -Infinity,
    teclas: 0,
    rapida: true,
    antes: null,
  });
  const campoCodigo = useRef<HTMLInputElement>(null);
  const campoCantidad = useRef<HTMLInputElement>(null);
  // The focus request the page has carried out, and the last one a key was typed after.
  const focoHecho = useRef(-1);
  const escritoTras = useRef(-1);

  const cancelarBusqueda = () => {
    clearTimeout(busqueda.current.espera);
    busqueda.current.turno++;
  };
  useEffect(() => cancelarBusqueda, []);

  // The screen put the quantity there: the next key starts a run of its own.
  const reiniciarTanda = () => {
    tanda.current = { inicio: null, ultima: -Infinity, teclas: 0, rapida: true, antes: null };
  };

  const onEntrada = (texto: string) => {
    const nuevo = despachar({ tipo: 'entrada', texto });
    cancelarBusqueda();
    if (nuevo.seleccionado || !pareceNombre(texto)) return;
    const turno = busqueda.current.turno;
    busqueda.current.espera = setTimeout(() => {
      almacenamiento.buscarProductos(texto, limiteBusquedaCaja).then(
        (productos) => {
          if (!vivo.current || turno !== busqueda.current.turno || actual.current.seleccionado) return;
          despachar({ tipo: 'resultados', productos });
        },
        () => {},
      );
    }, esperaBusquedaMs);
  };

  const elegir = (producto: Producto, origen: OrigenSeleccion) => {
    cancelarBusqueda();
    despachar({ tipo: 'elegir', producto, origen });
    if (esPorPeso(producto) && actual.current.balanza?.serial) void pesar(producto);
  };

  // What the products of a code do: one is chosen, several are offered for choice, none is
  // reported. Answers the product chosen, if one was.
  const mostrarCodigo = (codigo: string, productos: Producto[]): Producto | null => {
    if (productos.length > 1) {
      despachar({
        tipo: 'resultados',
        productos,
        aviso: { tipo: 'info', texto: `Hay ${productos.length} productos con el código ${codigo}: elige uno con ↑ ↓ y Enter` },
      });
      return null;
    }
    if (productos.length === 1) return productos[0];
    despachar({ tipo: 'noEncontrado', codigo, puedeCrear });
    registrar('caja.producto_no_encontrado');
    return null;
  };

  const buscarCodigo = async (codigo: string): Promise<Producto | null> => {
    let productos: Producto[];
    try {
      productos = await almacenamiento.buscarPorCodigo(codigo);
    } catch (e) {
      if (vivo.current) avisar({ tipo: 'error', texto: textoDeFallo(e) }, { foco: 'codigo' });
      return null;
    }
    return vivo.current ? mostrarCodigo(codigo, productos) : null;
  };

  const agregar = (producto: Producto, cantidad: number, origen: OrigenSeleccion) => {
    despachar({ tipo: 'agregar', producto, cantidad, origen, instante: new Date() });
    registrar('caja.producto_agregado', { origen });
  };

  // A scale label: true when the text was one (added, or its error shown).
  const etiquetaBalanza = async (texto: string): Promise<boolean> => {
    const config = actual.current.balanza?.etiquetas;
    if (!config) return false;
    const primera = leerEtiquetaBalanza(texto, config);
    if (!primera) return false;
    const fallar = (mensaje: string) => {
      avisar({ tipo: 'error', texto: mensaje }, { foco: 'codigo', vaciarEntrada: true });
      return true;
    };
    const codigo = primera.codigoProducto;
    const buscar = (c: string) => almacenamiento.buscarPorCodigo(c).catch((): Producto[] => []);
    let productos = await buscar(codigo);
    const sinCeros = codigo.replace(/^0+/, '');
    if (productos.length === 0 && sinCeros !== codigo && sinCeros !== '') productos = await buscar(sinCeros);
    if (!vivo.current) return true;
    const producto = productos[0];
    if (!producto) return fallar(`La etiqueta es del producto ${codigo}, que no existe`);
    const lectura = leerEtiquetaBalanza(texto, config, () => esPorPeso(producto))!;
    let cantidad: number | undefined;
    if (lectura.tipo === 'peso' || lectura.tipo === 'precio') {
      if (!esPorPeso(producto)) return fallar(`La etiqueta trae peso, pero ${producto.nombre} se vende por unidad`);
      cantidad = lectura.tipo === 'peso' ? lectura.gramos : gramosDesdePrecio(lectura.total, producto.precioUnitario);
    } else if (lectura.tipo === 'monto') {
      if (esPorPeso(producto) || producto.precioUnitario !== 1) {
        return fallar(`El producto de las etiquetas con monto (${producto.codigo}) debe costar $1`);
      }
      cantidad = lectura.monto;
    } else {
      cantidad = lectura.cantidad;
    }
    if (cantidad === undefined || !(cantidad > 0)) return fallar('La etiqueta de balanza no trae una cantidad');
    agregar(producto, cantidad, 'codigo');
    registrar('caja.etiqueta_balanza');
    return true;
  };

  // "+" in the code field, the button "Agregar", Enter or "+" in the quantity field: true
  // when a line was added.
  const agregarDesdeEntrada = async (): Promise<boolean> => {
    const e = actual.current;
    const leida = leerEntradaCaja(e.entrada);
    if (!leida) return false;
    let producto = e.seleccionado;
    const origen: OrigenSeleccion = producto ? e.origen : 'codigo';
    if (!producto) {
      cancelarBusqueda();
      producto = await buscarCodigo(leida.codigo);
      if (!producto) return false;
    }
    if (e.seleccionado && leida.cantidad === null) {
      const lecturas = lecturasDeEscaneo(e.cantidad, tanda.current.antes ?? '', esPorPeso(e.seleccionado));
      if (lecturas.length > 0) return escaneoEnCantidad(e.seleccionado, e.origen, e.cantidad, lecturas);
    }
    const texto = (leida.cantidad !== null ? leida.cantidad : e.cantidad).trim();
    const porPeso = esPorPeso(producto);
    if (texto === '' && porPeso) {
      despachar({ tipo: 'pedirCantidad', producto, origen, aviso: { tipo: 'info', texto: `${producto.nombre} se vende por kilo: escribe el peso` } });
      return false;
    }
    const cantidad = texto === '' ? 1 : leerCantidad(texto, porPeso ? 'kg' : 'u');
    if (cantidad === undefined) {
      const texto = porPeso
        ? 'Escribe el peso en kilos, por ejemplo 0,5 (hasta 3 decimales)'
        : 'La cantidad debe ser un número entero mayor que cero';
      despachar({ tipo: 'pedirCantidad', producto, origen, aviso: { tipo: 'error', texto } });
      return false;
    }
    agregar(producto, cantidad, origen);
    return true;
  };

  // A code scanned into the quantity field: the chosen product goes in with the quantity the
  // field held before the scan (or the one typed in front of the code), then the code is read
  // as Enter in the code field reads it. The reading whose code a product has is the right
  // one; when none has, the pauses between the keys tell what the cashier typed by hand.
  const escaneoEnCantidad = async (
    producto: Producto,
    origen: OrigenSeleccion,
    texto: string,
    lecturas: { cantidad: string; codigo: string }[],
  ): Promise<boolean> => {
    let hallada: { lectura: (typeof lecturas)[number]; productos: Producto[] } | null = null;
    for (const lectura of lecturas) {
      let productos: Producto[];
      try {
        productos = await almacenamiento.buscarPorCodigo(lectura.codigo);
      } catch (e) {
        if (vivo.current) avisar({ tipo: 'error', texto: textoDeFallo(e) });
        return false;
      }
      if (!vivo.current) return false;
      if (productos.length > 0) {
        hallada = { lectura, productos };
        break;
      }
    }
    const porTiempo = leerEscaneoEnCantidad(texto, tanda.current.inicio);
    const { cantidad: cantidadTexto, codigo } = hallada?.lectura ?? porTiempo ?? lecturas[0];
    reiniciarTanda();
    const porPeso = esPorPeso(producto);
    const cantidadLimpia = cantidadTexto.trim();
    const cantidad = cantidadLimpia === '' ? (porPeso ? undefined : 1) : leerCantidad(cantidadLimpia, porPeso ? 'kg' : 'u');
    let falta: string | null = null;
    if (cantidad !== undefined) {
      agregar(producto, cantidad, origen);
    } else {
      falta =
        cantidadLimpia === ''
          ? `${producto.nombre} no se agregó: se vende por kilo. Escanéalo otra vez y escribe el peso`
          : `${producto.nombre} no se agregó: la cantidad «${cantidadLimpia}» no sirve. Escanéalo otra vez`;
      avisar(null, { foco: 'codigo', vaciarEntrada: true });
    }
    if (hallada) {
      const elegido = mostrarCodigo(codigo, hallada.productos);
      if (elegido) elegir(elegido, 'codigo');
    } else {
      await enterEnCodigo(codigo);
    }
    if (falta === null || !vivo.current) return false;
    const otro = actual.current.aviso;
    avisar(otro ? { tipo: 'error', texto: `${otro.texto}. ${falta}` } : { tipo: 'info', texto: falta });
    return false;
  };

  // `texto`: the code to read (the code field's text by default).
  const enterEnCodigo = async (texto = actual.current.entrada) => {
    cancelarBusqueda();
    if (pareceNombre(texto)) {
      let productos: Producto[];
      try {
        productos = await almacenamiento.buscarProductos(texto, limiteBusquedaCaja);
      } catch {
        productos = [];
      }
      if (!vivo.current || actual.current.entrada !== texto) return;
      if (productos.length === 1) return elegir(productos[0], 'busqueda');
      if (productos.length > 1) return void despachar({ tipo: 'resultados', productos });
      let codigos: Producto[];
      try {
        codigos = await almacenamiento.buscarPorCodigo(texto);
      } catch {
        codigos = [];
      }
      if (!vivo.current || actual.current.entrada !== texto) return;
      if (codigos.length > 1) {
        return void despachar({
          tipo: 'resultados',
          productos: codigos,
          aviso: { tipo: 'info', texto: `Hay ${codigos.length} productos con el código ${texto.trim()}: elige uno con ↑ ↓ y Enter` },
        });
      }
      if (codigos.length === 1) return elegir(codigos[0], 'codigo');
      avisar({ tipo: 'error', texto: `No se encontraron productos para «${texto.trim()}»` });
      registrar('caja.producto_no_encontrado');
      return;
    }
    const leida = leerEntradaCaja(texto);
    if (!leida) return;
    if (leida.cantidad === null && (await etiquetaBalanza(texto.trim()))) return;
    if (leida.cantidad !== null) {
      await agregarDesdeEntrada();
      return;
    }
    const producto = await buscarCodigo(leida.codigo);
    if (producto && vivo.current) elegir(producto, 'codigo');
  };

  // Opening the payment (F12, "*", the sell button, a way of paying) with a product chosen
  // and not yet added adds it first, with the quantity shown: the last scan is never left out.
  const cobrar = (medio?: string): void | Promise<unknown> => {
    const e = actual.current;
    if (e.enPago) {
      if (medio) cobro.elegirMedio(medio);
      return;
    }
    if (!e.seleccionado) return cobro.abrirPago(medio);
    return agregarDesdeEntrada().then((agregado) => {
      if (agregado && vivo.current) cobro.abrirPago(medio);
    });
  };

  // Confirming the payment; eight digits or more in "Paga con" are a scan: the payment is
  // left and the code is read as the code field reads it.
  const confirmar = (): Promise<unknown> => {
    const e = actual.current;
    if (e.enPago && e.medio === 'efectivo' && esEscaneo(e.pagaCon)) {
      const codigo = e.pagaCon.trim();
      despachar({ tipo: 'salirPago' });
      return enterEnCodigo(codigo);
    }
    return cobro.confirmar();
  };

  // The commands of a field's keys; null for a key that edits its text (or that the field
  // does not use).
  const comandoDelCampo = (campo: CampoTexto, t: TeclaGuardada): (() => void | Promise<unknown>) | null => {
    if (t.alt || t.ctrl || t.meta) return null;
    const e = actual.current;
    if (campo === 'pagaCon') return t.tecla === 'Enter' || t.tecla === '*' ? confirmar : null;
    if (campo === 'cantidad') {
      if (t.tecla === 'Enter' || t.tecla === '+') return agregarDesdeEntrada;
      if (t.tecla === '*') return () => cobrar();
      return null;
    }
    if (e.resultados.length > 0) {
      const activo = e.resultados[e.activo];
      switch (t.tecla) {
        case 'ArrowDown':
        case 'ArrowUp':
          return () => void despachar({ tipo: 'moverResultado', paso: t.tecla === 'ArrowDown' ? 1 : -1 });
        case 'Enter':
          return () => elegir(activo, 'busqueda');
        case 'Escape':
          return () => void despachar({ tipo: 'cerrarResultados' });
        case '+':
          return () => {
            if (!esPorPeso(activo)) return agregar(activo, 1, 'busqueda');
            despachar({ tipo: 'pedirCantidad', producto: activo, origen: 'busqueda', aviso: { tipo: 'info', texto: `${activo.nombre} se vende por kilo: escribe el peso` } });
          };
      }
    }
    if (t.tecla === 'Enter') return () => enterEnCodigo();
    if (t.tecla === '+') return agregarDesdeEntrada;
    if (t.tecla === '*' && e.entrada.trim() === '') return () => cobrar();
    if (t.tecla === 'Delete' && e.entrada === '' && e.carrito.length > 0) {
      return () => {
        despachar({ tipo: 'quitarUltima' });
        registrar('caja.linea_eliminada');
      };
    }
    return null;
  };

  const elementoDe = (campo: CampoTexto): HTMLInputElement | null =>
    campo === 'codigo' ? campoCodigo.current : campo === 'cantidad' ? campoCantidad.current : cobro.campoPagaCon.current;

  // The field as the browser shows it is the field as the state holds it, and has the focus.
  const alDia = (campo: CampoTexto): HTMLInputElement | null => {
    const el = elementoDe(campo);
    const e = actual.current;
    return el && document.activeElement === el && el.value === textoDe(e, campo) && focoHecho.current === e.foco.n ? el : null;
  };

  // Where a key lands in a field's text: the browser's selection when the field is shown as
  // it is; otherwise all of the text when the screen selected it and nothing was typed since,
  // else after the text.
  const seleccion = (campo: CampoTexto): [number, number] => {
    const e = actual.current;
    const texto = textoDe(e, campo);
    const el = alDia(campo);
    if (el) return [el.selectionStart ?? texto.length, el.selectionEnd ?? texto.length];
    const seleccionado = e.foco.campo === campo && !e.foco.alFinal && escritoTras.current !== e.foco.n;
    return seleccionado ? [0, texto.length] : [texto.length, texto.length];
  };

  // Keeps the run of keys of the quantity field, for a scan typed into it.
  const seguirTanda = (t: TeclaGuardada, inicio: number) => {
    if (t.tecla.length !== 1 || t.tecla === '+' || t.tecla === '*') return;
    const e = actual.current;
    if (e.foco.campo === 'cantidad' && !e.foco.alFinal && escritoTras.current !== e.foco.n) reiniciarTanda();
    const antes = textoDe(e, 'cantidad');
    const tt = tanda.current;
    const pausa = t.instante - tt.ultima;
    if (tt.inicio === null || empiezaTanda(pausa, tt)) {
      tanda.current = {
        inicio: { antes, conservado: antes.slice(0, inicio) },
        ultima: t.instante,
        teclas: 1,
        rapida: true,
        antes: tt.antes ?? antes,
      };
    } else {
      tanda.current = { ...tt, ultima: t.instante, teclas: tt.teclas + 1, rapida: tt.rapida && pausa < pasoLectorMs };
    }
  };

  // A key that edits a field, applied to the field the state gives it.
  const editar = (campo: CampoTexto, t: TeclaGuardada) => {
    const [inicio, fin] = seleccion(campo);
    const nuevo = editarTexto(textoDe(actual.current, campo), inicio, fin, t.tecla);
    if (nuevo === null) return;
    if (campo === 'cantidad') seguirTanda(t, inicio);
    if (campo === 'codigo') onEntrada(nuevo);
    else if (campo === 'cantidad') despachar({ tipo: 'cantidad', texto: nuevo });
    else despachar({ tipo: 'pagaCon', texto: nuevo });
    // The caret goes after what was typed, in the field the key was for.
    const despues = despachar({ tipo: 'foco', campo, alFinal: true });
    escritoTras.current = despues.foco.n;
  };

  // A key on whatever holds the page's focus outside the entry's fields: a letter into the
  // text field there, Enter on a button, anything else to the screen's and dialogs' keys.
  const reenviar = (t: TeclaGuardada, pulsada: TeclaPulsada) => {
    const el = document.activeElement;
    if (el instanceof HTMLInputElement && t.tecla.length === 1 && !t.alt) {
      const inicio = el.selectionStart ?? el.value.length;
      el.value = el.value.slice(0, inicio) + t.tecla + el.value.slice(el.selectionEnd ?? inicio);
      el.setSelectionRange(inicio + 1, inicio + 1);
      el.dispatchEvent(new Event('input', { bubbles: true }));
      return;
    }
    if (el instanceof HTMLButtonElement && (t.tecla === 'Enter' || t.tecla === ' ')) return el.click();
    pilaDeLaPagina.despachar(pulsada);
  };

  const pulsada = (t: TeclaGuardada, enCampo: boolean): TeclaPulsada => ({
    tecla: t.tecla,
    alt: t.alt,
    ctrl: t.ctrl,
    meta: t.meta,
    mayus: t.mayus,
    enCampo,
    enControl: true,
  });

  // One key's turn: on the state the keys before it left.
  const aplicar = (t: TeclaGuardada): void | Promise<unknown> => {
    if (!vivo.current) return;
    const e = actual.current;
    const campo = campoDelEstado(e);
    if (!arriba()) return reenviar(t, pulsada(t, campo !== null));
    if (campo !== null) {
      const comando = comandoDelCampo(campo, t);
      if (comando) return comando();
      if (esEdicion(t) && !t.ctrl && !t.meta) return editar(campo, t);
    }
    const p = pulsada(t, campo !== null);
    const r = teclaPantalla.current(p);
    if (r instanceof Promise) return r;
    // A key the screen does not use is for the scopes under it (signing out).
    if (r || pilaDeLaPagina.despachar(p)) return;
    if (campo === null) reenviar(t, p);
  };

  // The line outlives the draws: each turn runs the latest draw's `aplicar`.
  const aplicarActual = useRef(aplicar);
  aplicarActual.current = aplicar;
  const turnos = useRef<TurnosEnOrden<TeclaGuardada | (() => void | Promise<unknown>)>>(null as never);
  if (!turnos.current) {
    turnos.current = new TurnosEnOrden((item) => (typeof item === 'function' ? item() : aplicarActual.current(item)));
  }
  // A click waits its turn behind the keys typed before it.
  const enOrden = (hacer: () => void | Promise<unknown>) => turnos.current.poner(hacer);

  // Every key of the screen, before any field or scope sees it.
  const alTeclear = useRef<(ev: KeyboardEvent) => void>(() => {});
  alTeclear.current = (ev: KeyboardEvent) => {
    if (!vivo.current || ev.isComposing || kDelNavegador.has(ev.key) || !arriba()) return;
    // The browser's and the system's own (copy, paste, select all).
    if (ev.ctrlKey || ev.metaKey) return;
    const t = guardarTecla(ev);
    if (turnos.current.libre) {
      const e = actual.current;
      const campo = campoDelEstado(e);
      if (campo === null) return;
      const el = alDia(campo);
      if (el && esEdicion(t) && comandoDelCampo(campo, t) === null) {
        // Typed into the field that has the focus: the browser edits it.
        if (campo === 'cantidad') seguirTanda(t, el.selectionStart ?? el.value.length);
        escritoTras.current = e.foco.n;
        return;
      }
      const foco = document.activeElement;
      const enBoton = foco instanceof HTMLButtonElement || foco instanceof HTMLSelectElement;
      if (enBoton && (t.tecla === 'Enter' || t.tecla === ' ')) return;
    }
    ev.preventDefault();
    ev.stopPropagation();
    turnos.current.poner(t);
  };
  useLayoutEffect(() => {
    const escuchar = (ev: KeyboardEvent) => alTeclear.current(ev);
    window.addEventListener('keydown', escuchar, true);
    return () => window.removeEventListener('keydown', escuchar, true);
  }, []);

  // The screen's focus request was carried out; `alFinal`, or the text selected.
  const enfocado = (n: number, seleccionado: boolean, campo: string) => {
    focoHecho.current = n;
    if (seleccionado && campo === 'cantidad') reiniciarTanda();
  };

  const enfocarCampo = (campo: 'codigo' | 'cantidad') => {
    const e = actual.current;
    if (!turnos.current.libre || e.enPago || e.foco.campo === campo) return;
    const despues = despachar({ tipo: 'foco', campo, alFinal: true });
    escritoTras.current = despues.foco.n;
  };

  return {
    campoCodigo,
    campoCantidad,
    enfocado,
    enfocarCampo,
    onEntrada,
    elegir,
    enOrden,
    agregar: () => enOrden(agregarDesdeEntrada),
    cobrar: (medio?: string) => enOrden(() => cobrar(medio)),
    confirmar: () => enOrden(confirmar),
    // For the screen's keys, already in their turn.
    cobrarAhora: cobrar,
    confirmarAhora: confirmar,
  };
}
