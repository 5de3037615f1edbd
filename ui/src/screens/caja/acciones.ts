import { useEffect, useRef } from 'preact/hooks';

import { gramosDesdePrecio, leerEtiquetaBalanza } from '../../reglas/balanza';
import { pareceNombre } from '../../reglas/calculo';
import { esPorPeso, esperaBusquedaMs, leerEntradaCaja, limiteBusquedaCaja, type OrigenSeleccion } from '../../reglas/caja';
import {
  digitosMinimosCodigo,
  esEscaneo,
  lecturasDeEscaneo,
  leerEscaneoEnCantidad,
  tandaNueva,
  type Ritmo,
  type Tanda,
} from '../../reglas/escaneo';
import { leerCantidad } from '../../reglas/regionales';
import type { Producto } from '../../registros';
import { textoDeFallo } from '../comun/avisos';
import type { Cobro } from './cobro';
import type { NucleoCaja } from './nucleo';

export interface ApoyoAcciones {
  pesar: (producto: Producto) => Promise<void>;
  cobro: Cobro;
  // A code that is not found offers the product form.
  puedeCrear: boolean;
  // The run of keys of the quantity field, and the pace of the customer search's keys.
  tanda: { current: Tanda };
  ritmoCliente: { current: Ritmo };
}

// What the keys and clicks of the sale screen set off: a code read, a product chosen or
// added, a scan read wherever it was typed, the payment opened or confirmed. Each answers the
// work the next key waits for.
export function useAccionesCaja(nucleo: NucleoCaja, { pesar, cobro, puedeCrear, tanda, ritmoCliente }: ApoyoAcciones) {
  const { almacenamiento, actual, vivo, despachar, avisar, registrar } = nucleo;
  const busqueda = useRef<{ espera?: ReturnType<typeof setTimeout>; turno: number }>({ turno: 0 });

  const cancelarBusqueda = () => {
    clearTimeout(busqueda.current.espera);
    busqueda.current.turno++;
  };
  useEffect(() => cancelarBusqueda, []);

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

  // A lookup that failed loses only its own code: its text leaves the fields, so the next
  // scan reads as a code of its own, and the notice says which one failed.
  const falloBusqueda = (codigo: string, e: unknown) => {
    avisar({ tipo: 'error', texto: `No se pudo buscar el código ${codigo}: ${textoDeFallo(e)}` }, { foco: 'codigo', vaciarEntrada: true });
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
      if (vivo.current) falloBusqueda(codigo, e);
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
    let fallo: { codigo: string; error: unknown } | null = null;
    for (const lectura of lecturas) {
      let productos: Producto[];
      try {
        productos = await almacenamiento.buscarPorCodigo(lectura.codigo);
      } catch (error) {
        fallo = { codigo: lectura.codigo, error };
        break;
      }
      if (!vivo.current) return false;
      if (productos.length > 0) {
        hallada = { lectura, productos };
        break;
      }
    }
    if (!vivo.current) return false;
    const porTiempo = leerEscaneoEnCantidad(texto, tanda.current.inicio);
    const { cantidad: cantidadTexto, codigo } = hallada?.lectura ?? porTiempo ?? lecturas[0];
    tanda.current = tandaNueva();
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
    if (fallo) {
      falloBusqueda(fallo.codigo, fallo.error);
    } else if (hallada) {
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

  // A code scanned while paying: the payment is left and the code is read as the code field
  // reads it. `productos`, when its lookup was already made.
  const escaneoAlPagar = (codigo: string, productos?: Producto[]): void | Promise<unknown> => {
    despachar({ tipo: 'salirPago' });
    if (!productos) return enterEnCodigo(codigo);
    const elegido = mostrarCodigo(codigo, productos);
    if (elegido) elegir(elegido, 'codigo');
  };

  // Eight digits or more in the credit customer's search are a scan when they came at a
  // scanner's pace or when a product has them as its code; a name or a RUT typed by hand stays
  // a search.
  const escaneoEnCliente = async (): Promise<boolean> => {
    const codigo = actual.current.buscaCliente.trim();
    if (!esEscaneo(codigo)) return false;
    const ritmo = ritmoCliente.current;
    if (ritmo.rapida && ritmo.teclas >= digitosMinimosCodigo) {
      await escaneoAlPagar(codigo);
      return true;
    }
    let productos: Producto[];
    try {
      productos = await almacenamiento.buscarPorCodigo(codigo);
    } catch {
      return false;
    }
    const e = actual.current;
    if (!vivo.current || productos.length === 0 || !e.enPago || e.buscaCliente.trim() !== codigo) return false;
    await escaneoAlPagar(codigo, productos);
    return true;
  };

  // Confirming the payment; eight digits or more in "Paga con" are a scan, and so is a code
  // scanned into the customer search.
  const confirmar = (): Promise<unknown> => {
    const e = actual.current;
    if (e.enPago && e.medio === 'efectivo' && esEscaneo(e.pagaCon)) return Promise.resolve(escaneoAlPagar(e.pagaCon.trim()));
    if (e.enPago && e.medio === 'fiado' && !e.cliente && esEscaneo(e.buscaCliente)) return escaneoEnCliente();
    return cobro.confirmar();
  };

  return { onEntrada, elegir, agregar, agregarDesdeEntrada, enterEnCodigo, cobrar, confirmar, escaneoEnCliente };
}

export type AccionesCaja = ReturnType<typeof useAccionesCaja>;
