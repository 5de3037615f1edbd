// The receipts, composed as text lines of at most `ancho` columns; the core only prints them.
// A column is one character (code point): the printer prints one per character.

import { etiquetaIva } from './calculo';
import { etiquetaMedio, formatearCantidad, formatearMonto, montoLinea, type ReglasRegionales } from './regionales';
import type {
  CierreTurno,
  Conteo,
  Devolucion,
  MovimientoCaja,
  ResumenTurno,
  Venta,
  VentaDevolvible,
} from '../registros';

export const anchoTicket = 48;

export interface DatosLocal {
  nombre: string;
  direccion?: string;
}

function largo(texto: string): number {
  return [...texto].length;
}

function cortar(texto: string, n: number): string {
  return [...texto].slice(0, Math.max(0, n)).join('');
}

export function centrar(texto: string, ancho = anchoTicket): string {
  const t = cortar(texto, ancho);
  return ' '.repeat(Math.floor((ancho - largo(t)) / 2)) + t;
}

// Left text, then the right text ending at the last column, with at least one space between.
// A right text too long for the line keeps its start and the left text gives way.
export function filaTicket(izquierda: string, derecha: string, ancho = anchoTicket): string {
  const der = cortar(derecha, ancho - 1);
  const izq = cortar(izquierda, ancho - largo(der) - 1);
  return izq + ' '.repeat(ancho - largo(izq) - largo(der)) + der;
}

export function envolverTexto(texto: string, ancho = anchoTicket): string[] {
  const lineas: string[] = [];
  let actual = '';
  for (const palabra of texto.split(/\s+/).filter((p) => p !== '')) {
    if (largo(palabra) > ancho) {
      if (actual) lineas.push(actual);
      const letras = [...palabra];
      for (let i = 0; i < letras.length; i += ancho) lineas.push(letras.slice(i, i + ancho).join(''));
      actual = '';
    } else if (!actual) {
      actual = palabra;
    } else if (largo(actual) + 1 + largo(palabra) <= ancho) {
      actual += ` ${palabra}`;
    } else {
      lineas.push(actual);
      actual = palabra;
    }
  }
  if (actual) lineas.push(actual);
  return lineas;
}

function dosCifras(n: number): string {
  return String(n).padStart(2, '0');
}

// DD-MM-YYYY HH:MM in local time.
export function fechaTicket(instante: string | Date): string {
  const d = new Date(instante);
  return (
    `${dosCifras(d.getDate())}-${dosCifras(d.getMonth() + 1)}-${String(d.getFullYear()).padStart(4, '0')} ` +
    `${dosCifras(d.getHours())}:${dosCifras(d.getMinutes())}`
  );
}

// What every receipt is composed for.
interface Impresion {
  local: DatosLocal;
  reglas: ReglasRegionales;
  ancho?: number;
}

function herramientas(reglas: ReglasRegionales, ancho: number) {
  return {
    dinero: (monto: number) => formatearMonto(monto, reglas).replace(/\s/gu, ''),
    fila: (izquierda: string, derecha: string) => filaTicket(izquierda, derecha, ancho),
    regla: '-'.repeat(ancho),
    firma: ['', '', centrar('_'.repeat(25), ancho), centrar('Firma', ancho)],
  };
}

export function ticketVenta({
  venta,
  folio,
  local,
  reglas,
  ancho = anchoTicket,
}: {
  venta: Venta;
  folio: string;
} & Impresion): string[] {
  const { dinero, fila, regla } = herramientas(reglas, ancho);
  const t: string[] = [centrar(local.nombre, ancho)];
  if (local.direccion) t.push(centrar(local.direccion, ancho));
  t.push('', fila(`Venta ${folio}`, fechaTicket(venta.creadaEn)), regla);
  for (const l of venta.lineas) {
    const unidad = l.unidad ?? 'u';
    const precio = dinero(l.precioUnitario) + (unidad === 'kg' ? '/kg' : '');
    t.push(...envolverTexto(l.nombre, ancho));
    const bruto = montoLinea(l.precioUnitario, l.cantidad, unidad); // before the discount
    t.push(fila(`  ${formatearCantidad(l.cantidad, unidad)} x ${precio}`, dinero(bruto)));
    if (l.descuento) t.push(fila('  Descuento', `-${dinero(l.descuento)}`));
  }
  const { total, neto, iva, tasaIvaPb } = venta.totales;
  t.push(regla, fila('TOTAL', dinero(total)));
  t.push(fila(`Neto ${dinero(neto)}`, `IVA ${etiquetaIva(tasaIvaPb)} ${dinero(iva)}`));
  for (const p of venta.pagos) {
    t.push('');
    if (p.ajusteRedondeo !== 0) {
      t.push(fila('Redondeo', dinero(p.ajusteRedondeo)), fila('Total a pagar', dinero(p.totalCobrado)));
    }
    t.push(fila(etiquetaMedio(p.medio), dinero(p.montoRecibido)));
    if (p.vuelto > 0) t.push(fila('Vuelto', dinero(p.vuelto)));
  }
  t.push('', centrar('Comprobante interno', ancho), centrar('No válido como boleta', ancho));
  t.push('', centrar('Gracias por su compra', ancho));
  return t;
}

