import { brutoLinea } from '../../reglas/calculo';
import { quitaLinea, type DerivadoCaja, type EstadoCaja } from '../../reglas/caja';
import { formatearCantidad } from '../../reglas/regionales';
import type { NucleoCaja } from './nucleo';

export interface PropsCarritoCaja {
  estado: EstadoCaja;
  derivado: DerivadoCaja;
  nucleo: NucleoCaja;
  // A click waits its turn behind the keys typed before it.
  enOrden: (hacer: () => void) => void;
}

// The cart: one row a product, with its price, discount and the buttons that change its
// quantity by one (out of the tab order: the keyboard works from the entry).
export function CarritoCaja({ estado, derivado, nucleo: { actual, despachar, registrar, dinero }, enOrden }: PropsCarritoCaja) {
  const hayCarrito = estado.carrito.length > 0;

  // On the line as it is when the click's turn comes.
  const cambiarLinea = (productoId: string, paso: 1 | -1) =>
    enOrden(() => {
      const linea = actual.current.carrito.find((l) => l.productoId === productoId);
      if (!linea) return;
      const quita = quitaLinea(linea, paso);
      despachar({ tipo: 'cambiarLinea', productoId, paso, instante: new Date() });
      if (quita) registrar('caja.linea_eliminada');
    });

  return (
    <div class="caja__lineas" data-tutorial="caja-lineas">
      {!hayCarrito ? (
        <p class="caja__vacia">Escanea un producto para comenzar.</p>
      ) : (
        <table class="tabla caja__tabla">
          <thead>
            <tr>
              <th>Código</th>
              <th>Descripción</th>
              <th class="caja__col-cantidad">Cantidad</th>
              <th class="numero">Precio</th>
              <th class="numero">Total</th>
            </tr>
          </thead>
          <tbody>
            {derivado.lineas.map((l) => {
              const info = estado.precios[l.productoId];
              const especial = info !== undefined && l.precioUnitario < info.precioLista;
              const nombres = derivado.promociones.porProducto[l.productoId] ?? [];
              const descuento = l.descuento ?? 0;
              return (
                <tr key={l.productoId} class={l.productoId === estado.ultimoTocado ? 'caja__fila--tocada' : undefined}>
                  <td>{l.codigo}</td>
                  <td>
                    {l.nombre}
                    {especial && <span class="caja__nota"> precio especial</span>}
                    {descuento > 0 && (
                      <span class="caja__nota caja__nota--descuento">
                        {' '}
                        −{dinero(descuento)} {nombres.length > 0 ? nombres.join(', ') : 'dcto.'}
                      </span>
                    )}
                  </td>
                  <td class="caja__col-cantidad">
                    <span class="caja__paso">
                      <button
                        type="button"
                        class="caja__boton-paso"
                        tabIndex={-1}
                        aria-label={`Quitar uno de ${l.nombre}`}
                        onClick={() => cambiarLinea(l.productoId, -1)}
                      >
                        −
                      </button>
                      <span class="caja__cantidad-linea">{formatearCantidad(l.cantidad, l.unidad ?? 'u')}</span>
                      <button
                        type="button"
                        class="caja__boton-paso"
                        tabIndex={-1}
                        aria-label={`Agregar uno de ${l.nombre}`}
                        onClick={() => cambiarLinea(l.productoId, 1)}
                      >
                        +
                      </button>
                    </span>
                  </td>
                  <td class="numero">
                    {dinero(l.precioUnitario)}
                    {l.unidad === 'kg' ? '/kg' : ''}
                  </td>
                  <td class="numero">{dinero(brutoLinea(l) - descuento)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}
