// The reports of the demonstration, read from its report documents and its ledger: critical
// products, the day, profit and suggested orders. Documents are chosen by the local date of
// their `creadaEn`.

import type { AlmacenamientoReportes } from '../almacenamiento';
import type * as R from '../../registros';
import { calcularSugerido, coberturaPorDefecto, plazoPorDefecto, sinProveedorConocido } from '../../reglas/pedidos';
import { fechaLocal } from '../../reglas/regionales';
import { textoAntes, type DocumentoReporte, type EstadoDemo, type LineaReporte } from './estado';

// Per product, a sum over the lines of the sales and returns from the local date `desde`.
function sumasDesde(e: EstadoDemo, desde: string, valor: (l: LineaReporte) => number): Map<string, number> {
  const sumas = new Map<string, number>();
  for (const d of e.reporte) {
    if (fechaLocal(new Date(d.creadaEn)) < desde) continue;
    for (const l of d.lineas) sumas.set(l.productoId, (sumas.get(l.productoId) ?? 0) + valor(l));
  }
  return sumas;
}

// The report documents of the local dates from `desde` to `hasta`, by their `creadaEn`.
function documentosDelDia(e: EstadoDemo, desde: string, hasta: string): DocumentoReporte[] {
  return e.reporte.filter((d) => {
    const dia = fechaLocal(new Date(d.creadaEn));
    return dia >= desde && dia <= hasta;
  });
}

// The category a product has now, as the profit report groups it.
function categoriaDe(e: EstadoDemo, productoId: string): { categoria: string; departamento: string | null } {
  const idCategoria = e.catalogo.get(productoId)?.categoriaId;
  const categoria = idCategoria ? e.categorias.get(idCategoria) : undefined;
  if (!categoria) return { categoria: 'Sin categoría', departamento: null };
  const departamento = categoria.departamentoId ? e.departamentos.get(categoria.departamentoId) : undefined;
  return { categoria: categoria.nombre, departamento: departamento?.nombre ?? null };
}

