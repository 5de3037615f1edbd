import { useRef } from 'preact/hooks';

import { datosLocal, terminalCaja } from '../../instalacion';
import { ticketVenta } from '../../reglas/boleta';
import { armarVenta } from '../../reglas/calculo';
import { derivarCaja } from '../../reglas/caja';
import { textoDeFallo } from '../comun/avisos';
import type { NucleoCaja } from './nucleo';

export interface ApoyoCobro {
  imprimir: (lineas: string[], cajon: boolean, folioVenta?: string) => void;
  pedirEstado: () => void;
}

// Charging: opening the payment, choosing how it is paid, and recording the sale once (a
// second confirmation while the first is on its way does nothing).
export function useCobro(nucleo: NucleoCaja, { imprimir, pedirEstado }: ApoyoCobro) {
  const { almacenamiento, reglas, actual, vivo, despachar, avisar, registrar, dinero } = nucleo;
  const confirmando = useRef(false);
  const campoPagaCon = useRef<HTMLInputElement>(null);
  // The credit customer's search, or the customer chosen.
  const campoCliente = useRef<HTMLElement | null>(null);
  const botonVender = useRef<HTMLButtonElement>(null);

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

  return { campoPagaCon, campoCliente, botonVender, abrirPago, elegirMedio, confirmar };
}

export type Cobro = ReturnType<typeof useCobro>;
