import { textoDeFallo } from '../comun/avisos';
import type { NucleoCaja } from './nucleo';

// The receipt printer of the sale screen: a failed print never undoes what was recorded, it
// only says so.
export function useImpresion({ almacenamiento, actual, vivo, avisar, registrar }: NucleoCaja) {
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

  return { imprimir, reimprimir };
}
