import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, CuentaPorPagar, EstadoCajaChica } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import {
  accionesCajaChica,
  categoriasGasto,
  diasHasta,
  etiquetaCategoriaCajaChica,
  etiquetaDe,
  origenesPago,
  vencimiento,
} from '../../reglas/compras';
import { fechaLocal, formatearMonto, nuevoId, reglasRegionales } from '../../reglas/regionales';
import { leerMonto, limpiarMonto } from '../../reglas/tecleo';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito } from '../comun/avisos';
import { useGuardarConAviso } from '../comun/guardar';
import { useGuardadoFirme, type Pulsacion } from '../comun/pulsacion';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { alTeclear } from '../comun/tecleo';
import { useVigente } from '../comun/vigente';
import './compras.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
  hoy?: string; // YYYY-MM-DD; the page's clock by default
}

interface PagoEnCurso {
  compraId: string;
  monto: string;
  origen: string;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);

export function InsigniaVencimiento({ venceEn, hoy }: { venceEn: string | null; hoy: string }) {
  const v = vencimiento(venceEn, hoy);
  if (v.tipo === 'texto') return <small class="pequeno">{v.texto}</small>;
  return <span class={`insignia insignia--${v.tipo}`}>{v.texto}</span>;
}

// What is owed to suppliers, paid from the till, petty cash or by transfer; and petty cash
// itself: its balance, its latest movements, top-ups, money brought in and expenses.
export function PantallaPagos({ almacenamiento, onVolver, hoy: hoyDado }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const hoy = useMemo(() => hoyDado ?? fechaLocal(new Date()), [hoyDado]);
  const [cuentas, setCuentas] = useState<CuentaPorPagar[]>([]);
  const [caja, setCaja] = useState<EstadoCajaChica>({ saldo: 0, movimientos: [] });
  const [pagando, setPagando] = useState<PagoEnCurso | null>(null);
  const [accion, setAccion] = useState('gasto');
  const [categoria, setCategoria] = useState('servicios');
  const [montoCaja, setMontoCaja] = useState('');
  const [motivo, setMotivo] = useState('');
  const [error, setErrorTexto] = useState<string | null>(null);
  const [exito, setExitoTexto] = useState<string | null>(null);
  // Which panel's button the notice answers: it shows there, under it, where it moves no button.
  const [donde, setDonde] = useState<'deudas' | 'caja'>('caja');
  const [ocupado, setOcupado] = useState(false);
  const vigente = useVigente();
  const campoMonto = useRef<HTMLInputElement>(null);

  // One error line and one success line for both cards: each clears the other.
  const setError = (t: string) => {
    setErrorTexto(t);
    setExitoTexto(null);
  };
  const setExito = (t: string) => {
    setExitoTexto(t);
    setErrorTexto(null);
  };
  const guardar = useGuardarConAviso(setOcupado, setError);
  const firmePago = useGuardadoFirme();
  const firmeCaja = useGuardadoFirme();

  const cargar = () => {
    almacenamiento.cuentasPorPagar().then(
      (l) => vigente.current && setCuentas(l),
      () => {},
    );
    almacenamiento.estadoCajaChica(15).then(
      (e) => vigente.current && setCaja(e),
      () => {},
    );
  };

  useEffect(() => {
    registrar('pagos.abierta');
    cargar();
  }, []);

  useEffect(() => campoMonto.current?.focus(), [pagando?.compraId]);

  const confirmarPago = async (cuenta: CuentaPorPagar, pulsacion: Pulsacion) => {
    if (!pagando || ocupado || firmePago.esEco(pulsacion)) return;
    setDonde('deudas');
    const pago = { id: nuevoId(), compraId: cuenta.compraId, monto: leerMonto(pagando.monto), origen: pagando.origen, nota: null };
    await guardar(
      async () => {
        await almacenamiento.pagarProveedor(terminalCaja, pago);
        registrar('pagos.proveedor_pagado', { origen: pago.origen });
      },
      () => {
        firmePago.logrado();
        setPagando(null);
        setExito(`Pago a ${cuenta.proveedor} por ${monto(pago.monto)} registrado.`);
        cargar();
      },
    );
  };

  const operar = async (pulsacion: Pulsacion) => {
    if (ocupado || firmeCaja.esEco(pulsacion)) return;
    setDonde('caja');
    const operacion = {
      id: nuevoId(),
      accion,
      monto: leerMonto(montoCaja),
      motivo,
      categoria: accion === 'gasto' ? categoria : null,
    };
    await guardar(
      async () => {
        await almacenamiento.operarCajaChica(terminalCaja, operacion);
        registrar('pagos.caja_chica', { accion });
      },
      () => {
        firmeCaja.logrado();
        setMontoCaja('');
        setMotivo('');
        setExito(`${etiquetaDe(accionesCajaChica, accion)}: ${monto(operacion.monto)} registrado.`);
        cargar();
      },
    );
  };

  const onTecla = (t: TeclaPulsada) => {
    if (t.tecla !== 'Escape' || !pagando) return false;
    setPagando(null);
    return true;
  };

  const deuda = cuentas.reduce((s, c) => s + c.saldo, 0);
  const vencidas = cuentas.filter((c) => (diasHasta(c.venceEn, hoy) ?? 0) < 0).length;

  const avisos = (
    <div class="pagos__avisos">
      <AvisoError texto={error} />
      <AvisoExito texto={exito} />
    </div>
  );
  return (
    <MarcoPantalla
      titulo="Pagos y caja chica"
      descripcion="Lo que debes a proveedores y los gastos del local"
      guia="pagos"
      registrar={registrar}
      onVolver={onVolver}
      onTecla={onTecla}
    >
      <div class="pagos">
        <section class="tarjeta-panel" data-tutorial="pagos-por-pagar" aria-labelledby="pagos-por-pagar">
          <h2 id="pagos-por-pagar">Por pagar a proveedores</h2>
          {cuentas.length === 0 ? (
            <p class="pista">No debes nada a tus proveedores.</p>
          ) : (
            <>
              <p class="pagos__resumen">
                {monto(deuda)} en {cuentas.length} compras
                {vencidas > 0 && (
                  <>
                    {' '}
                    <span class="insignia insignia--error">{vencidas} vencidas</span>
                  </>
                )}
              </p>
              <ul class="lista-simple">
                {cuentas.map((c) => (
                  <li key={c.compraId} class="deuda">
                    <div class="deuda__datos">
                      <div>{c.proveedor}</div>
                      <small class="pequeno">
                        {c.tipoDocumento}
                        {c.folioDocumento ? ` ${c.folioDocumento}` : ''} · saldo {monto(c.saldo)} de {monto(c.total)}
                      </small>
                      <InsigniaVencimiento venceEn={c.venceEn} hoy={hoy} />
                    </div>
                    {pagando?.compraId === c.compraId ? (
                      <form
                        class="deuda__pago"
                        aria-label={`Pago a ${c.proveedor}`}
                        onSubmit={(e) => {
                          e.preventDefault();
                          confirmarPago(c, e);
                        }}
                      >
                        <label class="campo">
                          <span class="campo__etiqueta">Monto a pagar</span>
                          <input
                            ref={campoMonto}
                            inputMode="numeric"
                            value={pagando.monto}
                            onInput={alTeclear(limpiarMonto, (m) => setPagando({ ...pagando, monto: m }))}
                          />
                        </label>
                        <div class="campo">
                          <label class="campo__etiqueta" for="pagos-origen">Pagar con</label>
                          <select id="pagos-origen" value={pagando.origen} onChange={(e) => setPagando({ ...pagando, origen: e.currentTarget.value })}>
                            {origenesPago.map((o) => (
                              <option key={o.clave} value={o.clave}>
                                {o.etiqueta}
                              </option>
                            ))}
                          </select>
                        </div>
                        <button type="submit" class="boton" disabled={ocupado}>
                          Confirmar pago
                        </button>
                      </form>
                    ) : (
                      <button
                        type="button"
                        class="boton--secundario"
                        onClick={() => setPagando({ compraId: c.compraId, monto: String(c.saldo), origen: 'transferencia' })}
                      >
                        Pagar
                      </button>
                    )}
                  </li>
                ))}
              </ul>
            </>
          )}
          {donde === 'deudas' && avisos}
        </section>

        <section class="tarjeta-panel" data-tutorial="pagos-caja-chica" aria-labelledby="pagos-caja-chica">
          <h2 id="pagos-caja-chica">Caja chica</h2>
          <p class="caja-chica__saldo">Saldo {monto(caja.saldo)}</p>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              operar(e);
            }}
          >
            <fieldset class="opciones opciones--columna">
              <legend class="solo-lector">Operación</legend>
              {accionesCajaChica.map((a) => (
                <label key={a.clave} class="opcion">
                  <input type="radio" name="operacion" checked={accion === a.clave} onChange={() => setAccion(a.clave)} />
                  {a.etiqueta}
                </label>
              ))}
            </fieldset>
            <div class="caja-chica__campos">
              {accion === 'gasto' && (
                <div class="campo caja-chica__categoria">
                  <label class="campo__etiqueta" for="pagos-categoria">Categoría</label>
                  <select id="pagos-categoria" value={categoria} onChange={(e) => setCategoria(e.currentTarget.value)}>
                    {categoriasGasto.map((c) => (
                      <option key={c.clave} value={c.clave}>
                        {c.etiqueta}
                      </option>
                    ))}
                  </select>
                </div>
              )}
              <label class="campo">
                <span class="campo__etiqueta">Monto</span>
                <input inputMode="numeric" value={montoCaja} onInput={alTeclear(limpiarMonto, setMontoCaja)} />
              </label>
              <label class="campo">
                <span class="campo__etiqueta">Motivo</span>
                <input value={motivo} autoComplete="off" onInput={(e) => setMotivo(e.currentTarget.value)} />
              </label>
            </div>
            <button type="submit" class="boton boton--ancho" disabled={ocupado}>
              {etiquetaDe(accionesCajaChica, accion)}
            </button>
          </form>
          {donde === 'caja' && avisos}
          {caja.movimientos.length > 0 && (
            <ul class="lista-simple caja-chica__movimientos" aria-label="Últimos movimientos">
              {caja.movimientos.map((m) => (
                <li key={m.id}>
                  <div>
                    <div>{m.motivo}</div>
                    <small class="pequeno">{etiquetaCategoriaCajaChica(m.categoria)}</small>
                  </div>
                  <span class={`cifra ${m.tipo === 'ingreso' ? 'sube' : 'baja'}`}>
                    {m.tipo === 'ingreso' ? '+' : '−'}
                    {monto(m.monto)}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </MarcoPantalla>
  );
}