export function reportesDemo(e: EstadoDemo): AlmacenamientoReportes {
  return {
    async productosCriticos(desde: string, limite: number): Promise<R.ProductoCritico[]> {
      const razones = new Map<string, string>();
      const vendidos = [...sumasDesde(e, desde, (l) => l.subtotal)].sort(([a, x], [b, y]) => y - x || textoAntes(a, b));
      const total = vendidos.reduce((s, [, v]) => s + v, 0);
      let tomado = 0;
      for (const [id, suma] of vendidos) {
        if (suma <= 0 || tomado * 10 >= total * 8) break;
        razones.set(id, 'clase_a');
        tomado += suma;
      }
      for (const m of e.libro) {
        if (m.tipo === 'merma' && !razones.has(m.productoId)) razones.set(m.productoId, 'mermas');
      }
      for (const p of e.catalogo.values()) {
        if (p.stock < 0 && !razones.has(p.id)) razones.set(p.id, 'stock_negativo');
      }
      const criticos: R.ProductoCritico[] = [];
      for (const [id, razon] of razones) {
        const p = e.catalogo.get(id);
        if (!p) continue;
        criticos.push({ productoId: id, codigo: p.codigo, nombre: p.nombre, stock: p.stock, razon, unidad: p.unidad ?? 'u' });
      }
      return criticos.slice(0, Math.max(0, limite));
    },

    async resumenDia(fecha: string): Promise<R.ResumenDia> {
      const docs = documentosDelDia(e, fecha, fecha);
      const porMedio = new Map<string, number>();
      const porHora = new Map<number, number>();
      const productos = new Map<string, R.ProductoVendido>();
      for (const d of docs) {
        for (const p of d.pagos) porMedio.set(p.medio, (porMedio.get(p.medio) ?? 0) + p.totalCobrado);
        const hora = new Date(d.creadaEn).getHours();
        porHora.set(hora, (porHora.get(hora) ?? 0) + d.total);
        for (const l of d.lineas) {
          const p = productos.get(l.productoId) ?? { codigo: l.codigo, nombre: l.nombre, cantidad: 0, total: 0 };
          p.cantidad += l.cantidad;
          p.total += l.subtotal;
          productos.set(l.productoId, p);
        }
      }
      const suma = (campo: 'total' | 'neto' | 'iva') => docs.reduce((s, d) => s + d[campo], 0);
      return {
        fecha,
        ventas: docs.filter((d) => d.tipo === 'venta').length,
        devoluciones: docs.filter((d) => d.tipo === 'devolucion').length,
        total: suma('total'),
        neto: suma('neto'),
        iva: suma('iva'),
        porMedio: [...porMedio].sort(([a], [b]) => textoAntes(a, b)).map(([medio, total]) => ({ medio, total })),
        porHora: [...porHora].sort(([a], [b]) => a - b).map(([hora, total]) => ({ hora, total })),
        productos: [...productos.values()]
          .filter((p) => p.total > 0)
          .sort((a, b) => b.total - a.total)
          .slice(0, 20),
      };
    },

    async ganancias(desde: string, hasta: string): Promise<R.Ganancias> {
      const docs = documentosDelDia(e, desde, hasta);
      const enPeriodo = (dia: string) => dia >= desde && dia <= hasta;
      type Suma = { neto: number; costo: number };
      const sumar = (s: Suma, neto: number, costo: number) => {
        s.neto += neto;
        s.costo += costo;
      };
      const conCosto: Suma = { neto: 0, costo: 0 };
      const porDia = new Map<string, Suma>();
      const productos = new Map<string, Suma & { codigo: string; nombre: string; cantidad: number }>();
      let lineasSinCosto = 0;
      let netoSinCosto = 0;
      for (const d of docs) {
        const dia = fechaLocal(new Date(d.creadaEn));
        for (const l of d.lineas) {
          const neto = Math.round((l.subtotal * 10000) / (10000 + l.tasaIvaPb));
          if (l.costo === null) {
            lineasSinCosto += 1;
            netoSinCosto += neto;
            continue;
          }
          sumar(conCosto, neto, l.costo);
          if (!porDia.has(dia)) porDia.set(dia, { neto: 0, costo: 0 });
          sumar(porDia.get(dia)!, neto, l.costo);
          if (!productos.has(l.productoId)) {
            productos.set(l.productoId, { codigo: l.codigo, nombre: l.nombre, cantidad: 0, neto: 0, costo: 0 });
          }
          const p = productos.get(l.productoId)!;
          p.cantidad += l.cantidad;
          sumar(p, neto, l.costo);
        }
      }
      const categorias = new Map<string, Suma & { categoria: string; departamento: string | null }>();
      for (const [productoId, p] of productos) {
        const c = categoriaDe(e, productoId);
        const clave = JSON.stringify([c.categoria, c.departamento]);
        if (!categorias.has(clave)) categorias.set(clave, { ...c, neto: 0, costo: 0 });
        sumar(categorias.get(clave)!, p.neto, p.costo);
      }
      const conUtilidad = <T extends Suma>(s: T) => ({ ...s, utilidad: s.neto - s.costo });
      return {
        desde,
        hasta,
        ventas: docs.filter((d) => d.tipo === 'venta').length,
        total: docs.reduce((s, d) => s + d.total, 0),
        neto: conCosto.neto,
        costo: conCosto.costo,
        utilidad: conCosto.neto - conCosto.costo,
        lineasSinCosto,
        netoSinCosto,
        // Payments to suppliers from petty cash are purchases, not expenses.
        gastos: e.cajaChica
          .filter((m) => m.tipo === 'egreso' && m.categoria !== 'proveedor' && enPeriodo(fechaLocal(new Date(m.ocurridoEn))))
          .reduce((s, m) => s + m.monto, 0),
        mermas: e.mermas.filter((m) => enPeriodo(m.fecha)).reduce((s, m) => s + m.costo, 0),
        faltantes: e.faltantes.filter((f) => enPeriodo(f.fecha)).reduce((s, f) => s + f.valor, 0),
        porDia: [...porDia]
          .sort(([a], [b]) => (a < b ? -1 : 1))
          .map(([fecha, s]) => ({ fecha, ...conUtilidad(s) })),
        productos: [...productos.values()]
          .map(conUtilidad)
          .sort((a, b) => b.utilidad - a.utilidad)
          .slice(0, 10),
        porCategoria: [...categorias.values()].map(conUtilidad).sort((a, b) => b.utilidad - a.utilidad),
      };
    },

    async pedidosSugeridos(desde: string): Promise<R.PedidoSugerido[]> {
      const grupos = new Map<string | null, R.PedidoSugerido>();
      for (const [id, unidades] of sumasDesde(e, desde, (l) => l.cantidad)) {
        const p = e.catalogo.get(id);
        if (!p || unidades <= 0) continue;
        const proveedor = e.proveedores.find((x) => x.id === e.ultimoProveedor.get(id));
        const plazo = proveedor?.plazoEntrega ?? plazoPorDefecto;
        const cobertura = proveedor?.diasCobertura ?? coberturaPorDefecto;
        const stock = e.comoProducto(p).stock;
        const s = calcularSugerido(unidades, stock, plazo, cobertura);
        if (s.sugerido === 0) continue;
        const clave = proveedor?.id ?? null;
        let grupo = grupos.get(clave);
        if (!grupo) {
          grupo = {
            proveedorId: clave,
            proveedor: proveedor?.nombre ?? sinProveedorConocido,
            plazoEntrega: plazo,
            diasCobertura: cobertura,
            lineas: [],
          };
          grupos.set(clave, grupo);
        }
        grupo.lineas.push({
          productoId: id,
          codigo: p.codigo,
          nombre: p.nombre,
          stock,
          costoUnitario: e.ultimoCosto.get(id) ?? null,
          ...s,
        });
      }
      return [...grupos.values()];
    },
  };
}
