import { useEffect, useRef } from 'preact/hooks';

import { pareceNombre } from '../../reglas/calculo';
import { esPorPeso, esperaBusquedaMs, leerEntradaCaja, limiteBusquedaCaja, type OrigenSeleccion } from '../../reglas/caja';
import { digitosMinimosCodigo, esEscaneo, escaneoTrasTexto, lecturasDeEscaneo, lecturasTrasTexto, leerEscaneoEnCantidad } from '../../reglas/escaneo';
import { esDeLector, olvidarTanda, tandaDe, type Tanda } from '../../reglas/tanda';
import { leerCantidad } from '../../reglas/regionales';
import type { Producto } from '../../registros';
import { textoDeFallo } from '../comun/avisos';
import type { Cobro } from './cobro';
import type { NucleoCaja } from './nucleo';
import { leerEtiqueta, type EtiquetaLeida } from './pesaje';

export interface ApoyoAcciones {
  pesar: (producto: Producto) => Promise<void>;
  cobro: Cobro;
  // A code that is not found offers the product form.
  puedeCrear: boolean;
  // The run of keys of the entry's fields, and a code typed while paying in a way that has no
  // field (a card, or credit with the customer chosen).
  tanda: { current: Tanda | null };
  codigoPago: { current: string };
}

// What the keys and clicks of the sale screen set off: a code read, a product chosen or
// added, a scan read wherever it was typed, the payment opened or confirmed. Each answers the
// work the next key waits for.
export function useAccionesCaja(nucleo: NucleoCaja, { pesar, cobro, puedeCrear, tanda, codigoPago }: ApoyoAcciones) {
  const { almacenamiento, actual, vivo, despachar, avisar, registrar } = nucleo;
  const busqueda = useRef<{ espera?: ReturnType<typeof setTimeout>; turno: number }>({ turno: 0 });

  const cancelarBusqueda = () => {
    clearTimeout(busqueda.current.espera);
    busqueda.current.turno++;
  };
  useEffect(() => cancelarBusqueda, []);

  // `mostrado`: the field already shows the text (the browser typed it).
  const onEntrada = (texto: string, mostrado = false) => {
    const nuevo = (mostrado ? nucleo.anotar : despachar)({ tipo: 'entrada', texto });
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

  // A scale label: true when the text was one (added, or its error shown). `leida`, when the
  // label was already read.
  const etiquetaBalanza = async (texto: string, leida?: EtiquetaLeida): Promise<boolean> => {
    const etiqueta = leida ?? (await leerEtiqueta(nucleo, texto));
    if (!etiqueta || !vivo.current) return etiqueta !== undefined;
    if ('error' in etiqueta) {
      avisar({ tipo: 'error', texto: etiqueta.error }, { foco: 'codigo', vaciarEntrada: true });
      return true;
    }
    agregar(etiqueta.producto, etiqueta.cantidad, 'codigo');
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
      const lecturas = lecturasDeEscaneo(e.cantidad, tandaDe(tanda.current, 'cantidad')?.primero ?? '', esPorPeso(e.seleccionado));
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
    const porTiempo = leerEscaneoEnCantidad(texto, tandaDe(tanda.current, 'cantidad'));
    const { cantidad: cantidadTexto, codigo } = hallada?.lectura ?? porTiempo ?? lecturas[0];
    tanda.current = olvidarTanda(tanda.current, 'cantidad');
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

  // A code scanned while paying: the product goes in and the payment goes on, in the way of
  // paying, with the customer and the amount the cashier chose; nothing is confirmed. Only a
  // code to choose from (several products, or one sold by weight) leaves the payment, keeping
  // that way of paying. `productos`, when its lookup was already made.
  const escaneoAlPagar = async (codigo: string, productos?: Producto[]): Promise<void> => {
    cancelarBusqueda();
    if (!productos) {
      if (await etiquetaBalanza(codigo)) return;
      try {
        productos = await almacenamiento.buscarPorCodigo(codigo);
      } catch (e) {
        if (vivo.current) falloBusqueda(codigo, e);
        return;
      }
    }
    if (!vivo.current) return;
    if (productos.length === 1 && !esPorPeso(productos[0])) return agregar(productos[0], 1, 'codigo');
    if (productos.length > 0 && actual.current.enPago) despachar({ tipo: 'salirPago', conservar: true });
    const elegido = mostrarCodigo(codigo, productos);
    if (elegido) elegir(elegido, 'codigo');
  };

  // A code scanned after what a person typed into a field: the reading whose code a product
  // has is the scan, and the field goes back to what was typed. A run of keys at a scanner's
  // pace is a scan even when no product has its code. True when a scan was read.
  const leerTrasTexto = async (campo: 'pagaCon' | 'cliente' | 'codigo'): Promise<boolean> => {
    const e = actual.current;
    const texto = campo === 'pagaCon' ? e.pagaCon : campo === 'cliente' ? e.buscaCliente : e.entrada;
    const lecturas = lecturasTrasTexto(texto, tanda.current, campo);
    const porRitmo = escaneoTrasTexto(tanda.current, campo);
    tanda.current = olvidarTanda(tanda.current, campo);
    if (lecturas.length === 0) return false;
    cancelarBusqueda();
    const volver = (antes: string) =>
      despachar(campo === 'pagaCon' ? { tipo: 'pagaCon', texto: antes } : campo === 'cliente' ? { tipo: 'buscaCliente', texto: antes } : { tipo: 'entrada', texto: antes });
    const leer = (codigo: string, productos?: Producto[]) => {
      if (campo !== 'codigo') return escaneoAlPagar(codigo, productos);
      if (!productos) return enterEnCodigo(codigo);
      const elegido = mostrarCodigo(codigo, productos);
      if (elegido) elegir(elegido, 'codigo');
    };
    // A scale label's code is no product's: it is read as the label it is, whose product
    // tells it is one.
    let etiquetaSinProducto: { lectura: (typeof lecturas)[number]; etiqueta: EtiquetaLeida } | null = null;
    for (const l of lecturas) {
      const etiqueta = campo === 'codigo' ? undefined : await leerEtiqueta(nucleo, l.codigo);
      if (!vivo.current) return true;
      if (etiqueta?.producto) {
        volver(l.antes);
        await etiquetaBalanza(l.codigo, etiqueta);
        return true;
      }
      if (etiqueta && !etiquetaSinProducto) etiquetaSinProducto = { lectura: l, etiqueta };
      let productos: Producto[];
      try {
        productos = await almacenamiento.buscarPorCodigo(l.codigo);
      } catch (err) {
        if (vivo.current) {
          volver(l.antes);
          falloBusqueda(l.codigo, err);
        }
        return true;
      }
      if (!vivo.current) return true;
      if (productos.length === 0) continue;
      volver(l.antes);
      await leer(l.codigo, productos);
      return true;
    }
    // A code no product has is read by the keys' pace alone only where the field's own reading
    // would lose it, and only when its run is digits that continue nothing: on a busy page the
    // keys' times bunch and spread, so a run may be the tail of a code, a RUT or a number typed
    // by hand. The code field's own Enter reads all of its text.
    // A label of a product that does not exist is still a label: it loses only itself. In
    // "Paga con" no amount is that long; elsewhere only a scanner's run says so.
    const sinProducto = etiquetaSinProducto;
    if (sinProducto && (campo === 'pagaCon' || sinProducto.lectura.codigo === porRitmo?.codigo)) {
      volver(sinProducto.lectura.antes);
      await etiquetaBalanza(sinProducto.lectura.codigo, sinProducto.etiqueta);
      return true;
    }
    if (!porRitmo || campo === 'codigo' || porRitmo.antes + porRitmo.codigo !== texto) return false;
    if (!/^[0-9]+$/.test(porRitmo.codigo) || /[0-9.,-]$/.test(porRitmo.antes.trim())) return false;
    volver(porRitmo.antes);
    await leer(porRitmo.codigo);
    return true;
  };

  // Eight digits or more in the credit customer's search are a scan when they came at a
  // scanner's pace (`hasta`: the run of keys as the Enter found it) or when a product has them
  // as its code; a name or a RUT typed by hand stays a search.
  const escaneoEnCliente = async (hasta = tanda.current): Promise<boolean> => {
    const codigo = actual.current.buscaCliente.trim();
    if (!esEscaneo(codigo)) return false;
    if (esDeLector(tandaDe(hasta, 'cliente'), digitosMinimosCodigo)) {
      despachar({ tipo: 'buscaCliente', texto: '' });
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
    despachar({ tipo: 'buscaCliente', texto: '' });
    await escaneoAlPagar(codigo, productos);
    return true;
  };

  // Confirming the payment. A code still waiting to be read is read instead: one scanned
  // after what was typed into "Paga con" or the customer search, eight digits or more as all
  // of either, a code typed where the way of paying has no field.
  const confirmar = async (): Promise<unknown> => {
    const e = actual.current;
    const hasta = tanda.current;
    if (e.enPago) {
      const pendiente = codigoPago.current;
      codigoPago.current = '';
      if (pendiente !== '') return escaneoAlPagar(pendiente);
      const campo = e.medio === 'efectivo' ? 'pagaCon' : e.medio === 'fiado' && !e.cliente ? 'cliente' : null;
      if (campo && (await leerTrasTexto(campo))) return;
      const ahora = actual.current;
      if (ahora.medio === 'efectivo' && esEscaneo(ahora.pagaCon)) {
        despachar({ tipo: 'pagaCon', texto: '' });
        return escaneoAlPagar(ahora.pagaCon.trim());
      }
      if (ahora.medio === 'fiado' && !ahora.cliente && esEscaneo(ahora.buscaCliente)) return escaneoEnCliente(hasta);
    }
    return cobro.confirmar();
  };

  // The sell button: it opens the payment, or confirms it, as it is when its turn comes.
  const vender = (): void | Promise<unknown> => (actual.current.enPago ? confirmar() : cobrar());

  return {
    onEntrada,
    elegir,
    agregar,
    agregarDesdeEntrada,
    enterEnCodigo,
    cobrar,
    confirmar,
    vender,
    escaneoAlPagar,
    escaneoEnCliente,
    leerTrasTexto,
  };
}

export type AccionesCaja = ReturnType<typeof useAccionesCaja>;
