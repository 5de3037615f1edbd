// The closed catalogue of usage events: every name the page may send, with the property
// keys each allows, so that the usage summary never carries free data.

import type { Almacenamiento } from '../almacenamiento/almacenamiento';
import type { Evento } from '../registros';
import { instanteUtc } from '../reglas/regionales';

const conPropiedades = {
  'caja.producto_agregado': ['origen'],
  'caja.venta_registrada': ['medio', 'cantidad_lineas'],
  'caja.movimiento_registrado': ['tipo'],
  'caja.descuento_aplicado': ['alcance', 'tipo'],
  'ventas.devolucion_registrada': ['completa'],
  'arqueo.turno_cerrado': ['cuadra'],
  'sesion.iniciada': ['rol'],
  'autorizacion.solicitada': ['accion', 'resultado'],
  'usuarios.usuario_creado': ['rol'],
  'cuenta.solicitud_creada': ['tipo'],
  'productos.creado': ['origen'],
  'productos.modificado': ['origen'],
  'primeros_pasos.mision_abierta': ['mision'],
  'compras.registrada': ['documento', 'pago'],
  'pagos.proveedor_pagado': ['origen'],
  'pagos.caja_chica': ['accion'],
  'mermas.registrada': ['motivo'],
  'inventario.iniciado': ['alcance'],
  'inventario.cerrado': ['con_diferencia'],
  'tutorial.iniciado': ['tutorial', 'version'],
  'tutorial.paso_completado': ['tutorial', 'version', 'paso'],
  'tutorial.completado': ['tutorial', 'version'],
  'tutorial.omitido': ['tutorial', 'version', 'paso'],
} as const;

const sinPropiedades = [
  'caja.producto_no_encontrado',
  'caja.linea_eliminada',
  'caja.venta_cancelada',
  'caja.cobro_iniciado',
  'caja.impresion_fallida',
  'caja.ticket_reimpreso',
  'caja.promocion_aplicada',
  'caja.etiqueta_balanza',
  'caja.peso_leido',
  'ventas.abierto',
  'reporte_dia.abierto',
  'arqueo.abierto',
  'sesion.cerrada',
  'sesion.configuracion_inicial',
  'usuarios.abierto',
  'usuarios.usuario_modificado',
  'cuenta.abierto',
  'cuenta.respuesta_vista',
  'productos.abierto',
  'productos.precios_especiales',
  'productos.categorias',
  'productos.pack',
  'promociones.abierta',
  'promociones.guardada',
  'inicio.actualizacion_ofrecida',
  'inicio.actualizacion_iniciada',
  'primeros_pasos.ejemplos_cargados',
  'primeros_pasos.ocultado',
  'primeros_pasos.reabierto',
  'compras.abierta',
  'compras.aviso_margen',
  'ganancias.abierta',
  'pagos.abierta',
  'mermas.abierta',
  'inventario.abierto',
  'sugeridos.abierta',
  'sugeridos.pedido_copiado',
  'clientes.abierta',
  'clientes.creado',
  'clientes.abono',
] as const;

export type NombreEvento = keyof typeof conPropiedades | (typeof sinPropiedades)[number];

export const catalogoEventos: ReadonlyMap<NombreEvento, readonly string[]> = new Map<NombreEvento, readonly string[]>([
  ...(Object.entries(conPropiedades) as [NombreEvento, readonly string[]][]),
  ...sinPropiedades.map((n): [NombreEvento, readonly string[]] => [n, []]),
]);

export type Propiedades = Evento['propiedades'];

export function crearEvento(nombre: NombreEvento, propiedades: Propiedades = {}, instante = new Date()): Evento {
  const permitidas = catalogoEventos.get(nombre) ?? [];
  for (const clave of Object.keys(propiedades)) {
    if (!permitidas.includes(clave)) throw new Error(`Propiedad «${clave}» no está en el catálogo para ${nombre}`);
  }
  return { nombre, ocurridoEn: instanteUtc(instante), propiedades };
}

// A screen's one-line sender: never awaited, a failure ignored.
export type Registrar = (nombre: NombreEvento, propiedades?: Propiedades) => void;

export function remitente(almacenamiento: Almacenamiento): Registrar {
  return (nombre, propiedades) => {
    try {
      almacenamiento.registrarEvento(crearEvento(nombre, propiedades)).catch(() => {});
    } catch {
      // A key outside the catalogue is the page's own fault; the user's work goes on.
    }
  };
}
