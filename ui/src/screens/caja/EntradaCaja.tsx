import type { RefObject } from 'preact';

import { esPorPeso, type EstadoCaja, type OrigenSeleccion } from '../../reglas/caja';
import { formatearCantidad } from '../../reglas/regionales';
import type { Producto } from '../../registros';
import { Tecla } from '../comun/Tecla';
import type { NucleoCaja } from './nucleo';

export function EtiquetaStock({ producto }: { producto: Pick<Producto, 'stock' | 'unidad'> }) {
  const texto = formatearCantidad(producto.stock, producto.unidad);
  return producto.stock > 0 ? (
    <span class="stock">Stock {texto}</span>
  ) : (
    <span class="stock stock--sin">Sin stock ({texto})</span>
  );
}

export interface PropsEntradaCaja {
  estado: EstadoCaja;
  nucleo: NucleoCaja;
  campoCodigo: RefObject<HTMLInputElement | null>;
  campoCantidad: RefObject<HTMLInputElement | null>;
  onEntrada: (texto: string) => void;
  // The cashier put the focus in a field (a click): the keys go there from now on.
  enfocarCampo: (campo: 'codigo' | 'cantidad') => void;
  elegir: (producto: Producto, origen: OrigenSeleccion) => void;
  agregar: () => void;
  // A serial scale is set up: the scale's button has its room.
  conBalanza: boolean;
  // The scale's button acts: the chosen product is weighed.
  pesar?: () => void;
  // A click waits its turn behind the keys typed before it.
  enOrden: (hacer: () => void) => void;
}

// The code field with the quantity beside it, the products found and the one chosen.
export function EntradaCaja({
  estado,
  nucleo: { despachar, dinero },
  campoCodigo,
  campoCantidad,
  onEntrada,
  enfocarCampo,
  elegir,
  agregar,
  conBalanza,
  pesar,
  enOrden,
}: PropsEntradaCaja) {
  const { seleccionado, resultados } = estado;
  const porPesoSeleccionado = seleccionado !== null && esPorPeso(seleccionado);
  return (
    <>
      <div class="caja__entrada">
        <label class="caja__codigo campo" data-tutorial="caja-codigo">
          <span class="campo__etiqueta">Código (SKU), descripción o lector</span>
          <input
            ref={campoCodigo}
            role="combobox"
            aria-expanded={resultados.length > 0}
            aria-controls="caja-resultados"
            aria-autocomplete="list"
            aria-activedescendant={resultados.length > 0 ? `caja-resultado-${estado.activo}` : undefined}
            autoComplete="off"
            spellcheck={false}
            value={estado.entrada}
            onInput={(ev) => onEntrada(ev.currentTarget.value)}
            onFocus={() => enfocarCampo('codigo')}
          />
        </label>
        <div class="caja__cantidad" data-tutorial="caja-cantidad">
          <span class="campo__etiqueta" id="caja-cantidad-etiqueta">
            Cantidad
          </span>
          <div class="caja__cantidad-fila">
            <button
              type="button"
              class="boton--contorno boton--chico"
              aria-label="Restar uno a la cantidad"
              onClick={() => enOrden(() => void despachar({ tipo: 'pasoCantidad', paso: -1 }))}
            >
              −
            </button>
            <input
              ref={campoCantidad}
              class="caja__cantidad-campo"
              aria-label={porPesoSeleccionado ? 'Peso en kilos' : 'Cantidad'}
              inputMode={porPesoSeleccionado ? 'decimal' : 'numeric'}
              placeholder={porPesoSeleccionado ? 'kg' : '1'}
              autoComplete="off"
              value={estado.cantidad}
              onInput={(ev) => {
                const nuevo = despachar({ tipo: 'cantidad', texto: ev.currentTarget.value });
                ev.currentTarget.value = nuevo.cantidad;
              }}
              onFocus={() => enfocarCampo('cantidad')}
            />
            <button
              type="button"
              class="boton--contorno boton--chico"
              aria-label="Sumar uno a la cantidad"
              onClick={() => enOrden(() => void despachar({ tipo: 'pasoCantidad', paso: 1 }))}
            >
              +
            </button>
          </div>
        </div>
        {/* With a scale, "Pesar" sits over "Agregar", hidden while there is nothing to weigh:
            it takes no width from the fields, and the card is as high with it as without. */}
        <div class="caja__botones-entrada">
          {conBalanza && (
            <button type="button" class={`boton--secundario caja__pesar${pesar ? '' : ' caja__pesar--oculto'}`} inert={!pesar} onClick={pesar}>
              <Tecla>F2</Tecla> Pesar
            </button>
          )}
          <button type="button" class="boton" onClick={agregar}>
            <Tecla>+</Tecla> Agregar
          </button>
        </div>
      </div>

      {resultados.length > 0 && (
        <ul class="caja__resultados" id="caja-resultados" role="listbox" aria-label="Resultados de búsqueda">
          {resultados.map((p, i) => (
            <li
              key={p.id}
              id={`caja-resultado-${i}`}
              role="option"
              aria-selected={i === estado.activo}
              class={`caja__resultado${i === estado.activo ? ' caja__resultado--activo' : ''}`}
              onMouseDown={(ev) => {
                ev.preventDefault(); // the code field keeps the focus
                elegir(p, 'busqueda');
              }}
            >
              <span class="caja__resultado-nombre">{p.nombre}</span>
              <span class="pista">SKU {p.codigo}</span>
              <EtiquetaStock producto={p} />
              <span class="caja__resultado-precio">{dinero(p.precioUnitario)}</span>
            </li>
          ))}
        </ul>
      )}

      {/* Its room is kept while none is chosen: what is below never moves. */}
      <div class="caja__sitio-elegido" aria-live="polite">
        {seleccionado && (
          <div class="caja__elegido">
            <strong title={seleccionado.nombre}>{seleccionado.nombre}</strong>
            <div class="caja__elegido-datos">
              <span class="caja__elegido-codigo" title={`SKU ${seleccionado.codigo}`}>
                SKU {seleccionado.codigo}
              </span>
              {seleccionado.codigoBarras && (
                <span class="caja__elegido-codigo" title={`Barras ${seleccionado.codigoBarras}`}>
                  Barras {seleccionado.codigoBarras}
                </span>
              )}
              <span>
                Precio {dinero(seleccionado.precioUnitario)}
                {esPorPeso(seleccionado) ? '/kg' : ''}
              </span>
              <EtiquetaStock producto={seleccionado} />
            </div>
          </div>
        )}
      </div>
    </>
  );
}
