import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { datosLocal, terminalCaja } from '../../instalacion';
import { etiquetaRol, type Accion } from '../../navegacion/permisos';
import { gramosDesdePrecio, leerEtiquetaBalanza, pesoDesdeTrama } from '../../reglas/balanza';
import { ticketDevolucion, ticketMovimiento, ticketVenta } from '../../reglas/boleta';
import {
  armarVenta,
  brutoLinea,
  etiquetaIva,
  pareceNombre,
  type LineaCarrito,
  type TipoDescuento,
} from '../../reglas/calculo';
import {
  derivarCaja,
  efectoEscape,
  esPorPeso,
  esperaBusquedaMs,
  estadoInicialCaja,
  intervaloSincronizacionMs,
  leerEntradaCaja,
  leerEscaneoEnCantidad,
  limiteBusquedaCaja,
  lineaObjetivo,
  mediosPago,
  pausaEntreTandasMs,
  quitaLinea,
  reducirCaja,
  tecleadoDespues,
  type AccionCaja,
  type Aviso,
  type EstadoCaja,
  type OrigenSeleccion,
  type TandaCantidad,
} from '../../reglas/caja';
import { formatearCantidad, formatearMonto, leerCantidad, reglasRegionales, type ReglasRegionales } from '../../reglas/regionales';
import type {
  Devolucion,
  EstadoSincronizacion,
  MovimientoCaja,
  Producto,
  Usuario,
  VentaDevolvible,
} from '../../registros';
import { useAmbitoTeclado, type TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { tutoriales } from '../../uso/tutoriales';
import { textoDeFallo } from '../comun/avisos';
import { GuiaTutorial } from '../comun/GuiaTutorial';
import { Tecla } from '../comun/Tecla';
import { DialogoDescuento, type AlcanceDescuento } from './DialogoDescuento';
import { DialogoMovimientoCaja } from './DialogoMovimientoCaja';
import { DialogoUltimasVentas } from './DialogoUltimasVentas';
import { SelectorClienteFiado } from './SelectorClienteFiado';
import './caja.css';

export interface PoliticaCatalogo {
  crearEnCaja: boolean;
  modificarEnCaja: boolean;
}

// What the product form reports when it saved.
export interface ProductoGuardado {
  producto: Producto;
  nuevo: boolean;
}

export interface PropsCaja {
  almacenamiento: Almacenamiento;
  usuario: Usuario;
  autorizar?: (accion: Accion) => Promise<boolean>;
  onIrAInicio?: () => void;
  onAbrirArqueo?: () => void;
  onAbrirReporte?: () => void;
  onAbrirCompras?: () => void;
  onAbrirMermas?: () => void;
  politicaCatalogo?: PoliticaCatalogo;
  // The product form over the screen: empty (with the barcode that was not found, if any) or
  // with the chosen product; resolves with what was saved, or null when it was closed.
  abrirProducto?: (producto: Producto | null, codigoBarras: string | null) => Promise<ProductoGuardado | null>;
  // The synchronisation badge of the header, fed with the last status asked.
  insignia?: (estado: EstadoSincronizacion | null) => ComponentChildren;
  reglas?: ReglasRegionales;
}

const tutorial = tutoriales.caja;

function fechaCabecera(d: Date): string {
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${dos(d.getDate())}-${dos(d.getMonth() + 1)}-${d.getFullYear()}`;
}

export function EtiquetaStock({ producto }: { producto: Pick<Producto, 'stock' | 'unidad'> }) {
  const texto = formatearCantidad(producto.stock, producto.unidad);
  return producto.stock > 0 ? (
    <span class="stock">Stock {texto}</span>
  ) : (
    <span class="stock stock--sin">Sin stock ({texto})</span>
  );
}

// The cashier's screen: scan or type products, adjust the cart, discount, charge and print,
// all from the keyboard.
export function PantallaCaja({
  almacenamiento,
  usuario,
  autorizar = async () => true,
  onIrAInicio,
  onAbrirArqueo,
  onAbrirReporte,
  onAbrirCompras,
  onAbrirMermas,
  politicaCatalogo = { crearEnCaja: true, modificarEnCaja: true },
  abrirProducto,
  insignia,
  reglas = reglasRegionales,
}: PropsCaja) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [estado, setEstado] = useState<EstadoCaja>(estadoInicialCaja);
  const actual = useRef(estado);
  const vivo = useRef(true);
  const busqueda = useRef<{ espera?: ReturnType<typeof setTimeout>; turno: number }>({ turno: 0 });
  const confirmando = useRef(false);
  // Enter (and "+") in the entry fields wait for the one before to finish: a scanner types the
  // next code while the core still answers the last one.
  const cola = useRef<Promise<unknown>>(Promise.resolve());
  // The run of keys being typed into the quantity field, and when its last key came.
  const tanda = useRef<{ inicio: TandaCantidad | null; ultima: number }>({ inicio: null, ultima: -Infinity });
  const campoCodigo = useRef<HTMLInputElement>(null);
  const campoCantidad = useRef<HTMLInputElement>(null);
  const campoPagaCon = useRef<HTMLInputElement>(null);
  const campoCliente = useRef<HTMLInputElement | null>(null);
  const botonVender = useRef<HTMLButtonElement>(null);
  const dinero = (m: number) => formatearMonto(m, reglas);

  // Changes are applied at once to the copy the handlers read, so an answer that arrives
  // later always works on the latest state.
  const despachar = (accion: AccionCaja): EstadoCaja => {
    actual.current = reducirCaja(actual.current, accion);
    if (vivo.current) setEstado(actual.current);
    return actual.current;
  };
  const avisar = (aviso: Aviso | null, extra: { foco?: 'codigo' | 'cantidad'; vaciarEntrada?: boolean } = {}) =>
    despachar({ tipo: 'aviso', aviso, ...extra });

  const pedirEstado = () => {
    almacenamiento.estadoSincronizacion().then(
      (e) => {
        if (vivo.current) despachar({ tipo: 'sincronizacion', estado: e });
      },
      () => {},
    );
  };

  useEffect(() => {
    vivo.current = true;
    const si =
      <T,>(hacer: (v: T) => void) =>
      (v: T) => {
        if (vivo.current) hacer(v);
      };
    const nada = () => {};
    almacenamiento.configuracionBalanza().then(si((balanza) => despachar({ tipo: 'cargado', balanza })), nada);
    almacenamiento.listarPromociones().then(si((promociones) => despachar({ tipo: 'cargado', promociones })), nada);
    almacenamiento.ventasRecientes(1).then(
      si((v) => {
        if (v[0]) despachar({ tipo: 'cargado', ultimaVenta: { folio: v[0].folio, cobrado: v[0].totalCobrado } });
      }),
      nada,
    );
    pedirEstado();
    const reloj = setInterval(pedirEstado, intervaloSincronizacionMs);
    return () => {
      vivo.current = false;
      clearInterval(reloj);
      clearTimeout(busqueda.current.espera);
      busqueda.current.turno++;
    };
  }, []);

  // Each focus request focuses its field and selects its text.
  useLayoutEffect(() => {
    const { campo } = estado.foco;
    let el: HTMLElement | null = null;
    if (campo === 'codigo') el = campoCodigo.current;
    else if (campo === 'cantidad') el = campoCantidad.current;
    else el = campoPagaCon.current ?? campoCliente.current ?? botonVender.current;
    if (!el) el = campoCodigo.current;
    el?.focus();
    if (!(el instanceof HTMLInputElement)) return;
    if (estado.foco.alFinal) {
      el.setSelectionRange(el.value.length, el.value.length);
      return;
    }
    el.select();
    // The screen put the quantity there: the next key starts a run of its own.
    if (campo === 'cantidad') tanda.current = { inicio: null, ultima: -Infinity };
  }, [estado.foco.n]);

  const ahora = new Date();
  const derivado = derivarCaja(estado, reglas, ahora);
  const { totales, pago } = derivado;
  const hayCarrito = estado.carrito.length > 0;
  const balanzaSerial = estado.balanza?.serial ?? null;
  const puedePesar = estado.seleccionado !== null && esPorPeso(estado.seleccionado) && balanzaSerial !== null;

  // --- Searching and choosing ---------------------------------------------------------

  const cancelarBusqueda = () => {
    clearTimeout(busqueda.current.espera);
    busqueda.current.turno++;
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
      tanda.current = { inicio: { antes: esPorPeso(producto) ? '' : '1', conservado: '' }, ultima: performance.now() };
    }
    if (esPorPeso(producto) && actual.current.balanza?.serial) void pesar(producto);
  };

  const enCola = (hacer: () => Promise<unknown>) => {
    cola.current = cola.current.then(hacer).catch(() => {});
  };

  const puedeCrear = politicaCatalogo.crearEnCaja && abrirProducto !== undefined;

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
    tanda.current = { inicio: null, ultima: -Infinity };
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

  // --- The scale ----------------------------------------------------------------------

  const pesar = async (producto = actual.current.seleccionado) => {
    const serial = actual.current.balanza?.serial;
    if (!producto || !serial) return;
    let trama: string;
    try {
      trama = await almacenamiento.leerPesoBalanza();
    } catch (e) {
      if (vivo.current && actual.current.seleccionado?.id === producto.id) {
        avisar({ tipo: 'error', texto: `${textoDeFallo(e)}: escribe el peso` }, { foco: 'cantidad' });
      }
      return;
    }
    if (!vivo.current || actual.current.seleccionado?.id !== producto.id) return;
    const gramos = pesoDesdeTrama(trama, serial.estilo);
    if (gramos === undefined || gramos <= 0) {
      avisar(
        { tipo: 'info', texto: 'La balanza no dio un peso: espera que se estabilice y presiona F2, o escríbelo' },
        { foco: 'cantidad' },
      );
      return;
    }
    despachar({ tipo: 'peso', gramos, aviso: { tipo: 'exito', texto: `Peso de la balanza: ${formatearCantidad(gramos, 'kg')}` } });
    registrar('caja.peso_leido');
  };

  // --- Lines --------------------------------------------------------------------------

  const cambiarLinea = (linea: LineaCarrito, paso: 1 | -1) => {
    const quita = quitaLinea(linea, paso);
    despachar({ tipo: 'cambiarLinea', productoId: linea.productoId, paso, instante: new Date() });
    if (quita) registrar('caja.linea_eliminada');
  };

  // --- Printing -----------------------------------------------------------------------

  const imprimir = (lineas: string[], cajon: boolean, folioVenta?: string) => {
    almacenamiento.imprimirTicket(lineas, cajon).catch((e) => {
      registrar('caja.impresion_fallida');
      if (!vivo.current) return;
      const texto = folioVenta
        ? `Venta ${folioVenta} registrada, pero no se pudo imprimir: ${textoDeFallo(e)}`
        : `No se pudo imprimir: ${textoDeFallo(e)}`;
      avisar({ tipo: 'error', texto });
    });
  };

  const reimprimir = () => {
    const ticket = actual.current.ultimoTicket;
    if (!ticket) return;
    registrar('caja.ticket_reimpreso');
    imprimir(ticket, false);
  };

  // --- Payment ------------------------------------------------------------------------

  const abrirPago = (medio?: string) => {
    if (actual.current.carrito.length === 0) return;
    despachar({ tipo: 'abrirPago', medio });
    registrar('caja.cobro_iniciado');
  };

  const elegirMedio = (medio: string) => {
    if (actual.current.enPago) despachar({ tipo: 'medio', medio });
    else abrirPago(medio);
  };

  const confirmar = async () => {
    const e = actual.current;
    if (confirmando.current || !e.enPago) return;
    const instante = new Date();
    const d = derivarCaja(e, reglas, instante);
    if (!d.puedeConfirmar) return;
    const recibido = e.medio === 'efectivo' && e.pagaCon !== '' ? Number(e.pagaCon) : null;
    confirmando.current = true;
    let folio: string;
    let venta;
    try {
      venta = armarVenta(terminalCaja, d.lineas, e.medio, recibido, reglas, instante, e.medio === 'fiado' ? e.cliente?.id : undefined);
      folio = await almacenamiento.registrarVenta(venta);
    } catch (err) {
      confirmando.current = false;
      if (vivo.current) avisar({ tipo: 'error', texto: `No se pudo guardar la venta: ${textoDeFallo(err)}` }, { foco: 'codigo' });
      return;
    }
    confirmando.current = false;
    registrar('caja.venta_registrada', { medio: e.medio, cantidad_lineas: e.carrito.length });
    if (d.promociones.aplicadas.length > 0) registrar('caja.promocion_aplicada');
    const pagoVenta = venta.pagos[0];
    const texto =
      e.medio === 'fiado' && e.cliente
        ? `Venta ${folio} fiada a ${e.cliente.nombre}`
        : `Venta ${folio} registrada · Vuelto ${dinero(pagoVenta.vuelto)}`;
    const ticket = ticketVenta({ venta, folio, local: datosLocal, reglas });
    despachar({
      tipo: 'ventaRegistrada',
      folio,
      cobrado: pagoVenta.totalCobrado,
      vuelto: pagoVenta.vuelto,
      ticket,
      aviso: { tipo: 'exito', texto },
    });
    pedirEstado();
    imprimir(ticket, e.medio === 'efectivo', folio);
  };

  // --- Dialogs ------------------------------------------------------------------------

  const abrirDescuento = () => {
    const e = actual.current;
    if (e.enPago || e.carrito.length === 0) {
      avisar({ tipo: 'info', texto: 'Agrega productos antes de aplicar un descuento' });
      return;
    }
    despachar({ tipo: 'dialogo', dialogo: 'descuento' });
  };

  const aplicarDescuento = async (alcance: AlcanceDescuento, tipo: TipoDescuento, valor: number) => {
    const objetivo = lineaObjetivo(actual.current);
    despachar({ tipo: 'dialogo', dialogo: null });
    if (!(await autorizar('descuento'))) {
      if (vivo.current) despachar({ tipo: 'foco', campo: 'codigo' });
      return;
    }
    if (!vivo.current) return;
    despachar({ tipo: 'descuento', alcance: alcance === 'linea' && objetivo ? objetivo.productoId : 'toda', tipoDescuento: tipo, valor });
    registrar('caja.descuento_aplicado', { alcance, tipo });
  };

  const confirmarMovimiento = async (movimiento: MovimientoCaja): Promise<string | null> => {
    if (movimiento.tipo === 'salida' && !(await autorizar('salida_dinero'))) return 'La salida de dinero no fue autorizada.';
    try {
      await almacenamiento.registrarMovimientoCaja(terminalCaja, movimiento);
    } catch (e) {
      return textoDeFallo(e);
    }
    if (!vivo.current) return null;
    despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' });
    registrar('caja.movimiento_registrado', { tipo: movimiento.tipo });
    const palabra = movimiento.tipo === 'salida' ? 'Salida' : 'Entrada';
    avisar({ tipo: 'exito', texto: `${palabra} de ${dinero(movimiento.monto)} registrada` });
    pedirEstado();
    imprimir(
      ticketMovimiento({ movimiento, terminal: terminalCaja, fecha: new Date(), local: datosLocal, reglas }),
      movimiento.tipo === 'salida',
    );
    return null;
  };

  const devuelto = (devolucion: Devolucion, folio: string, venta: VentaDevolvible) => {
    despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' });
    avisar({ tipo: 'exito', texto: `Devolución ${folio} registrada · Reembolso ${dinero(devolucion.pago.totalCobrado)}` });
    pedirEstado();
    imprimir(ticketDevolucion({ devolucion, folio, origen: venta, local: datosLocal, reglas }), devolucion.pago.medio === 'efectivo');
  };

  const abrirFormulario = async (nuevo: boolean) => {
    if (!abrirProducto) return;
    const e = actual.current;
    if (e.enPago) return;
    if (nuevo ? !politicaCatalogo.crearEnCaja : !politicaCatalogo.modificarEnCaja) {
      avisar({ tipo: 'info', texto: 'Los productos de este local se administran desde la consola en la nube' });
      return;
    }
    if (!nuevo && !e.seleccionado) {
      avisar({ tipo: 'info', texto: 'Busca el producto (código o descripción) y presiona F8 para modificarlo' }, { foco: 'codigo' });
      return;
    }
    if (!(await autorizar('productos')) || !vivo.current) return;
    despachar({ tipo: 'dialogo', dialogo: 'producto' });
    let guardado: ProductoGuardado | null = null;
    try {
      guardado = await abrirProducto(nuevo ? null : e.seleccionado, nuevo ? e.codigoNoEncontrado : null);
    } catch {
      guardado = null;
    }
    if (!vivo.current) return;
    if (!guardado) {
      despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' });
      return;
    }
    registrar(guardado.nuevo ? 'productos.creado' : 'productos.modificado', { origen: 'caja' });
    const { producto } = guardado;
    despachar({
      tipo: 'productoGuardado',
      producto,
      aviso: { tipo: 'exito', texto: guardado.nuevo ? `${producto.nombre} creado: presiona Enter para agregarlo` : `${producto.nombre} guardado` },
    });
  };

  const salir = (ir: (() => void) | undefined, accion: string) => {
    if (!ir) return;
    const e = actual.current;
    if (e.carrito.length > 0 || e.enPago) {
      avisar({ tipo: 'info', texto: `Termina o cancela la venta antes de ${accion}` });
      return;
    }
    ir();
  };

  const abrirGuia = () => {
    registrar('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
    despachar({ tipo: 'dialogo', dialogo: 'guia' });
  };

  const escape = () => {
    const e = actual.current;
    if (e.enPago) {
      despachar({ tipo: 'salirPago' });
      return;
    }
    const efecto = efectoEscape(e);
    despachar({ tipo: 'escape' });
    if (efecto === 'cancelar') registrar('caja.venta_cancelada');
  };

  // --- Keys ---------------------------------------------------------------------------

  useAmbitoTeclado((t: TeclaPulsada) => {
    const e = actual.current;
    if (e.dialogo) return false;
    const conAlt = (letra: string) => t.alt && !t.ctrl && !t.meta && t.tecla.toLowerCase() === letra;
    if (conAlt('d')) return abrirDescuento(), true;
    if (conAlt('i')) return salir(onIrAInicio, 'volver al inicio'), true;
    if (conAlt('u')) {
      if (!e.enPago) despachar({ tipo: 'dialogo', dialogo: 'ventas' });
      return true;
    }
    if (conAlt('z')) return salir(onAbrirArqueo, 'hacer el arqueo'), true;
    if (t.alt || t.ctrl || t.meta) return false;
    switch (t.tecla) {
      case 'F1':
        abrirGuia();
        return true;
      case 'F2':
        if (puedePesar) void pesar();
        return true;
      case 'F4':
        salir(onAbrirMermas, 'registrar una merma');
        return true;
      case 'F5':
        if (!e.enPago) despachar({ tipo: 'dialogo', dialogo: 'movimiento' });
        return true;
      case 'F6':
        salir(onAbrirCompras, 'registrar una compra');
        return true;
      case 'F7':
        void abrirFormulario(true);
        return true;
      case 'F8':
        void abrirFormulario(false);
        return true;
      case 'F11':
        salir(onAbrirReporte, 'ver las ventas del día');
        return true;
      case 'F12':
        if (e.enPago) void confirmar();
        else abrirPago();
        return true;
      case 'Escape':
        escape();
        return true;
      case '*':
        if (e.enPago && document.activeElement !== campoPagaCon.current) {
          void confirmar();
          return true;
        }
        return false;
      case 'Delete':
        if (!e.enPago && e.entrada === '' && (!t.enCampo || document.activeElement === campoCodigo.current)) {
          const ultima = e.carrito.at(-1);
          if (ultima) {
            despachar({ tipo: 'quitarUltima' });
            registrar('caja.linea_eliminada');
          }
          return true;
        }
        return false;
    }
    return false;
  });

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
      const ahora = performance.now();
      if (ahora - tanda.current.ultima >= pausaEntreTandasMs) {
        const caret = campo.selectionStart ?? campo.value.length;
        tanda.current.inicio = { antes: campo.value, conservado: campo.value.slice(0, caret) };
      }
      tanda.current.ultima = ahora;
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

  const teclaPagaCon = (ev: KeyboardEvent) => {
    if (ev.altKey || ev.ctrlKey || ev.metaKey) return;
    if (ev.key === 'Enter' || ev.key === '*') {
      ev.preventDefault();
      void confirmar();
    }
  };

  // --- Drawing ------------------------------------------------------------------------

  const { seleccionado, resultados } = estado;
  const porPesoSeleccionado = seleccionado !== null && esPorPeso(seleccionado);
  const objetivo = lineaObjetivo(estado);
  const brutoTotal = estado.carrito.reduce((s, l) => s + brutoLinea(l), 0);
  const aplicadas = derivado.promociones.aplicadas;
  const ultima = estado.ultimaVenta;

  return (
    <div class="caja">
      <div class="caja__marco" inert={estado.dialogo !== null && estado.dialogo !== 'guia'}>
      <header class="caja__cabecera">
        <h1 class="caja__marca">MERCAVANTI</h1>
        <span class="caja__lugar">
          {terminalCaja} · {fechaCabecera(ahora)}
        </span>
        <span class="caja__insignia">{insignia?.(estado.sincronizacion)}</span>
        <span class="caja__usuario">
          <span class="caja__nombre" title={usuario.nombre}>
            {usuario.nombre}
          </span>
          <span class="caja__rol"> · {etiquetaRol[usuario.rol]}</span>
        </span>
        <button type="button" class="boton--contorno boton--chico" onClick={abrirGuia}>
          <Tecla>F1</Tecla> ¿Cómo se usa?
        </button>
        {onIrAInicio && (
          <button type="button" class="boton--contorno boton--chico" onClick={() => salir(onIrAInicio, 'volver al inicio')}>
            <Tecla>Alt+I</Tecla> Inicio
          </button>
        )}
      </header>

      <div class="caja__cuerpo">
        <section class="caja__izquierda">
          <div class="caja__entrada">
            <label class="caja__codigo campo" data-tutorial="caja-codigo">
              <span class="campo__etiqueta">Código (SKU), descripción o lector</span>
              <input
                ref={campoCodigo}
                role="combobox"
                aria-expanded={resultados.length > 0}
                aria-controls="caja-resultados"
                aria-autocomplete="list"
                aria-activedescendant={resultados.length > 0 ? `caja-resultado-${estado.activo}` : undefined}
                autoComplete="off"
                spellcheck={false}
                value={estado.entrada}
                onInput={(ev) => onEntrada(ev.currentTarget.value)}
                onKeyDown={teclaCodigo}
              />
            </label>
            <div class="caja__cantidad" data-tutorial="caja-cantidad">
              <span class="campo__etiqueta" id="caja-cantidad-etiqueta">
                Cantidad
              </span>
              <div class="caja__cantidad-fila">
                <button
                  type="button"
                  class="boton--contorno boton--chico"
                  aria-label="Restar uno a la cantidad"
                  onClick={() => despachar({ tipo: 'pasoCantidad', paso: -1 })}
                >
                  −
                </button>
                <input
                  ref={campoCantidad}
                  class="caja__cantidad-campo"
                  aria-label={porPesoSeleccionado ? 'Peso en kilos' : 'Cantidad'}
                  inputMode={porPesoSeleccionado ? 'decimal' : 'numeric'}
                  placeholder={porPesoSeleccionado ? 'kg' : '1'}
                  autoComplete="off"
                  value={estado.cantidad}
                  onInput={(ev) => {
                    const nuevo = despachar({ tipo: 'cantidad', texto: ev.currentTarget.value });
                    ev.currentTarget.value = nuevo.cantidad;
                  }}
                  onKeyDown={teclaCantidad}
                />
                <button
                  type="button"
                  class="boton--contorno boton--chico"
                  aria-label="Sumar uno a la cantidad"
                  onClick={() => despachar({ tipo: 'pasoCantidad', paso: 1 })}
                >
                  +
                </button>
              </div>
            </div>
            {puedePesar && (
              <button type="button" class="boton--secundario" onClick={() => void pesar()}>
                <Tecla>F2</Tecla> Pesar
              </button>
            )}
            <button type="button" class="boton" onClick={() => void agregarDesdeEntrada()}>
              <Tecla>+</Tecla> Agregar
            </button>
          </div>

          {resultados.length > 0 && (
            <ul class="caja__resultados" id="caja-resultados" role="listbox" aria-label="Resultados de búsqueda">
              {resultados.map((p, i) => (
                <li
                  key={p.id}
                  id={`caja-resultado-${i}`}
                  role="option"
                  aria-selected={i === estado.activo}
                  class={`caja__resultado${i === estado.activo ? ' caja__resultado--activo' : ''}`}
                  onMouseDown={(ev) => {
                    ev.preventDefault(); // the code field keeps the focus
                    elegir(p, 'busqueda');
                  }}
                >
                  <span class="caja__resultado-nombre">{p.nombre}</span>
                  <span class="pista">SKU {p.codigo}</span>
                  <EtiquetaStock producto={p} />
                  <span class="caja__resultado-precio">{dinero(p.precioUnitario)}</span>
                </li>
              ))}
            </ul>
          )}

          {seleccionado && (
            <div class="caja__elegido" aria-live="polite">
              <strong>{seleccionado.nombre}</strong>
              <span>SKU {seleccionado.codigo}</span>
              {seleccionado.codigoBarras && <span>Barras {seleccionado.codigoBarras}</span>}
              <span>
                Precio {dinero(seleccionado.precioUnitario)}
                {esPorPeso(seleccionado) ? '/kg' : ''}
              </span>
              <EtiquetaStock producto={seleccionado} />
            </div>
          )}

          <div class="caja__aviso">
            {estado.aviso && (
              <p class={`aviso aviso--${estado.aviso.tipo}`} role={estado.aviso.tipo === 'error' ? 'alert' : 'status'}>
                {estado.aviso.texto}
              </p>
            )}
          </div>

          <div class="caja__lineas" data-tutorial="caja-lineas">
            {!hayCarrito ? (
              <p class="caja__vacia">Escanea un producto para comenzar.</p>
            ) : (
              <table class="tabla caja__tabla">
                <thead>
                  <tr>
                    <th>Código</th>
                    <th>Descripción</th>
                    <th class="caja__col-cantidad">Cantidad</th>
                    <th class="numero">Precio</th>
                    <th class="numero">Total</th>
                  </tr>
                </thead>
                <tbody>
                  {derivado.lineas.map((l) => {
                    const info = estado.precios[l.productoId];
                    const especial = info !== undefined && l.precioUnitario < info.precioLista;
                    const nombres = derivado.promociones.porProducto[l.productoId] ?? [];
                    const descuento = l.descuento ?? 0;
                    const linea = estado.carrito.find((x) => x.productoId === l.productoId)!;
                    return (
                      <tr key={l.productoId} class={l.productoId === estado.ultimoTocado ? 'caja__fila--tocada' : undefined}>
                        <td>{l.codigo}</td>
                        <td>
                          {l.nombre}
                          {especial && <span class="caja__nota"> precio especial</span>}
                          {descuento > 0 && (
                            <span class="caja__nota caja__nota--descuento">
                              {' '}
                              −{dinero(descuento)} {nombres.length > 0 ? nombres.join(', ') : 'dcto.'}
                            </span>
                          )}
                        </td>
                        <td class="caja__col-cantidad">
                          <span class="caja__paso">
                            <button
                              type="button"
                              class="caja__boton-paso"
                              tabIndex={-1}
                              aria-label={`Quitar uno de ${l.nombre}`}
                              onClick={() => cambiarLinea(linea, -1)}
                            >
                              −
                            </button>
                            <span class="caja__cantidad-linea">{formatearCantidad(l.cantidad, l.unidad ?? 'u')}</span>
                            <button
                              type="button"
                              class="caja__boton-paso"
                              tabIndex={-1}
                              aria-label={`Agregar uno de ${l.nombre}`}
                              onClick={() => cambiarLinea(linea, 1)}
                            >
                              +
                            </button>
                          </span>
                        </td>
                        <td class="numero">
                          {dinero(l.precioUnitario)}
                          {l.unidad === 'kg' ? '/kg' : ''}
                        </td>
                        <td class="numero">{dinero(brutoLinea(l) - descuento)}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
          </div>
        </section>

        <section class="caja__derecha">
          <div class="caja__resumen" data-tutorial="caja-total">
            <p class="caja__total-titulo">Total a pagar</p>
            <p class="caja__total" aria-label="Total a pagar">
              {dinero(pago.totalCobrado)}
            </p>
            {pago.ajusteRedondeo !== 0 && (
              <p class="caja__detalle">
                Total boleta {dinero(totales.total)} · Redondeo {dinero(pago.ajusteRedondeo)}
              </p>
            )}
            <p class="caja__detalle">
              Neto {dinero(totales.neto)} · IVA {etiquetaIva(totales.tasaIvaPb)} {dinero(totales.iva)}
            </p>
            {aplicadas.length > 0 && (
              <p class="caja__promociones">
                {aplicadas
                  .map((a) => `${a.nombre}${a.veces > 1 ? ` ×${a.veces}` : ''} (ahorro ${dinero(a.ahorro)})`)
                  .join(' · ')}
              </p>
            )}
          </div>

          {estado.enPago && (
            <div class="caja__pago">
              {estado.medio === 'fiado' ? (
                <SelectorClienteFiado
                  almacenamiento={almacenamiento}
                  monto={pago.totalCobrado}
                  cliente={estado.cliente}
                  onElegir={(cliente) => despachar({ tipo: 'cliente', cliente })}
                  refCampo={campoCliente}
                />
              ) : (
                <>
                  {estado.medio === 'efectivo' ? (
                    <label class="campo">
                      <span class="campo__etiqueta">Paga con</span>
                      <input
                        ref={campoPagaCon}
                        inputMode="numeric"
                        autoComplete="off"
                        placeholder={dinero(pago.totalCobrado)}
                        value={estado.pagaCon}
                        onInput={(ev) => {
                          const nuevo = despachar({ tipo: 'pagaCon', texto: ev.currentTarget.value });
                          ev.currentTarget.value = nuevo.pagaCon;
                        }}
                        onKeyDown={teclaPagaCon}
                      />
                    </label>
                  ) : (
                    <p class="caja__tarjeta">Cobra {dinero(pago.totalCobrado)} con la tarjeta</p>
                  )}
                  <p class={`caja__vuelto${derivado.vuelto === null ? ' caja__vuelto--falta' : ''}`}>
                    {derivado.vuelto !== null ? (
                      <>
                        Vuelto <strong>{dinero(derivado.vuelto)}</strong>
                      </>
                    ) : (
                      'No alcanza'
                    )}
                  </p>
                </>
              )}
            </div>
          )}

          <div class="caja__medios" data-tutorial="caja-pago" role="group" aria-labelledby="caja-medios-titulo">
            <p class="campo__etiqueta" id="caja-medios-titulo">
              Forma de pago
            </p>
            <div class="caja__medios-botones">
              {mediosPago.map((m) => (
                <button
                  key={m.medio}
                  type="button"
                  class={`caja__medio${estado.medio === m.medio ? ' caja__medio--elegido' : ''}`}
                  aria-pressed={estado.medio === m.medio}
                  disabled={!hayCarrito}
                  onClick={() => elegirMedio(m.medio)}
                >
                  {m.etiqueta}
                </button>
              ))}
            </div>
          </div>

          <div class="caja__vender">
            <button
              ref={botonVender}
              type="button"
              class="boton caja__boton-vender"
              data-tutorial="caja-vender"
              disabled={!hayCarrito || (estado.enPago && !derivado.puedeConfirmar)}
              onClick={() => (estado.enPago ? void confirmar() : abrirPago())}
            >
              {estado.enPago ? (
                'Confirmar venta'
              ) : (
                <>
                  <Tecla>*</Tecla> Vender
                </>
              )}
            </button>
            {estado.enPago && (
              <button type="button" class="boton--contorno" onClick={() => despachar({ tipo: 'salirPago' })}>
                <Tecla>Esc</Tecla> Volver a la venta
              </button>
            )}
          </div>
        </section>
      </div>

      <footer class="caja__pie">
        <span class="caja__pistas">
          <span>
            <Tecla>F1</Tecla> Ayuda
          </span>
          <span>
            <Tecla>*</Tecla>
            <Tecla>F12</Tecla> Cobrar
          </span>
          <span>
            <Tecla>Supr</Tecla> Quitar último
          </span>
          <span>
            <Tecla>Esc</Tecla> Cancelar
          </span>
        </span>
        <span class="caja__botones-pie">
          <button type="button" class="boton--contorno boton--chico" onClick={() => !estado.enPago && despachar({ tipo: 'dialogo', dialogo: 'ventas' })}>
            <Tecla>Alt+U</Tecla> Últimas ventas
          </button>
          {politicaCatalogo.crearEnCaja && abrirProducto && (
            <button type="button" class="boton--contorno boton--chico" onClick={() => void abrirFormulario(true)}>
              <Tecla>F7</Tecla> Nuevo producto
            </button>
          )}
          <button type="button" class="boton--contorno boton--chico" onClick={abrirDescuento}>
            <Tecla>Alt+D</Tecla> Descuento
          </button>
          <button type="button" class="boton--contorno boton--chico" onClick={() => !estado.enPago && despachar({ tipo: 'dialogo', dialogo: 'movimiento' })}>
            <Tecla>F5</Tecla> Pagos
          </button>
          {onAbrirReporte && (
            <button type="button" class="boton--contorno boton--chico" onClick={() => salir(onAbrirReporte, 'ver las ventas del día')}>
              <Tecla>F11</Tecla> Ventas del día
            </button>
          )}
          {onAbrirArqueo && (
            <button type="button" class="boton--contorno boton--chico" onClick={() => salir(onAbrirArqueo, 'hacer el arqueo')}>
              <Tecla>Alt+Z</Tecla> Arqueo de caja
            </button>
          )}
          {estado.ultimoTicket && (
            <button type="button" class="boton--contorno boton--chico" onClick={reimprimir}>
              Reimprimir
            </button>
          )}
        </span>
        <span class="caja__ultima" data-tutorial="caja-ultima">
          {ultima
            ? `Última venta ${ultima.folio}: ${dinero(ultima.cobrado)}${ultima.vuelto !== undefined ? ` · vuelto ${dinero(ultima.vuelto)}` : ''}`
            : 'Aún no hay ventas'}
        </span>
      </footer>
      </div>

      {estado.dialogo === 'guia' && (
        <GuiaTutorial tutorial={tutorial} onEvento={registrar} onCerrar={() => despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' })} />
      )}
      {estado.dialogo === 'descuento' && (
        <DialogoDescuento
          linea={objetivo ? { nombre: objetivo.nombre, bruto: brutoLinea(objetivo) } : null}
          brutoTotal={brutoTotal}
          onAplicar={(alcance, tipo, valor) => void aplicarDescuento(alcance, tipo, valor)}
          onCancelar={() => despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' })}
        />
      )}
      {estado.dialogo === 'movimiento' && (
        <DialogoMovimientoCaja
          registrar={registrar}
          onConfirmar={confirmarMovimiento}
          onCancelar={() => despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' })}
        />
      )}
      {estado.dialogo === 'ventas' && (
        <DialogoUltimasVentas
          almacenamiento={almacenamiento}
          autorizar={autorizar}
          onEvento={registrar}
          onDevuelto={devuelto}
          onCerrar={() => despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' })}
          reglas={reglas}
        />
      )}
    </div>
  );
}
