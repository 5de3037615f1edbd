// Purchasing in the demonstration: suppliers and their order settings, purchases that move
// stock and set the last cost, payables, and petty cash. Money paid from the till is a cash
// movement on its shift.

import type { AlmacenamientoCompras } from '../almacenamiento';
import type * as R from '../../registros';
import { categoriasGasto, origenesPago } from '../../reglas/compras';
import { coberturaPorDefecto, plazoPorDefecto } from '../../reglas/pedidos';
import { montoLinea } from '../../reglas/regionales';
import { ahora, copia, espanol, textoAntes, type EstadoDemo, type ProveedorDemo } from './estado';
import { registrarMovimientoCaja } from './ventas';

function saldoCajaChica(e: EstadoDemo): number {
  return e.cajaChica.reduce((s, m) => s + (m.tipo === 'ingreso' ? m.monto : -m.monto), 0);
}

function moverCajaChica(e: EstadoDemo, tipo: 'ingreso' | 'egreso', monto: number, categoria: string, motivo: string): void {
  e.cajaChica.unshift({ id: `cc-${e.cajaChica.length + 1}`, tipo, monto, categoria, motivo, ocurridoEn: ahora() });
}

export function comprasDemo(e: EstadoDemo): AlmacenamientoCompras {
  return {
    async listarProveedores(): Promise<R.Proveedor[]> {
      return [...e.proveedores]
        .sort((a, b) => espanol.compare(a.nombre, b.nombre))
        .map(({ id, nombre, rut }) => ({ id, nombre, rut }));
    },

    async crearProveedor(nombre: string, rut: string | null): Promise<R.Proveedor> {
      const limpio = nombre.trim();
      if ([...limpio].length < 2) throw new Error('Escribe el nombre del proveedor');
      const nuevo: ProveedorDemo = {
        id: `proveedor-${e.proveedores.length + 1}`,
        nombre: limpio,
        rut,
        plazoEntrega: plazoPorDefecto,
        diasCobertura: coberturaPorDefecto,
      };
      e.proveedores.push(nuevo);
      return { id: nuevo.id, nombre: nuevo.nombre, rut: nuevo.rut };
    },

    async ajustarProveedor(proveedorId: string, plazoEntrega: number, diasCobertura: number): Promise<null> {
      // A day field that is not a number reaches here as NaN: refused like a day out of range.
      if (!Number.isInteger(plazoEntrega) || !Number.isInteger(diasCobertura) || plazoEntrega < 0 || diasCobertura < 1) {
        throw new Error('Plazo de 0 o más días y cobertura de al menos 1 día');
      }
      const proveedor = e.proveedores.find((p) => p.id === proveedorId);
      if (!proveedor) throw new Error('El proveedor no existe');
      proveedor.plazoEntrega = plazoEntrega;
      proveedor.diasCobertura = diasCobertura;
      return null;
    },

    async registrarCompra(compra: R.Compra): Promise<null> {
      const proveedor = e.proveedores.find((p) => p.id === compra.proveedorId);
      if (!proveedor) throw new Error('El proveedor no existe');
      if (compra.lineas.length === 0) throw new Error('La compra no tiene productos');
      // A pack's stock is its components': buying one would move nothing that counts.
      if (compra.lineas.some((l) => e.recetas.has(l.productoId))) {
        throw new Error('Los packs no se compran: registra la compra de sus componentes');
      }
      for (const l of compra.lineas) {
        const p = e.catalogo.get(l.productoId);
        if (!p) continue;
        const costo = montoLinea(l.costoUnitario, l.cantidad, p.unidad ?? 'u');
        e.moverStock(p.id, l.cantidad, compra.creadaEn, 'compra', proveedor.nombre, costo);
        e.ultimoCosto.set(p.id, l.costoUnitario);
        e.ultimoProveedor.set(p.id, proveedor.id);
      }
      const total = compra.totales.total;
      if (compra.pago === 'caja') {
        await registrarMovimientoCaja(e, compra.terminal, { tipo: 'salida', monto: total, motivo: `Compra a ${proveedor.nombre}` });
      } else {
        e.cuentas.set(compra.id, {
          compraId: compra.id,
          proveedor: proveedor.nombre,
          tipoDocumento: compra.tipoDocumento,
          folioDocumento: compra.folioDocumento ?? null,
          total,
          pagado: 0,
          saldo: total,
          venceEn: compra.venceEn ?? null,
          creadaEn: compra.creadaEn,
        });
      }
      e.compras.unshift({
        id: compra.id,
        proveedor: proveedor.nombre,
        tipoDocumento: compra.tipoDocumento,
        folioDocumento: compra.folioDocumento ?? null,
        total,
        pago: compra.pago,
        creadaEn: compra.creadaEn,
      });
      return null;
    },

    async comprasRecientes(limite: number): Promise<R.CompraReciente[]> {
      return copia(e.compras.slice(0, Math.max(0, limite)));
    },

    async cuentasPorPagar(): Promise<R.CuentaPorPagar[]> {
      // By due date, those without one last; the sort is stable, so then by purchase.
      return copia(
        [...e.cuentas.values()]
          .filter((c) => c.saldo > 0)
          .sort((a, b) => Number(a.venceEn === null) - Number(b.venceEn === null) || textoAntes(a.venceEn ?? '', b.venceEn ?? '')),
      );
    },

    async pagarProveedor(terminal: string, pago: R.PagoProveedor): Promise<null> {
      if (!origenesPago.some((o) => o.clave === pago.origen)) throw new Error('Origen del pago desconocido');
      const cuenta = e.cuentas.get(pago.compraId);
      if (!cuenta || cuenta.saldo <= 0) throw new Error('Esa compra no tiene saldo por pagar');
      if (!(pago.monto > 0)) throw new Error('El monto debe ser mayor que cero');
      if (pago.monto > cuenta.saldo) throw new Error(`El pago supera el saldo (${cuenta.saldo})`);
      const motivo = `Pago a ${cuenta.proveedor}`;
      if (pago.origen === 'caja_chica') {
        if (saldoCajaChica(e) < pago.monto) throw new Error('La caja chica no tiene saldo suficiente');
        moverCajaChica(e, 'egreso', pago.monto, 'proveedor', motivo);
      } else if (pago.origen === 'caja') {
        await registrarMovimientoCaja(e, terminal, { tipo: 'salida', monto: pago.monto, motivo });
      }
      cuenta.pagado += pago.monto;
      cuenta.saldo -= pago.monto;
      return null;
    },

    async estadoCajaChica(limite: number): Promise<R.EstadoCajaChica> {
      return { saldo: saldoCajaChica(e), movimientos: copia(e.cajaChica.slice(0, Math.max(0, limite))) };
    },

    async operarCajaChica(terminal: string, operacion: R.OperacionCajaChica): Promise<null> {
      const { accion, monto } = operacion;
      const motivo = operacion.motivo.trim();
      if (!(monto > 0)) throw new Error('El monto debe ser mayor que cero');
      if ([...motivo].length < 3) throw new Error('Falta el motivo');
      if (accion === 'gasto') {
        const categoria = operacion.categoria ?? '';
        if (!categoriasGasto.some((c) => c.clave === categoria)) throw new Error('Elige la categoría del gasto');
        if (saldoCajaChica(e) < monto) throw new Error('La caja chica no tiene saldo suficiente');
        moverCajaChica(e, 'egreso', monto, categoria, motivo);
        return null;
      }
      if (accion === 'reponer_desde_caja') {
        await registrarMovimientoCaja(e, terminal, { tipo: 'salida', monto, motivo: `Reposición de caja chica: ${motivo}` });
      }
      moverCajaChica(e, 'ingreso', monto, 'reposicion', motivo);
      return null;
    },
  };
}
