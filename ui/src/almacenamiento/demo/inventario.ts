// Stock in the demonstration: counts and their adjustments, shrinkage, and the kardex read
// from the ledger. Shrinkage and count adjustments are movements without a document label.

import type { AlmacenamientoInventario } from '../almacenamiento';
import type * as R from '../../registros';
import { fechaLocal, instanteUtc } from '../../reglas/regionales';
import { ahora, copia, type EstadoDemo } from './estado';

function abierto(e: EstadoDemo, id: string): R.InventarioAbierto {
  if (!e.inventario || e.inventario.id !== id) throw new Error('La toma de inventario no está abierta');
  return e.inventario;
}

export function inventarioDemo(e: EstadoDemo): AlmacenamientoInventario {
  return {
    async iniciarInventario(_terminal: string, alcance: string): Promise<string> {
      if (e.inventario) throw new Error('Ya hay una toma de inventario abierta: termínala primero');
      const creado = new Date();
      e.inventario = { id: `inventario-${creado.getTime()}`, alcance, creadoEn: instanteUtc(creado), conteos: [] };
      return e.inventario.id;
    },

    async inventarioAbierto(): Promise<R.InventarioAbierto | null> {
      return e.inventario ? copia(e.inventario) : null;
    },

    async contarInventario(inventarioId: string, productoId: string, contado: number): Promise<null> {
      const inventario = abierto(e, inventarioId);
      if (contado < 0) throw new Error('La cantidad contada no puede ser negativa');
      const p = e.catalogo.get(productoId);
      if (!p) throw new Error('El producto no existe');
      const conteo: R.ConteoInventario = {
        productoId,
        codigo: p.codigo,
        nombre: p.nombre,
        stockAlContar: p.stock,
        contado,
        unidad: p.unidad === 'kg' ? 'kg' : 'u',
      };
      inventario.conteos = [conteo, ...inventario.conteos.filter((c) => c.productoId !== productoId)];
      return null;
    },

    async cerrarInventario(_terminal: string, inventarioId: string): Promise<R.CierreInventario> {
      const inventario = abierto(e, inventarioId);
      const cierre: R.CierreInventario = {
        contados: inventario.conteos.length,
        conDiferencia: 0,
        unidadesFaltantes: 0,
        unidadesSobrantes: 0,
        valorFaltante: 0,
        valorSobrante: 0,
      };
      const instante = ahora();
      for (const c of inventario.conteos) {
        const d = c.contado - c.stockAlContar;
        if (d === 0) continue;
        const valor = e.costoDe(c.productoId, Math.abs(d)) ?? 0;
        cierre.conDiferencia += 1;
        if (d < 0) {
          cierre.unidadesFaltantes += -d;
          cierre.valorFaltante += valor;
        } else {
          cierre.unidadesSobrantes += d;
          cierre.valorSobrante += valor;
        }
        e.moverStock(c.productoId, d, instante, 'ajuste_inventario', null, d < 0 ? -valor : valor);
      }
      e.faltantes.push({ fecha: fechaLocal(new Date()), valor: cierre.valorFaltante });
      e.inventario = null;
      return cierre;
    },

    async registrarMerma(merma: R.Merma): Promise<number> {
      if (merma.lineas.length === 0 || merma.lineas.some((l) => !(l.cantidad > 0))) {
        throw new Error('La merma necesita productos con cantidad');
      }
      if (merma.lineas.some((l) => e.recetas.has(l.productoId))) {
        throw new Error('Los packs no tienen stock propio: registra la merma de sus componentes');
      }
      let costo = 0;
      for (const l of merma.lineas) {
        const costoLinea = e.costoDe(l.productoId, l.cantidad);
        costo += costoLinea ?? 0;
        e.moverStock(l.productoId, -l.cantidad, merma.creadaEn, 'merma', null, costoLinea);
      }
      e.mermas.unshift({
        id: merma.id,
        motivo: merma.motivo,
        productos: merma.lineas.length,
        unidades: merma.lineas.reduce((s, l) => s + l.cantidad, 0),
        costo,
        creadaEn: merma.creadaEn,
        fecha: fechaLocal(new Date(merma.creadaEn)),
      });
      return costo;
    },

    async mermasRecientes(limite: number): Promise<R.MermaReciente[]> {
      return e.mermas.slice(0, Math.max(0, limite)).map(({ fecha: _, ...m }) => m);
    },

    async kardex(productoId: string, limite: number): Promise<R.Kardex> {
      let saldo = 0;
      const movimientos: R.MovimientoKardex[] = [];
      for (const m of e.libro) {
        if (m.productoId !== productoId) continue;
        saldo += m.cantidad;
        movimientos.push({ fecha: m.fecha, tipo: m.tipo, documento: m.documento, cantidad: m.cantidad, saldo, costo: m.costo });
      }
      const p = e.catalogo.get(productoId);
      return {
        stock: p ? e.comoProducto(p).stock : saldo,
        unidadesValorizadas: 0,
        valorInventario: 0,
        costoUnitarioPromedio: null,
        ultimoCosto: e.ultimoCosto.get(productoId) ?? null,
        movimientos: movimientos.reverse().slice(0, Math.max(0, limite)),
      };
    },
  };
}
