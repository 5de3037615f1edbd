import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Cliente, EstadoCuenta } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { normalizarRut, soloCifras, totalAdeudado } from '../../reglas/clientes';
import { formatearMonto, reglasRegionales } from '../../reglas/regionales';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { useGuardadoFirme } from '../comun/pulsacion';
import { Tecla } from '../comun/Tecla';
import { useVigente } from '../comun/vigente';
import './clientes.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
}

interface Formulario {
  nombre: string;
  rut: string;
  telefono: string;
  limite: string;
}

const kFormularioVacio: Formulario = { nombre: '', rut: '', telefono: '', limite: '' };
const kLimiteLista = 50;
const kLimiteMovimientos = 30;

const monto = (m: number) => formatearMonto(m, reglasRegionales);
const fechaHora = new Intl.DateTimeFormat('es-CL', { dateStyle: 'short', timeStyle: 'short' });

function cuandoOcurrio(instante: string): string {
  const d = new Date(instante);
  return Number.isNaN(d.getTime()) ? instante : fechaHora.format(d);
}

// Who owes what: the list on the left; on the right one customer's account with the payment
// row, or the form that creates a customer.
export function PantallaClientes({ almacenamiento, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [busqueda, setBusqueda] = useState('');
  const [clientes, setClientes] = useState<Cliente[]>([]);
  const [cuenta, setCuenta] = useState<EstadoCuenta | null>(null);
  const [pago, setPago] = useState('');
  const [form, setForm] = useState<Formulario>(kFormularioVacio);
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const vigente = useVigente();
  const ultimaBusqueda = useRef(0);
  const ultimaCuenta = useRef(0);

  // Only the latest search answers; a failed one leaves the list as it was.
  const buscar = (texto: string) => {
    const n = ++ultimaBusqueda.current;
    almacenamiento.buscarClientes(texto, kLimiteLista).then(
      (lista) => {
        if (vigente.current && n === ultimaBusqueda.current) setClientes(lista);
      },
      () => {},
    );
  };

  const abrirCuenta = async (clienteId: string) => {
    const n = ++ultimaCuenta.current;
    try {
      const estado = await almacenamiento.estadoCuenta(clienteId, kLimiteMovimientos);
      if (vigente.current && n === ultimaCuenta.current) setCuenta(estado);
    } catch (falla) {
      if (vigente.current && n === ultimaCuenta.current) setError(textoDeFallo(falla));
    }
  };

  useEffect(() => {
    registrar('clientes.abierta');
    buscar('');
  }, []);

  const cerrarCuenta = () => {
    ++ultimaCuenta.current; // an answer still on its way no longer opens anything
    setCuenta(null);
    setPago('');
  };

  const onTecla = (t: TeclaPulsada) => {
    if (t.tecla === 'Escape' && cuenta) {
      cerrarCuenta();
      return true;
    }
    return false;
  };

  const firmeCrear = useGuardadoFirme();
  const firmeAbono = useGuardadoFirme();

  const crear = async (e: Event) => {
    e.preventDefault();
    if (ocupado || firmeCrear.esEco(e)) return;
    const rutEscrito = form.rut.trim();
    const rut = rutEscrito === '' ? null : normalizarRut(rutEscrito);
    if (rut === undefined) {
      setError('El RUT no es válido (revisa el dígito verificador).');
      return;
    }
    const telefono = form.telefono.trim();
    setOcupado(true);
    try {
      const creado = await almacenamiento.crearCliente({
        nombre: form.nombre,
        rut,
        telefono: telefono === '' ? null : telefono,
        limiteCredito: form.limite === '' ? 0 : Number(form.limite),
      });
      registrar('clientes.creado');
      if (!vigente.current) return;
      firmeCrear.logrado();
      setForm(kFormularioVacio);
      setExito(`${creado.nombre} quedó registrado.`);
      setError(null);
      buscar(busqueda);
    } catch (falla) {
      if (vigente.current) setError(textoDeFallo(falla));
    } finally {
      if (vigente.current) setOcupado(false);
    }
  };

  const abonar = async (e: Event) => {
    e.preventDefault();
    if (ocupado || !cuenta || firmeAbono.esEco(e)) return;
    const clienteId = cuenta.cliente.id;
    const pagado = pago === '' ? 0 : Number(pago);
    setOcupado(true);
    try {
      const cliente = await almacenamiento.abonarCliente(terminalCaja, clienteId, pagado);
      registrar('clientes.abono');
      if (!vigente.current) return;
      firmeAbono.logrado();
      setExito(`Abono de ${monto(pagado)} registrado: entró a la caja. ${cliente.nombre} debe ${monto(cliente.saldo)}.`);
      setPago('');
      setError(null);
      abrirCuenta(clienteId);
      buscar(busqueda);
    } catch (falla) {
      if (vigente.current) setError(textoDeFallo(falla));
    } finally {
      if (vigente.current) setOcupado(false);
    }
  };

  const cambiarForm = (cambio: Partial<Formulario>) => setForm((f) => ({ ...f, ...cambio }));

  // In the right-hand panel, under the button they answer: over the screen they pushed the
  // panels, and the field above a button came under the hand.
  const avisos = (
    <>
      <AvisoError texto={error} />
      <AvisoExito texto={exito} />
    </>
  );
  return (
    <MarcoPantalla
      titulo="Clientes y fiado"
      descripcion="Lo que te deben tus clientes"
      guia="clientes"
      registrar={registrar}
      onVolver={onVolver}
      onTecla={onTecla}
    >
      <div class="clientes">
        <section class="clientes__lista tarjeta-panel" data-tutorial="clientes-lista" aria-labelledby="clientes-titulo">
          <h2 id="clientes-titulo">Clientes</h2>
          <p class="clientes__total">
            Te deben en total <strong>{monto(totalAdeudado(clientes))}</strong>
          </p>
          <label class="campo">
            <span class="campo__etiqueta">Buscar por nombre o RUT</span>
            <input
              type="search"
              value={busqueda}
              autoComplete="off"
              onInput={(e) => {
                const texto = e.currentTarget.value;
                setBusqueda(texto);
                buscar(texto);
              }}
            />
          </label>
          {clientes.length === 0 ? (
            <p class="pista">Aún no hay clientes. Créalos aquí o al vender fiado.</p>
          ) : (
            <ul class="clientes__filas">
              {clientes.map((c) => (
                <li key={c.id} class={`cliente${cuenta?.cliente.id === c.id ? ' cliente--abierto' : ''}`}>
                  <div class="cliente__datos">
                    <button type="button" class="enlace cliente__nombre" onClick={() => abrirCuenta(c.id)}>
                      {c.nombre}
                    </button>
                    <span class="cliente__detalle">
                      {c.telefono ?? 'sin teléfono'}
                      {c.limiteCredito > 0 ? ` · límite ${monto(c.limiteCredito)}` : ''}
                    </span>
                  </div>
                  <span class={`cliente__saldo${c.saldo > 0 ? ' baja' : ''}`}>{monto(c.saldo)}</span>
                </li>
              ))}
            </ul>
          )}
        </section>

        {cuenta ? (
          <section class="clientes__cuenta tarjeta-panel" aria-label={`Cuenta de ${cuenta.cliente.nombre}`}>
            <div class="clientes__cuenta-cabecera">
              <h2>{cuenta.cliente.nombre}</h2>
              <button type="button" class="boton--contorno boton--chico" onClick={cerrarCuenta}>
                <Tecla>Esc</Tecla> Cerrar
              </button>
            </div>
            <p class="clientes__debe">
              Debe <strong class={cuenta.cliente.saldo > 0 ? 'baja' : undefined}>{monto(cuenta.cliente.saldo)}</strong>
            </p>
            {cuenta.cliente.saldo > 0 && (
              <form class="clientes__abono" data-tutorial="clientes-abono" onSubmit={abonar} noValidate>
                <label class="campo">
                  <span class="campo__etiqueta">Monto que paga</span>
                  <input
                    inputMode="numeric"
                    autoComplete="off"
                    value={pago}
                    onInput={(e) => {
                      const limpio = soloCifras(e.currentTarget.value);
                      e.currentTarget.value = limpio;
                      setPago(limpio);
                    }}
                  />
                </label>
                <button type="submit" class="boton" disabled={ocupado}>
                  Registrar pago
                </button>
              </form>
            )}
            {avisos}
            <ul class="movimientos">
              {cuenta.movimientos.map((m, i) => (
                <li key={i} class="movimiento">
                  <span class="movimiento__texto">
                    <strong>{m.motivo}</strong>
                    <span class="movimiento__fecha">{cuandoOcurrio(m.ocurridoEn)}</span>
                  </span>
                  <span class={`movimiento__monto ${m.tipo === 'cargo' ? 'baja' : 'sube'}`}>
                    {m.tipo === 'cargo' ? '+' : '−'}
                    {monto(m.monto)}
                  </span>
                </li>
              ))}
            </ul>
          </section>
        ) : (
          <form
            class="clientes__nuevo tarjeta-panel"
            data-tutorial="clientes-nuevo"
            aria-label="Nuevo cliente"
            onSubmit={crear}
            noValidate
          >
            <h2>Nuevo cliente</h2>
            <label class="campo">
              <span class="campo__etiqueta">Nombre</span>
              <input value={form.nombre} autoComplete="off" onInput={(e) => cambiarForm({ nombre: e.currentTarget.value })} />
            </label>
            <label class="campo">
              <span class="campo__etiqueta">Teléfono (opcional)</span>
              <input
                type="tel"
                value={form.telefono}
                autoComplete="off"
                onInput={(e) => cambiarForm({ telefono: e.currentTarget.value })}
              />
            </label>
            <label class="campo">
              <span class="campo__etiqueta">RUT (opcional)</span>
              <input value={form.rut} autoComplete="off" onInput={(e) => cambiarForm({ rut: e.currentTarget.value })} />
            </label>
            <label class="campo">
              <span class="campo__etiqueta">Límite de fiado (0 = sin límite)</span>
              <input
                inputMode="numeric"
                value={form.limite}
                autoComplete="off"
                onInput={(e) => {
                  const limpio = soloCifras(e.currentTarget.value);
                  e.currentTarget.value = limpio;
                  cambiarForm({ limite: limpio });
                }}
              />
            </label>
            <div class="formulario__botones">
              <button type="submit" class="boton" disabled={ocupado}>
                Crear cliente
              </button>
            </div>
            {avisos}
          </form>
        )}
      </div>
    </MarcoPantalla>
  );
}
