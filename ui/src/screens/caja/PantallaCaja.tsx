import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { etiquetaRol, type Accion } from '../../navegacion/permisos';
import { derivarCaja, efectoEscape, esPorPeso, type EstadoCaja } from '../../reglas/caja';
import type { PoliticaCatalogo } from '../../reglas/productos';
import { reglasRegionales, type ReglasRegionales } from '../../reglas/regionales';
import type { EstadoSincronizacion, Producto, Usuario } from '../../registros';
import { useAmbitoTeclado, type TeclaPulsada } from '../../teclado/ambitos';
import { Quieto } from '../comun/Quieto';
import { Tecla } from '../comun/Tecla';
import { CarritoCaja } from './CarritoCaja';
import { useCobro } from './cobro';
import { DialogosCaja, tutorialCaja as tutorial } from './DialogosCaja';
import { useEntradaCaja } from './entrada';
import { EntradaCaja } from './EntradaCaja';
import { useImpresion } from './impresion';
import { useNucleoCaja } from './nucleo';
import { PanelPago } from './PanelPago';
import { usePesaje } from './pesaje';
import { PieCaja } from './PieCaja';
import { useSincronizacion } from './sincronizacion';
import './caja.css';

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

function fechaCabecera(d: Date): string {
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${dos(d.getDate())}-${dos(d.getMonth() + 1)}-${d.getFullYear()}`;
}

// What a key typed into the code or quantity field changes, which only the entry shows.
const kDeLaEntrada = new Set<string>(['entrada', 'cantidad', 'foco', 'resultados', 'activo']);

// The state as the rest of the screen reads it: the same object until something other than the
// entry changes, so that a scan's keys draw the entry alone.
function useFueraDeLaEntrada(estado: EstadoCaja): EstadoCaja {
  const visto = useRef(estado);
  const antes = visto.current;
  if (antes !== estado && Object.keys(estado).some((k) => !kDeLaEntrada.has(k) && estado[k as keyof EstadoCaja] !== antes[k as keyof EstadoCaja])) {
    visto.current = estado;
  }
  return visto.current;
}

// The cashier's screen: scan or type products, adjust the cart, discount, charge and print,
// all from the keyboard. Its state is the one reducer of the rules; the parts below share it.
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
  const [estado, nucleo] = useNucleoCaja(almacenamiento, reglas);
  const { actual, vivo, despachar, avisar, registrar } = nucleo;

  // What the screen needs from the start: the scale's settings, the promotions, the last sale.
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
    return () => {
      vivo.current = false;
    };
  }, []);

  const pedirEstado = useSincronizacion(nucleo);
  const { imprimir, reimprimir } = useImpresion(nucleo);
  const pesar = usePesaje(nucleo);
  const cobro = useCobro(nucleo, { imprimir, pedirEstado });
  const { campoPagaCon, campoCliente, botonVender } = cobro;
  const puedeCrear = politicaCatalogo.crearEnCaja && abrirProducto !== undefined;
  const teclaPantalla = useRef<(t: TeclaPulsada) => boolean | Promise<unknown>>(() => false);
  // The screen's scope holds the keys while no dialog or guide is over it.
  const arriba = useAmbitoTeclado((t) => teclaPantalla.current(t) !== false);
  const entrada = useEntradaCaja(nucleo, { pesar, cobro, puedeCrear, arriba, teclaPantalla });
  const { campoCodigo, campoCantidad } = entrada;

  // Each focus request focuses its field and selects its text.
  useLayoutEffect(() => {
    const { campo } = estado.foco;
    let el: HTMLElement | null = null;
    if (campo === 'codigo') el = campoCodigo.current;
    else if (campo === 'cantidad') el = campoCantidad.current;
    else el = campoPagaCon.current ?? campoCliente.current ?? botonVender.current;
    if (!el) el = campoCodigo.current;
    el?.focus();
    const seleccionar = el instanceof HTMLInputElement && !estado.foco.alFinal;
    if (el instanceof HTMLInputElement) {
      if (seleccionar) el.select();
      else el.setSelectionRange(el.value.length, el.value.length);
    }
    entrada.enfocado(estado.foco.n, seleccionar, campo);
  }, [estado.foco.n]);

  const ahora = new Date();
  const fecha = fechaCabecera(ahora);
  const resto = useFueraDeLaEntrada(estado);
  // What the totals are made of: a product chosen, a notice or a dialog leaves them as they were,
  // and with them the cart's lines.
  const derivado = useMemo(
    () => derivarCaja(resto, reglas, ahora),
    [resto.carrito, resto.promociones, resto.medio, resto.pagaCon, resto.cliente, reglas, fecha],
  );
  const balanzaSerial = estado.balanza?.serial ?? null;
  const puedePesar = estado.seleccionado !== null && esPorPeso(estado.seleccionado) && balanzaSerial !== null;

  const abrirDescuento = () => {
    const e = actual.current;
    if (e.enPago || e.carrito.length === 0) {
      avisar({ tipo: 'info', texto: 'Agrega productos antes de aplicar un descuento' });
      return;
    }
    despachar({ tipo: 'dialogo', dialogo: 'descuento' });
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

  // Called in the key's turn, after the entry's fields: what the screen answers may be the
  // work the next key waits for.
  teclaPantalla.current = (t: TeclaPulsada): boolean | Promise<unknown> => {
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
        return (e.enPago ? entrada.confirmarAhora() : entrada.cobrarAhora()) ?? true;
      case 'Escape':
        escape();
        return true;
      case '*':
        // With no "Paga con" (a card), "*" confirms.
        return e.enPago && !t.enCampo ? entrada.confirmarAhora() : false;
    }
    return false;
  };

  const abrirDialogo = (dialogo: 'ventas' | 'movimiento') => !actual.current.enPago && despachar({ tipo: 'dialogo', dialogo });
  // Every click of the screen takes its turn behind the keys typed before it.
  const { enOrden } = entrada;
  const alClic = (hacer: () => unknown) => () => enOrden(() => void hacer());

  return (
    <div class="caja">
      <div class="caja__marco" inert={estado.dialogo !== null && estado.dialogo !== 'guia'}>
      <header class="caja__cabecera">
        <h1 class="caja__marca">MERCAVANTI</h1>
        <span class="caja__lugar">
          <span>{terminalCaja} ·</span> <span>{fechaCabecera(ahora)}</span>
        </span>
        <span class="caja__insignia">{insignia?.(estado.sincronizacion)}</span>
        <span class="caja__usuario">
          <span class="caja__nombre" title={usuario.nombre}>
            {usuario.nombre}
          </span>
          <span class="caja__rol"> · {etiquetaRol[usuario.rol]}</span>
        </span>
        <button type="button" class="boton--contorno boton--chico" onClick={alClic(abrirGuia)}>
          <Tecla>F1</Tecla> ¿Cómo se usa?
        </button>
        {onIrAInicio && (
          <button type="button" class="boton--contorno boton--chico" onClick={alClic(() => salir(onIrAInicio, 'volver al inicio'))}>
            <Tecla>Alt+I</Tecla> Inicio
          </button>
        )}
      </header>

      <div class="caja__cuerpo">
        <section class="caja__izquierda">
          <EntradaCaja
            estado={estado}
            nucleo={nucleo}
            campoCodigo={campoCodigo}
            campoCantidad={campoCantidad}
            onEntrada={entrada.onEntrada}
            enfocarCampo={entrada.enfocarCampo}
            elegir={entrada.elegir}
            agregar={entrada.agregar}
            conBalanza={balanzaSerial !== null}
            pesar={puedePesar ? () => enOrden(() => pesar()) : undefined}
            enOrden={enOrden}
          />

          <div class="caja__aviso">
            {estado.aviso && (
              <p class={`aviso aviso--${estado.aviso.tipo}`} role={estado.aviso.tipo === 'error' ? 'alert' : 'status'} title={estado.aviso.texto}>
                {estado.aviso.texto}
              </p>
            )}
          </div>

          <Quieto de={[resto.carrito, resto.precios, resto.ultimoTocado, derivado]}>{() => <CarritoCaja estado={resto} derivado={derivado} nucleo={nucleo} enOrden={enOrden} />}</Quieto>
        </section>

        <Quieto
          de={[resto.carrito, resto.seleccionado !== null, resto.enPago, resto.medio, resto.cliente, resto.buscaCliente, resto.pagaCon, derivado]}
        >
          {() => (
            <PanelPago
              estado={resto}
              derivado={derivado}
              nucleo={nucleo}
              refs={cobro}
              cobrar={entrada.cobrar}
              vender={entrada.vender}
              enOrden={enOrden}
            />
          )}
        </Quieto>
      </div>

      <Quieto de={[resto.ultimaVenta, resto.ultimoTicket !== null, puedeCrear, !onAbrirReporte, !onAbrirArqueo]}>
        {() => (
          <PieCaja
            ultima={resto.ultimaVenta}
            hayTicket={resto.ultimoTicket !== null}
            dinero={nucleo.dinero}
            onUltimasVentas={alClic(() => abrirDialogo('ventas'))}
            onNuevoProducto={puedeCrear ? alClic(() => abrirFormulario(true)) : undefined}
            onDescuento={alClic(abrirDescuento)}
            onPagos={alClic(() => abrirDialogo('movimiento'))}
            onVentasDelDia={onAbrirReporte && alClic(() => salir(onAbrirReporte, 'ver las ventas del día'))}
            onArqueo={onAbrirArqueo && alClic(() => salir(onAbrirArqueo, 'hacer el arqueo'))}
            onReimprimir={alClic(reimprimir)}
          />
        )}
      </Quieto>
      </div>

      <Quieto de={[resto]}>
        {() => <DialogosCaja estado={resto} nucleo={nucleo} autorizar={autorizar} imprimir={imprimir} pedirEstado={pedirEstado} />}
      </Quieto>
    </div>
  );
}
