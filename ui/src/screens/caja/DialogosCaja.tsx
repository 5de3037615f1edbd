import { datosLocal, terminalCaja } from '../../instalacion';
import type { Accion } from '../../navegacion/permisos';
import { ticketDevolucion, ticketMovimiento } from '../../reglas/boleta';
import { brutoLinea, type TipoDescuento } from '../../reglas/calculo';
import { lineaObjetivo, type EstadoCaja } from '../../reglas/caja';
import type { Devolucion, MovimientoCaja, VentaDevolvible } from '../../registros';
import { tutoriales } from '../../uso/tutoriales';
import { textoDeFallo } from '../comun/avisos';
import { GuiaTutorial } from '../comun/GuiaTutorial';
import { DialogoDescuento, type AlcanceDescuento } from './DialogoDescuento';
import { DialogoMovimientoCaja } from './DialogoMovimientoCaja';
import { DialogoUltimasVentas } from './DialogoUltimasVentas';
import type { NucleoCaja } from './nucleo';
import './dialogos.css';

export const tutorialCaja = tutoriales.caja;

export interface PropsDialogosCaja {
  estado: EstadoCaja;
  nucleo: NucleoCaja;
  autorizar: (accion: Accion) => Promise<boolean>;
  imprimir: (lineas: string[], cajon: boolean) => void;
  pedirEstado: () => void;
}

// The dialog open over the sale screen (the guide, a discount, a cash movement, the last
// sales with their returns), and what each does when it is confirmed.
export function DialogosCaja({ estado, nucleo, autorizar, imprimir, pedirEstado }: PropsDialogosCaja) {
  const { almacenamiento, reglas, actual, vivo, despachar, avisar, registrar, dinero } = nucleo;
  const cerrar = () => despachar({ tipo: 'dialogo', dialogo: null, foco: 'codigo' });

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

  const objetivo = lineaObjetivo(estado);
  const brutoTotal = estado.carrito.reduce((s, l) => s + brutoLinea(l), 0);

  return (
    <>
      {estado.dialogo === 'guia' && (
        <GuiaTutorial tutorial={tutorialCaja} onEvento={registrar} onCerrar={cerrar} />
      )}
      {estado.dialogo === 'descuento' && (
        <DialogoDescuento
          linea={objetivo ? { nombre: objetivo.nombre, bruto: brutoLinea(objetivo) } : null}
          brutoTotal={brutoTotal}
          onAplicar={(alcance, tipo, valor) => void aplicarDescuento(alcance, tipo, valor)}
          onCancelar={cerrar}
        />
      )}
      {estado.dialogo === 'movimiento' && (
        <DialogoMovimientoCaja
          registrar={registrar}
          onConfirmar={confirmarMovimiento}
          onCancelar={cerrar}
        />
      )}
      {estado.dialogo === 'ventas' && (
        <DialogoUltimasVentas
          almacenamiento={almacenamiento}
          autorizar={autorizar}
          onEvento={registrar}
          onDevuelto={devuelto}
          onCerrar={cerrar}
          reglas={reglas}
        />
      )}
    </>
  );
}
