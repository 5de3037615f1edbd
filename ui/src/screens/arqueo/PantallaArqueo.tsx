import { Fragment } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { datosLocal, terminalCaja } from '../../instalacion';
import { sumarConteo, textoDiferencia } from '../../reglas/arqueo';
import { ticketArqueo } from '../../reglas/boleta';
import { etiquetaMedio, formatearMonto, instanteUtc, reglasRegionales, type ReglasRegionales } from '../../reglas/regionales';
import type { CierreTurno, Conteo, ResumenTurno } from '../../registros';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { tutoriales } from '../../uso/tutoriales';
import { textoDeFallo } from '../comun/avisos';
import { GuiaTutorial } from '../comun/GuiaTutorial';
import { usePasoConfirmado, type Pulsacion } from '../comun/pulsacion';
import { Tecla } from '../comun/Tecla';
import './arqueo.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
  reglas?: ReglasRegionales;
}

const tutorial = tutoriales.arqueo;

function dosCifras(n: number): string {
  return String(n).padStart(2, '0');
}

// "07-03 18:04" in local time.
function apertura(instante: string): string {
  const d = new Date(instante);
  return `${dosCifras(d.getDate())}-${dosCifras(d.getMonth() + 1)} ${dosCifras(d.getHours())}:${dosCifras(d.getMinutes())}`;
}

const soloDigitos = (t: string) => t.replace(/[^0-9]/g, '');

