import { etiquetaIva } from '../../reglas/calculo';
import { mediosPago, type DerivadoCaja, type EstadoCaja } from '../../reglas/caja';
import { Tecla } from '../comun/Tecla';
import type { Cobro } from './cobro';
import type { NucleoCaja } from './nucleo';
import { SelectorClienteFiado } from './SelectorClienteFiado';
import './pago.css';

export interface PropsPanelPago {
  estado: EstadoCaja;
  derivado: DerivadoCaja;
  nucleo: NucleoCaja;
  refs: Pick<Cobro, 'campoPagaCon' | 'campoCliente' | 'botonVender'>;
  // Both wait their turn behind the keys typed before the click; the sell button opens the
  // payment or confirms it as the screen is when its turn comes.
  cobrar: (medio?: string) => void;
  vender: () => void;
  enOrden: (hacer: () => void | Promise<unknown>) => void;
}

// A button that does nothing now still takes a click: the keys before the click may not have
// been taken yet, and the click acts in its turn as the button is then. It reads as disabled
// and keeps the focus where it was.
function pulsableEnSuTurno(inactivo: boolean) {
  return inactivo
    ? { 'aria-disabled': 'true' as const, onMouseDown: (ev: MouseEvent) => ev.preventDefault() }
    : { 'aria-disabled': undefined, onMouseDown: undefined };
}

// The right-hand panel: the total with its VAT and promotions, the payment being taken, the
// ways of paying and the button that sells.
export function PanelPago({ estado, derivado, nucleo: { almacenamiento, despachar, dinero }, refs, cobrar, vender, enOrden }: PropsPanelPago) {
  const { totales, pago } = derivado;
  const hayCarrito = estado.carrito.length > 0;
  // A chosen product goes in as the payment opens.
  const puedeCobrar = hayCarrito || estado.seleccionado !== null;
  const aplicadas = derivado.promociones.aplicadas;
  const { campoPagaCon, campoCliente, botonVender } = refs;
  return (
    <section class="caja__derecha">
      <div class="caja__resumen" data-tutorial="caja-total">
        <p class="caja__total-titulo">Total a pagar</p>
        <p class="caja__total" aria-label="Total a pagar">
          {dinero(pago.totalCobrado)}
        </p>
        <p class="caja__detalle">
          Neto {dinero(totales.neto)} · IVA {etiquetaIva(totales.tasaIvaPb)} {dinero(totales.iva)}
        </p>
        {/* Its line is kept when there is nothing to round: cash rounds, a card does not, and the
            payment below must not move with the way of paying. */}
        <p class="caja__detalle">
          {pago.ajusteRedondeo !== 0 ? `Total boleta ${dinero(totales.total)} · Redondeo ${dinero(pago.ajusteRedondeo)}` : '\u00a0'}
        </p>
        {aplicadas.length > 0 && (
          <p class="caja__promociones">
            {aplicadas
              .map((a) => `${a.nombre}${a.veces > 1 ? ` ×${a.veces}` : ''} (ahorro ${dinero(a.ahorro)})`)
              .join(' · ')}
          </p>
        )}
      </div>

      {/* The payment's room is there whether payment is open or not, and its size is the
          column's, not its content's: opening payment, a way of paying or the customers
          arriving never move the ways of paying or the sell button. */}
      <div class="caja__cobro">
        {!estado.enPago && (
          <p class="caja__cobro-pista">
            <Tecla>*</Tecla>
            <Tecla>F12</Tecla> Cobrar
          </p>
        )}
        {estado.enPago && (
          <div class="caja__pago">
            {estado.medio === 'fiado' ? (
              <SelectorClienteFiado
                almacenamiento={almacenamiento}
                monto={pago.totalCobrado}
                cliente={estado.cliente}
                texto={estado.buscaCliente}
                onTexto={(texto) => despachar({ tipo: 'buscaCliente', texto })}
                onElegir={(cliente) => despachar({ tipo: 'cliente', cliente })}
                enOrden={enOrden}
                refCampo={campoCliente}
              />
            ) : (
              <>
                {estado.medio === 'efectivo' ? (
                  <label class="campo">
                    <span class="campo__etiqueta">Paga con</span>
                    <input
                      ref={campoPagaCon}
                      inputMode="numeric"
                      autoComplete="off"
                      placeholder={dinero(pago.totalCobrado)}
                      value={estado.pagaCon}
                      onInput={(ev) => {
                        const nuevo = despachar({ tipo: 'pagaCon', texto: ev.currentTarget.value });
                        ev.currentTarget.value = nuevo.pagaCon;
                      }}
                    />
                  </label>
                ) : (
                  <p class="caja__tarjeta">Cobra {dinero(pago.totalCobrado)} con la tarjeta</p>
                )}
                <p class={`caja__vuelto${derivado.vuelto === null ? ' caja__vuelto--falta' : ''}`}>
                  {derivado.vuelto !== null ? (
                    <>
                      Vuelto <strong>{dinero(derivado.vuelto)}</strong>
                    </>
                  ) : (
                    'No alcanza'
                  )}
                </p>
              </>
            )}
          </div>
        )}
      </div>

      <div class="caja__medios" data-tutorial="caja-pago" role="group" aria-labelledby="caja-medios-titulo">
        <p class="campo__etiqueta" id="caja-medios-titulo">
          Forma de pago
        </p>
        <div class="caja__medios-botones">
          {mediosPago.map((m) => (
            <button
              key={m.medio}
              type="button"
              class={`caja__medio${estado.medio === m.medio ? ' caja__medio--elegido' : ''}`}
              aria-pressed={estado.medio === m.medio}
              {...pulsableEnSuTurno(!puedeCobrar)}
              onClick={() => cobrar(m.medio)}
            >
              {m.etiqueta}
            </button>
          ))}
        </div>
      </div>

      <div class="caja__vender">
        <button
          ref={botonVender}
          type="button"
          class="boton caja__boton-vender"
          data-tutorial="caja-vender"
          {...pulsableEnSuTurno(!puedeCobrar || (estado.enPago && !derivado.puedeConfirmar))}
          onClick={() => vender()}
        >
          {estado.enPago ? (
            'Confirmar venta'
          ) : (
            <>
              <Tecla>*</Tecla> Vender
            </>
          )}
        </button>
        {/* Its room is kept while the sale goes on, so that nothing moves when payment opens. */}
        <button
          type="button"
          class={`boton--contorno caja__volver${estado.enPago ? '' : ' caja__volver--fuera'}`}
          disabled={!estado.enPago}
          onClick={() => enOrden(() => void despachar({ tipo: 'salirPago' }))}
        >
          <Tecla>Esc</Tecla> Volver a la venta
        </button>
      </div>
    </section>
  );
}
