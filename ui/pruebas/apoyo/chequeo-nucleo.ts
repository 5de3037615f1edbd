// The arithmetic checks the core makes before it records a sale or a return, written out
// the core's way (integer gross for kilos, floating-point share of a returned line) so the
// tests can hold the page's records against them without a running core. Used by tests only.

import type { Devolucion, Venta, VentaDevolvible } from '../../src/registros';

export function rechazoVenta(venta: Venta): string | null {
  if (venta.lineas.length === 0) return 'La venta no tiene productos';
  let suma = 0;
  for (const l of venta.lineas) {
    let bruto = l.precioUnitario * l.cantidad;
    if ((l.unidad ?? 'u') === 'kg') bruto = Math.trunc((bruto * 2 + 1000) / 2000);
    const descuento = l.descuento ?? 0;
    if (l.cantidad <= 0 || descuento < 0 || descuento > bruto || bruto - descuento !== l.subtotal) {
      return `Subtotal inválido en la línea ${l.codigo}`;
    }
    suma += l.subtotal;
  }
  const t = venta.totales;
  if (t.total !== suma || t.neto + t.iva !== suma) return 'Los totales no cuadran con las líneas';
  if (venta.pagos.length === 0) return 'La venta no tiene pagos';
  for (const p of venta.pagos) {
    if (
      p.totalDocumento !== suma ||
      suma + p.ajusteRedondeo !== p.totalCobrado ||
      p.montoRecibido - p.totalCobrado !== p.vuelto ||
      p.vuelto < 0
    ) {
      return 'El pago no cuadra con el total';
    }
  }
  const fiado = venta.pagos.filter((p) => p.medio === 'fiado').reduce((s, p) => s + p.totalCobrado, 0);
  if (fiado >= 1 && venta.clienteId === undefined) return 'Elige el cliente para vender fiado';
  return null;
}

export function rechazoDevolucion(devolucion: Devolucion, origen: VentaDevolvible): string | null {
  if (origen.tipo !== 'venta') return 'Solo se pueden devolver ventas';
  if (devolucion.lineas.length === 0) return 'La devolución no tiene productos';
  let suma = 0;
  for (const l of devolucion.lineas) {
    const o = origen.lineas.find((x) => x.id === l.lineaOrigenId);
    if (!o) return 'Una línea no pertenece a la venta original';
    const quedan = o.cantidad - o.devuelta;
    if (l.cantidad < 1 || l.cantidad > quedan) {
      return `No se pueden devolver ${l.cantidad} de «${o.nombre}»: quedan ${quedan}`;
    }
    const x = (l.cantidad * o.subtotal) / o.cantidad;
    const esperado = Math.sign(x) * Math.round(Math.abs(x)); // half away from zero
    if (l.subtotal !== esperado) return `Subtotal inválido en «${o.nombre}»`;
    suma += l.subtotal;
  }
  const t = devolucion.totales;
  if (t.total !== suma || t.neto + t.iva !== suma) return 'Los totales de la devolución no cuadran';
  const p = devolucion.pago;
  if (origen.pagos.length !== 1 || origen.pagos[0].medio !== p.medio) {
    return 'El reembolso debe hacerse con el mismo medio de pago de la venta';
  }
  if (p.totalDocumento !== suma || p.totalDocumento + p.ajusteRedondeo !== p.totalCobrado) {
    return 'El reembolso no cuadra con el total';
  }
  if (p.totalCobrado < 1 || p.totalCobrado > origen.totalCobrado - origen.reembolsado) {
    return 'El reembolso supera lo que queda por devolver de la venta';
  }
  return null;
}
