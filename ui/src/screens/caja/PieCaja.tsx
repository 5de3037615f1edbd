import type { EstadoCaja } from '../../reglas/caja';
import { Tecla } from '../comun/Tecla';

// The buttons of the footer, each with its key; a button that is left out is not shown.
export interface AccionesPie {
  onUltimasVentas: () => void;
  onNuevoProducto?: () => void;
  onDescuento: () => void;
  onPagos: () => void;
  onVentasDelDia?: () => void;
  onArqueo?: () => void;
  onReimprimir: () => void;
}

export interface PropsPieCaja extends AccionesPie {
  ultima: EstadoCaja['ultimaVenta'];
  hayTicket: boolean;
  dinero: (monto: number) => string;
}

// The footer of the sale screen: the main keys, the shortcut buttons and the last sale.
export function PieCaja({
  ultima,
  hayTicket,
  dinero,
  onUltimasVentas,
  onNuevoProducto,
  onDescuento,
  onPagos,
  onVentasDelDia,
  onArqueo,
  onReimprimir,
}: PropsPieCaja) {
  return (
    <footer class="caja__pie">
      <span class="caja__pistas">
        <span>
          <Tecla>F1</Tecla> Ayuda
        </span>
        <span>
          <Tecla>*</Tecla>
          <Tecla>F12</Tecla> Cobrar
        </span>
        <span>
          <Tecla>Supr</Tecla> Quitar último
        </span>
        <span>
          <Tecla>Esc</Tecla> Cancelar
        </span>
      </span>
      <span class="caja__botones-pie">
        <button type="button" class="boton--contorno boton--chico" onClick={onUltimasVentas}>
          <Tecla>Alt+U</Tecla> Últimas ventas
        </button>
        {onNuevoProducto && (
          <button type="button" class="boton--contorno boton--chico" onClick={onNuevoProducto}>
            <Tecla>F7</Tecla> Nuevo producto
          </button>
        )}
        <button type="button" class="boton--contorno boton--chico" onClick={onDescuento}>
          <Tecla>Alt+D</Tecla> Descuento
        </button>
        <button type="button" class="boton--contorno boton--chico" onClick={onPagos}>
          <Tecla>F5</Tecla> Pagos
        </button>
        {onVentasDelDia && (
          <button type="button" class="boton--contorno boton--chico" onClick={onVentasDelDia}>
            <Tecla>F11</Tecla> Ventas del día
          </button>
        )}
        {onArqueo && (
          <button type="button" class="boton--contorno boton--chico" onClick={onArqueo}>
            <Tecla>Alt+Z</Tecla> Arqueo de caja
          </button>
        )}
        {hayTicket && (
          <button type="button" class="boton--contorno boton--chico" onClick={onReimprimir}>
            Reimprimir
          </button>
        )}
      </span>
      <span class="caja__ultima" data-tutorial="caja-ultima">
        {ultima
          ? `Última venta ${ultima.folio}: ${dinero(ultima.cobrado)}${ultima.vuelto !== undefined ? ` · vuelto ${dinero(ultima.vuelto)}` : ''}`
          : 'Aún no hay ventas'}
      </span>
    </footer>
  );
}
