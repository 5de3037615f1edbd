import { useEffect, useRef } from 'preact/hooks';

import { gramosDesdePrecio, leerEtiquetaBalanza } from '../../reglas/balanza';
import { pareceNombre } from '../../reglas/calculo';
import {
  esPorPeso,
  esperaBusquedaMs,
  leerEntradaCaja,
  leerEscaneoEnCantidad,
  limiteBusquedaCaja,
  empiezaTanda,
  pasoLectorMs,
  tecleadoDespues,
  type OrigenSeleccion,
  type TandaCantidad,
} from '../../reglas/caja';
import { leerCantidad } from '../../reglas/regionales';
import type { Producto } from '../../registros';
import { textoDeFallo } from '../comun/avisos';
import type { NucleoCaja } from './nucleo';

export interface ApoyoEntrada {
  pesar: (producto: Producto) => Promise<void>;
  abrirPago: () => void;
  // A code that is not found offers the product form.
  puedeCrear: boolean;
}

// The entry of the sale screen: the code field (codes, descriptions, the scanner, scale
// labels) and the quantity field, where a barcode typed by the scanner is a scan.
export function useEntradaCaja(nucleo: NucleoCaja, { pesar, abrirPago, puedeCrear }: ApoyoEntrada) {
  const { almacenamiento, actual, vivo, despachar, avisar, registrar } = nucleo;
  const busqueda = useRef<{ espera?: ReturnType<typeof setTimeout>; turno: number }>({ turno: 0 });
  // Enter (and "+") in the entry fields wait for the one before to finish: a scanner types the
  // next code while the core still answers the last one.
  const cola = useRef<Promise<unknown>>(Promise.resolve());
  // The run of keys being typed into the quantity field, when its last key came, how many
  // keys it has and whether they all came as fast as a scanner types.
  const tanda = useRef<{ inicio: TandaCantidad | null; ultima: number; teclas: number; rapida: boolean }>({
    inicio: null,
    ultima: -Infinity,
    teclas: 0,
    rapida: true,
  });
  const campoCodigo = useRef<HTMLInputElement>(null);
  const campoCantidad = useRef<HTMLInputElement>(null);

  const cancelarBusqueda = () => {
    clearTimeout(busqueda.current.espera);
    busqueda.current.turno++;
  };
  useEffect(() => cancelarBusqueda, []);

  // The screen put the quantity there: the next key starts a run of its own.
  const reiniciarTanda = () => {
    tanda.current = { inicio: null, ultima: -Infinity, teclas: 0, rapida: true };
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

  // `arrastre`: keys typed into the code field while the product was looked up; they go on in
  // the quantity field, as one run that began on the quantity the field shows by default.
  const elegir = (producto: Producto, origen: OrigenSeleccion, arrastre = '') => {
    cancelarBusqueda();
    despachar({ tipo: 'elegir', producto, origen, arrastre });
    if (actual.current.foco.alFinal) {
      const inicio = { antes: esPorPeso(producto) ? '' : '1', conservado: '' };
      tanda.current = { inicio, ultima: performance.now(), teclas: 2, rapida: true };
    }
    if (esPorPeso(producto) && actual.current.balanza?.serial) void pesar(producto);
  };

  const enCola = (hacer: () => Promise<unknown>) => {
    cola.current = cola.current.then(hacer).catch(() => {});
  };

  // The products of a code: one, or none (several are offered for choice, none is reported).
  // `base`: what the code field held when the lookup began; what is typed after it stays.
  const buscarCodigo = async (codigo: string, base?: string): Promise<Producto | null> => {
    let productos: Producto[];
    try {
      productos = await almacenamiento.buscarPorCodigo(codigo);
    } catch (e) {
      if (vivo.current) avisar({ tipo: 'error', texto: textoDeFallo(e) }, { foco: 'codigo' });
      return null;
    }
    if (!vivo.current) return null;
    if (productos.length > 1) {
      despachar({
        tipo: 'resultados',
        productos,
        aviso: { tipo: 'info', texto: `Hay ${productos.length} productos con el código ${codigo}: elige uno con ↑ ↓ y Enter` },
      });
      return null;
    }
    if (productos.length === 1) return productos[0];
    const resto = base === undefined ? '' : tecleadoDespues(actual.current.entrada, base);
    despachar({ tipo: 'noEncontrado', codigo, puedeCrear, resto });
    registrar('caja.producto_no_encontrado');
    return null;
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
      const escaneo = leerEscaneoEnCantidad(e.cantidad, tanda.current.inicio);
      if (escaneo) return escaneoEnCantidad(e.seleccionado, e.origen, escaneo.cantidad, escaneo.codigo);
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
  // field held before the scan, then the code is read as Enter in the code field reads it.
  const escaneoEnCantidad = async (producto: Producto, origen: OrigenSeleccion, cantidadTexto: string, codigo: string) => {
    tanda.current = { inicio: null, ultima: -Infinity, teclas: 0, rapida: true };
    const texto = cantidadTexto.trim();
    const porPeso = esPorPeso(producto);
    const cantidad = texto === '' ? (porPeso ? undefined : 1) : leerCantidad(texto, porPeso ? 'kg' : 'u');
    let falta: string | null = null;
    if (cantidad !== undefined) {
      agregar(producto, cantidad, origen);
    } else {
      falta =
        texto === ''
          ? `${producto.nombre} no se agregó: se vende por kilo. Escanéalo otra vez y escribe el peso`
          : `${producto.nombre} no se agregó: la cantidad «${texto}» no sirve. Escanéalo otra vez`;
      avisar(null, { foco: 'codigo', vaciarEntrada: true });
    }
    await enterEnCodigo(codigo, '');
    if (falta === null || !vivo.current) return false;
    const otro = actual.current.aviso;
    avisar(otro ? { tipo: 'error', texto: `${otro.texto}. ${falta}` } : { tipo: 'info', texto: falta });
    return false;
  };

  // `texto`: the code to read (the code field's text by default); `base`: what the code field
  // held when it was read.
  const enterEnCodigo = async (texto = actual.current.entrada, base = texto) => {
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
    const producto = await buscarCodigo(leida.codigo, base);
    if (producto && vivo.current) elegir(producto, 'codigo', tecleadoDespues(actual.current.entrada, base));
  };

  const teclaCodigo = (ev: KeyboardEvent) => {
    const e = actual.current;
    const conResultados = e.resultados.length > 0;
    const usar = () => {
      ev.preventDefault();
      ev.stopPropagation();
    };
    if (ev.altKey || ev.ctrlKey || ev.metaKey) return;
    if (conResultados && (ev.key === 'ArrowDown' || ev.key === 'ArrowUp')) {
      usar();
      despachar({ tipo: 'moverResultado', paso: ev.key === 'ArrowDown' ? 1 : -1 });
    } else if (conResultados && ev.key === 'Enter') {
      usar();
      elegir(e.resultados[e.activo], 'busqueda');
    } else if (conResultados && ev.key === '+') {
      usar();
      const producto = e.resultados[e.activo];
      if (esPorPeso(producto)) {
        despachar({ tipo: 'pedirCantidad', producto, origen: 'busqueda', aviso: { tipo: 'info', texto: `${producto.nombre} se vende por kilo: escribe el peso` } });
      } else {
        agregar(producto, 1, 'busqueda');
      }
    } else if (conResultados && ev.key === 'Escape') {
      usar();
      despachar({ tipo: 'cerrarResultados' });
    } else if (ev.key === 'Enter') {
      usar();
      enCola(enterEnFoco);
    } else if (ev.key === '+') {
      usar();
      enCola(agregarDesdeEntrada);
    } else if (ev.key === '*' && e.entrada.trim() === '' && !e.enPago) {
      usar();
      abrirPago();
    }
  };

  // An Enter waiting its turn acts where the focus is by then: the code it follows may have
  // moved the keys typed meanwhile to the quantity field.
  const enterEnFoco = () =>
    document.activeElement === campoCantidad.current ? agregarDesdeEntrada() : enterEnCodigo();

  const teclaCantidad = (ev: KeyboardEvent) => {
    if (ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const campo = ev.currentTarget as HTMLInputElement;
    if (ev.key.length === 1 && ev.key !== '+' && ev.key !== '*') {
      // When the key arrived, not when the page got to it.
      const ahora = ev.timeStamp;
      const t = tanda.current;
      const pausa = ahora - t.ultima;
      if (t.inicio === null || empiezaTanda(pausa, t)) {
        const caret = campo.selectionStart ?? campo.value.length;
        tanda.current = { inicio: { antes: campo.value, conservado: campo.value.slice(0, caret) }, ultima: ahora, teclas: 1, rapida: true };
      } else {
        tanda.current = { ...t, ultima: ahora, teclas: t.teclas + 1, rapida: t.rapida && pausa < pasoLectorMs };
      }
    }
    if (ev.key === 'Enter' || ev.key === '+') {
      ev.preventDefault();
      enCola(agregarDesdeEntrada);
    } else if (ev.key === '*') {
      ev.preventDefault();
      if (actual.current.seleccionado) {
        void agregarDesdeEntrada().then((agregado) => {
          if (agregado) abrirPago();
        });
      } else {
        abrirPago();
      }
    }
  };

  return {
    campoCodigo,
    campoCantidad,
    reiniciarTanda,
    onEntrada,
    elegir,
    agregarDesdeEntrada,
    teclaCodigo,
    teclaCantidad,
  };
}