export function ticketDevolucion({
  devolucion,
  folio,
  origen,
  local,
  reglas,
  ancho = anchoTicket,
}: {
  devolucion: Devolucion;
  folio: string;
  origen: VentaDevolvible;
} & Impresion): string[] {
  const { dinero, fila, regla, firma } = herramientas(reglas, ancho);
  const t: string[] = [
    centrar(local.nombre, ancho),
    centrar('DEVOLUCIÓN', ancho),
    '',
    fila(folio, fechaTicket(devolucion.creadaEn)),
    `De la venta ${origen.folio}`,
    regla,
  ];
  for (const l of devolucion.lineas) {
    const o = origen.lineas.find((x) => x.id === l.lineaOrigenId);
    t.push(...envolverTexto(o?.nombre ?? l.lineaOrigenId, ancho));
    const cantidad = formatearCantidad(l.cantidad, o?.unidad ?? 'u');
    t.push(fila(`  ${cantidad} x ${dinero(o?.precioUnitario ?? 0)}`, dinero(l.subtotal)));
  }
  const pago = devolucion.pago;
  t.push(regla, fila('TOTAL DEVUELTO', dinero(devolucion.totales.total)));
  if (pago.ajusteRedondeo !== 0) t.push(fila('Redondeo', dinero(pago.ajusteRedondeo)));
  t.push(fila(`Reembolso ${etiquetaMedio(pago.medio)}`, dinero(pago.totalCobrado)), ...firma);
  return t;
}

export function ticketMovimiento({
  movimiento,
  terminal,
  fecha,
  local,
  reglas,
  ancho = anchoTicket,
}: {
  movimiento: MovimientoCaja;
  terminal: string;
  fecha: string | Date;
} & Impresion): string[] {
  const { dinero, fila, regla, firma } = herramientas(reglas, ancho);
  return [
    centrar(local.nombre, ancho),
    centrar(movimiento.tipo === 'entrada' ? 'ENTRADA DE DINERO' : 'SALIDA DE DINERO', ancho),
    '',
    fila(terminal, fechaTicket(fecha)),
    regla,
    fila('Monto', dinero(movimiento.monto)),
    ...envolverTexto(`Motivo: ${movimiento.motivo.trim()}`, ancho),
    ...firma,
  ];
}

export function ticketArqueo({
  resumen,
  resultado,
  conteo,
  terminal,
  cerradoEn,
  local,
  reglas,
  ancho = anchoTicket,
}: {
  resumen: ResumenTurno;
  resultado: CierreTurno;
  conteo: readonly Conteo[];
  terminal: string;
  cerradoEn: string | Date;
} & Impresion): string[] {
  const { dinero, fila, regla, firma } = herramientas(reglas, ancho);
  const t: string[] = [
    centrar(local.nombre, ancho),
    centrar('ARQUEO DE CAJA', ancho),
    '',
    fila(`${terminal} · Turno ${resumen.numero}`, `${resumen.ventas} ventas`),
    fila('Apertura', fechaTicket(resumen.abiertoEn)),
    fila('Cierre', fechaTicket(cerradoEn)),
    regla,
  ];
  for (const m of resumen.porMedio) t.push(fila(etiquetaMedio(m.medio), dinero(m.total)));
  t.push(regla, 'Desglose de efectivo');
  for (const c of conteo) {
    if (c.cantidad > 0) t.push(fila(`  ${c.cantidad} x ${dinero(c.valor)}`, dinero(c.valor * c.cantidad)));
  }
  t.push(
    regla,
    fila('Fondo inicial', dinero(resumen.fondoInicial)),
    fila('Entradas de dinero', dinero(resumen.entradas)),
    fila('Salidas de dinero', dinero(resumen.salidas)),
    fila('Efectivo esperado', dinero(resultado.efectivoEsperado)),
    fila('Efectivo contado', dinero(resultado.efectivoContado)),
    fila('Diferencia', dinero(resultado.diferencia)),
    fila('Fondo para el próximo turno', dinero(resultado.fondoSiguiente)),
    ...firma,
  );
  return t;
}