// The end of a shift: what the till should hold, the drawer counted piece by piece, the
// float left for the next shift, and the close.
export function PantallaArqueo({ almacenamiento, onVolver, reglas = reglasRegionales }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [resumen, setResumen] = useState<ResumenTurno | null | undefined>(undefined);
  const [conteos, setConteos] = useState<Record<number, string>>({});
  const [fondo, setFondo] = useState('');
  const [confirmando, setConfirmando] = useState(false);
  const [resultado, setResultado] = useState<CierreTurno | null>(null);
  const [aviso, setAviso] = useState<string | null>(null);
  const [guia, setGuia] = useState(false);
  const [cerrando, setCerrando] = useState(false);
  const paso = usePasoConfirmado();
  const vivo = useRef(true);
  const campos = useRef<(HTMLInputElement | null)[]>([]);
  const volverResultado = useRef<HTMLButtonElement>(null);
  const botonCerrar = useRef<HTMLButtonElement>(null);
  const dinero = (m: number) => formatearMonto(m, reglas);

  useEffect(() => {
    registrar('arqueo.abierto');
    almacenamiento.resumenTurno(terminalCaja).then(
      (r) => {
        if (vivo.current) setResumen(r);
      },
      (e) => {
        if (!vivo.current) return;
        setResumen(null);
        setAviso(textoDeFallo(e));
      },
    );
    return () => {
      vivo.current = false;
    };
  }, []);

  const contando = resumen != null && resultado === null;
  useLayoutEffect(() => {
    if (contando) campos.current[0]?.focus();
  }, [contando]);
  useLayoutEffect(() => {
    if (resultado) volverResultado.current?.focus();
  }, [resultado]);

  const lineas: Conteo[] = reglas.denominaciones.map((d) => ({
    valor: d.valor,
    cantidad: conteos[d.valor] ? Number(conteos[d.valor]) : 0,
  }));
  const contado = sumarConteo(lineas);
  const fondoSiguiente = fondo === '' ? 0 : Number(fondo);
  const diferencia = contado - (resumen?.efectivoEsperado ?? 0);
  const fondoExcede = fondoSiguiente > contado;

  const abrirGuia = () => {
    registrar('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
    setGuia(true);
  };

  const cerrar = async (pulsacion: Pulsacion) => {
    if (!resumen || fondoExcede || cerrando) return;
    if (!confirmando) {
      setConfirmando(true);
      paso.armar();
      return;
    }
    if (!paso.esDecision(pulsacion)) return;
    setCerrando(true);
    let r: CierreTurno;
    try {
      r = await almacenamiento.cerrarTurno(terminalCaja, lineas, fondoSiguiente);
    } catch (e) {
      if (!vivo.current) return;
      setAviso(textoDeFallo(e));
      setConfirmando(false);
      setCerrando(false);
      return;
    }
    if (!vivo.current) return;
    const cerradoEn = instanteUtc(new Date());
    setResultado(r);
    setAviso(null);
    setConfirmando(false);
    setCerrando(false);
    registrar('arqueo.turno_cerrado', { cuadra: r.diferencia === 0 ? 'si' : r.diferencia > 0 ? 'sobra' : 'falta' });
    const ticket = ticketArqueo({ resumen, resultado: r, conteo: lineas, terminal: terminalCaja, cerradoEn, local: datosLocal, reglas });
    almacenamiento.imprimirTicket(ticket, false).catch((e) => {
      if (vivo.current) setAviso(`El turno quedó cerrado, pero no se pudo imprimir: ${textoDeFallo(e)}`);
    });
  };

  useAmbitoTeclado((t) => {
    if (guia) return false;
    if (t.tecla === 'Escape') {
      if (confirmando) setConfirmando(false);
      else onVolver();
      return true;
    }
    if (t.tecla === 'F1') {
      abrirGuia();
      return true;
    }
    return false;
  });

  const cambiar = (fijar: () => void) => {
    fijar();
    setConfirmando(false);
  };

  return (
    <main class="pantalla arqueo">
      <header class="pantalla__cabecera">
        <div>
          <h1 class="pantalla__titulo">ARQUEO DE CAJA</h1>
          <p class="pantalla__descripcion">
            {terminalCaja}
            {resumen ? ` · Turno ${resumen.numero} · abierto ${apertura(resumen.abiertoEn)}` : ''}
          </p>
        </div>
        <div class="pantalla__acciones">
          <button type="button" class="boton--contorno" onClick={abrirGuia}>
            <Tecla>F1</Tecla> ¿Cómo se usa?
          </button>
          <button type="button" class="boton--contorno" onClick={onVolver}>
            <Tecla>Esc</Tecla> Volver a la caja
          </button>
        </div>
      </header>
      <div class="pantalla__cuerpo">
        {aviso && (
          <p class="aviso aviso--error" role="alert">
            {aviso}
          </p>
        )}
        {resumen === undefined && <p class="pista">Cargando…</p>}
        {resumen === null && (
          <section class="tarjeta-panel arqueo__vacio">
            <p>No hay ventas desde el último cierre: no hay turno que cerrar.</p>
            <button type="button" class="boton" onClick={onVolver}>
              Volver a la caja
            </button>
          </section>
        )}
        {resultado && (
          <section class="tarjeta-panel arqueo__resultado">
            <h2>Turno {resultado.numero} cerrado</h2>
            <dl class="arqueo__filas">
              <dt>Efectivo esperado</dt>
              <dd>{dinero(resultado.efectivoEsperado)}</dd>
              <dt>Efectivo contado</dt>
              <dd>{dinero(resultado.efectivoContado)}</dd>
              <dt>Diferencia</dt>
              <dd>{textoDiferencia(resultado.diferencia, reglas)}</dd>
              <dt>Queda en el cajón para el próximo turno</dt>
              <dd>{dinero(resultado.fondoSiguiente)}</dd>
            </dl>
            <button type="button" class="boton" ref={volverResultado} onClick={onVolver}>
              Volver a la caja
            </button>
          </section>
        )}
        {contando && resumen && (
          <div class="arqueo__cuerpo">
            <section class="tarjeta-panel arqueo__conteo" data-tutorial="arqueo-desglose">
              <table class="tabla arqueo__tabla">
                <thead>
                  <tr>
                    <th>Billete o moneda</th>
                    <th>Cantidad</th>
                    <th class="numero">Total</th>
                  </tr>
                </thead>
                <tbody>
                  {reglas.denominaciones.map((d, i) => (
                    <tr key={d.valor}>
                      <td>
                        {dinero(d.valor)} <small class="pista">{d.tipo}</small>
                      </td>
                      <td>
                        <input
                          ref={(el) => {
                            campos.current[i] = el;
                          }}
                          class="arqueo__campo"
                          inputMode="numeric"
                          placeholder="0"
                          aria-label={`Cantidad de ${d.tipo === 'billete' ? 'billetes' : 'monedas'} de ${dinero(d.valor)}`}
                          value={conteos[d.valor] ?? ''}
                          onInput={(e) => {
                            const limpio = soloDigitos(e.currentTarget.value);
                            e.currentTarget.value = limpio;
                            cambiar(() => setConteos((c) => ({ ...c, [d.valor]: limpio })));
                          }}
                          onKeyDown={(e) => {
                            if (e.key !== 'Enter') return;
                            e.preventDefault();
                            campos.current[i + 1]?.focus();
                          }}
                        />
                      </td>
                      <td class="numero">{dinero(d.valor * lineas[i].cantidad)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
            <section class="arqueo__lado">
              <div class="tarjeta-panel arqueo__turno">
                <p class="arqueo__ventas">{resumen.ventas} ventas en el turno</p>
                <dl class="arqueo__filas">
                  {resumen.porMedio.map((m) => (
                    <Fragment key={m.medio}>
                      <dt>{etiquetaMedio(m.medio)}</dt>
                      <dd>{dinero(m.total)}</dd>
                    </Fragment>
                  ))}
                  <dt>Fondo inicial</dt>
                  <dd>{dinero(resumen.fondoInicial)}</dd>
                  <dt>Entradas de dinero</dt>
                  <dd>{dinero(resumen.entradas)}</dd>
                  <dt>Salidas de dinero</dt>
                  <dd>{dinero(resumen.salidas)}</dd>
                </dl>
              </div>
              <div class="tarjeta-panel arqueo__esperado" data-tutorial="arqueo-esperado">
                <p class="arqueo__rotulo">Efectivo esperado</p>
                <p class="arqueo__grande">{dinero(resumen.efectivoEsperado)}</p>
                <p>Contado: {dinero(contado)}</p>
                <p data-tutorial="arqueo-diferencia">
                  Diferencia{' '}
                  <strong class={diferencia === 0 ? 'arqueo__cuadra' : 'arqueo__descuadre'}>{textoDiferencia(diferencia, reglas)}</strong>
                </p>
              </div>
              <div class="tarjeta-panel arqueo__cierre">
                <label class="campo" data-tutorial="arqueo-fondo">
                  <span class="campo__etiqueta">Queda en el cajón para el próximo turno</span>
                  <input
                    inputMode="numeric"
                    placeholder="0"
                    aria-label="Fondo para el próximo turno"
                    value={fondo}
                    onKeyDown={(e) => {
                      if (e.key !== 'Enter') return;
                      e.preventDefault();
                      // The close's press; the button takes the focus for the second one.
                      void cerrar(e);
                      botonCerrar.current?.focus();
                    }}
                    onInput={(e) => {
                      const limpio = soloDigitos(e.currentTarget.value);
                      e.currentTarget.value = limpio;
                      cambiar(() => setFondo(limpio));
                    }}
                  />
                </label>
                <button
                  ref={botonCerrar}
                  type="button"
                  class="boton boton--ancho"
                  data-tutorial="arqueo-cerrar"
                  disabled={fondoExcede || cerrando}
                  onClick={cerrar}
                >
                  {confirmando ? `Confirmar cierre del turno ${resumen.numero}` : 'Cerrar turno'}
                </button>
                {fondoExcede && <p class="aviso aviso--error">El fondo no puede ser mayor que lo contado</p>}
                {confirmando && (
                  <p class="aviso aviso--info">
                    Cerrar el turno no se puede deshacer. Presiona otra vez para confirmar (Esc cancela).
                  </p>
                )}
              </div>
            </section>
          </div>
        )}
      </div>
      {guia && <GuiaTutorial tutorial={tutorial} onEvento={registrar} onCerrar={() => setGuia(false)} />}
    </main>
  );
}
