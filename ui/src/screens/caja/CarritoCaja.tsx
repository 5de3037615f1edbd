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
// quantity by one (out of the tab order: the keyboard works from the entry). Every row is as
// high as the others and every column as wide as it was: what a line holds is cut to its
// cell (whole in its title), never pushing another line's buttons away.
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
          {/* Set widths: a line's buttons stay where they are whatever the other lines hold. */}
          <colgroup>
            <col class="caja__col-codigo" />
            <col />
            <col class="caja__col-cantidad" />
            <col class="caja__col-precio" />
            <col class="caja__col-total" />
          </colgroup>
          <thead>
            <tr>
              <th>Código</th>
              <th>Descripción</th>
              <th class="caja__celda-cantidad">Cantidad</th>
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
              const nota = `−${dinero(descuento)} ${nombres.length > 0 ? nombres.join(', ') : 'dcto.'}`;
              const descripcion = `${l.nombre}${especial ? ' precio especial' : ''}${descuento > 0 ? ` ${nota}` : ''}`;
              const cantidad = formatearCantidad(l.cantidad, l.unidad ?? 'u');
              const precio = `${dinero(l.precioUnitario)}${l.unidad === 'kg' ? '/kg' : ''}`;
              const total = dinero(brutoLinea(l) - descuento);
              return (
                <tr key={l.productoId} class={l.productoId === estado.ultimoTocado ? 'caja__fila--tocada' : undefined}>
                  <td class="caja__recorte" title={l.codigo}>
                    {l.codigo}
                  </td>
                  <td>
                    <div class="caja__descripcion" title={descripcion}>
                      {l.nombre}
                      {especial && <span class="caja__nota"> precio especial</span>}
                      {descuento > 0 && <span class="caja__nota caja__nota--descuento"> {nota}</span>}
                    </div>
                  </td>
                  <td class="caja__celda-cantidad">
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
                      <span class="caja__cantidad-linea" title={cantidad}>
                        {cantidad}
                      </span>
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
                  <td class="numero caja__recorte" title={precio}>
                    {precio}
                  </td>
                  <td class="numero caja__recorte" title={total}>
                    {total}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}
