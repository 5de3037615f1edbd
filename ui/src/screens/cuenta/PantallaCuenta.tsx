import { useEffect, useMemo, useState } from 'preact/hooks';

import type { Almacenamiento, AyudaRemota, Contexto, ResumenSolicitud, SolicitudNube } from '../../almacenamiento';
import { terminalCaja, version } from '../../instalacion';
import { fechaLocal } from '../../reglas/regionales';
import {
  agruparDigitos,
  armarSolicitud,
  asuntoAEnviar,
  fechaDiaMesAnio,
  leerSolicitudesNube,
  temasCapacitacion,
  textoAyudaRemota,
  textoEstadoSolicitud,
  validarSolicitud,
  type Preferencia,
  type TipoSolicitud,
} from '../../reglas/soporte';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { useGuardadoFirme } from '../comun/pulsacion';
import { useVigente } from '../comun/vigente';
import './cuenta.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
}

// The page knows no commercial plan of its own; support reads this as "not given".
const kPlan = 'no informado';
const kLimiteSolicitudes = 20;
const kSinAyudaRemota: AyudaRemota = { teamviewer: null, rustdesk: null };

const kTipos: { tipo: TipoSolicitud; etiqueta: string }[] = [
  { tipo: 'soporte', etiqueta: 'Tengo un problema' },
  { tipo: 'capacitacion', etiqueta: 'Quiero una capacitación' },
];

const kPreferencias: { preferencia: Preferencia; etiqueta: string }[] = [
  { preferencia: 'manana', etiqueta: 'Mañana' },
  { preferencia: 'tarde', etiqueta: 'Tarde' },
];

function fechaDeSolicitud(creadaEn: string): string {
  const d = new Date(creadaEn);
  return Number.isNaN(d.getTime()) ? creadaEn : fechaDiaMesAnio(fechaLocal(d));
}

// Help from the maker: a support or training request, the earlier ones with what the cloud
// says of them, and the onboarding missions brought back.
export function PantallaCuenta({ almacenamiento, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [solicitudes, setSolicitudes] = useState<ResumenSolicitud[]>([]);
  const [nube, setNube] = useState<ReadonlyMap<string, SolicitudNube>>(new Map());
  const [tipo, setTipo] = useState<TipoSolicitud>('soporte');
  const [asunto, setAsunto] = useState('');
  const [detalle, setDetalle] = useState('');
  const [tema, setTema] = useState(temasCapacitacion[0].clave);
  const [preferencia, setPreferencia] = useState<Preferencia>('manana');
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const [ayuda, setAyuda] = useState<AyudaRemota | null>(null);
  const [enviando, setEnviando] = useState(false);
  const vigente = useVigente();

  const cargar = () => {
    almacenamiento.listarSolicitudes(kLimiteSolicitudes).then(
      (l) => vigente.current && setSolicitudes(l),
      (e) => vigente.current && setError(textoDeFallo(e)),
    );
    almacenamiento.solicitudesNube().then(
      (respuesta) => {
        const lista = leerSolicitudesNube(respuesta);
        // Only seen if the screen is still open when the answer comes.
        if (!vigente.current) return;
        if (lista.some((s) => s.mensajes.length > 0)) registrar('cuenta.respuesta_vista');
        setNube(new Map(lista.map((s) => [s.id, s])));
      },
      () => {},
    );
  };

  useEffect(() => {
    registrar('cuenta.abierto');
    cargar();
    almacenamiento.ayudaRemota().then(
      (a) => vigente.current && setAyuda(a),
      () => vigente.current && setAyuda(kSinAyudaRemota),
    );
  }, []);

  const elegirTipo = (t: TipoSolicitud) => {
    setTipo(t);
    setError(null);
    setExito(null);
  };

  const firme = useGuardadoFirme();
  const enviar = async (e: Event) => {
    e.preventDefault();
    if (enviando || firme.esEco(e)) return;
    const asuntoFinal = asuntoAEnviar(tipo, asunto, tema);
    const fallo = validarSolicitud(tipo, asuntoFinal, detalle);
    if (fallo) {
      setError(fallo);
      return;
    }
    const contexto: Contexto = { version, terminal: terminalCaja, plan: kPlan, pantalla: 'cuenta' };
    if (tipo === 'soporte' && ayuda) contexto.ayudaRemota = ayuda;
    const solicitud = armarSolicitud(
      tipo === 'capacitacion' ? { tipo, asunto: asuntoFinal, detalle, tema, preferencia } : { tipo, asunto: asuntoFinal, detalle },
      contexto,
    );
    setEnviando(true);
    try {
      await almacenamiento.crearSolicitud(solicitud);
      registrar('cuenta.solicitud_creada', { tipo });
      if (!vigente.current) return;
      firme.logrado();
      setExito(
        tipo === 'soporte'
          ? 'Solicitud enviada. Soporte te contactará; si no hay internet, se enviará sola al volver.'
          : 'Capacitación solicitada. Te contactaremos para agendar la sesión remota.',
      );
      setAsunto('');
      setDetalle('');
      setError(null);
      cargar();
    } catch (falla) {
      if (vigente.current) setError(textoDeFallo(falla));
    } finally {
      if (vigente.current) setEnviando(false);
    }
  };

  const reabrirPrimerosPasos = () => {
    registrar('primeros_pasos.reabierto');
    almacenamiento.ocultarPrimerosPasos(false).then(
      () => vigente.current && setExito('Listo: los primeros pasos vuelven a verse en el Inicio.'),
      () => {},
    );
  };

  const soporte = tipo === 'soporte';
  return (
    <MarcoPantalla
      titulo="Mi cuenta y ayuda"
      descripcion={`versión ${version}`}
      guia="cuenta"
      registrar={registrar}
      onVolver={onVolver}
    >
      <div class="cuenta">
        <form
          class="cuenta__formulario tarjeta-panel"
          aria-label="Nueva solicitud"
          data-tutorial="cuenta-solicitud"
          onSubmit={enviar}
          noValidate
        >
          <h2>¿Necesitas ayuda?</h2>
          <div class="eleccion" role="radiogroup" aria-label="Tipo de solicitud" data-tutorial="cuenta-capacitacion">
            {kTipos.map((t) => (
              <label key={t.tipo} class={`opcion${tipo === t.tipo ? ' opcion--elegida' : ''}`}>
                <input type="radio" name="tipo" checked={tipo === t.tipo} onChange={() => elegirTipo(t.tipo)} />
                {t.etiqueta}
              </label>
            ))}
          </div>
          {!soporte && (
            <div class="cuenta__capacitacion">
              <label class="campo">
                <span class="campo__etiqueta">Tema</span>
                <select value={tema} onChange={(e) => setTema(e.currentTarget.value)}>
                  {temasCapacitacion.map((t) => (
                    <option key={t.clave} value={t.clave}>
                      {t.etiqueta}
                    </option>
                  ))}
                </select>
              </label>
              <div class="campo">
                <span class="campo__etiqueta" id="cuenta-horario">
                  Horario preferido
                </span>
                <div class="eleccion" role="radiogroup" aria-labelledby="cuenta-horario">
                  {kPreferencias.map((p) => (
                    <label
                      key={p.preferencia}
                      class={`eleccion__opcion${preferencia === p.preferencia ? ' eleccion__opcion--elegida' : ''}`}
                    >
                      <input
                        type="radio"
                        name="preferencia"
                        checked={preferencia === p.preferencia}
                        onChange={() => setPreferencia(p.preferencia)}
                      />
                      {p.etiqueta}
                    </label>
                  ))}
                </div>
              </div>
            </div>
          )}
          <label class="campo">
            <span class="campo__etiqueta">{soporte ? 'Asunto' : 'Asunto (opcional)'}</span>
            <input
              value={asunto}
              autoComplete="off"
              placeholder={soporte ? 'Por ejemplo: la impresora no corta el papel' : undefined}
              onInput={(e) => setAsunto(e.currentTarget.value)}
            />
          </label>
          <label class="campo">
            <span class="campo__etiqueta">{soporte ? '¿Qué pasó?' : 'Comentario (opcional)'}</span>
            <textarea rows={4} value={detalle} onInput={(e) => setDetalle(e.currentTarget.value)} />
          </label>
          {soporte && ayuda && <NotaAyudaRemota ayuda={ayuda} />}
          <p class="pista cuenta__nota">
            Se adjunta la versión, la caja y el plan para que soporte te ayude más rápido. No se envían ventas ni datos de
            clientes.
          </p>
          <div class="formulario__botones">
            <button type="submit" class="boton" disabled={enviando}>
              {soporte ? 'Enviar a soporte' : 'Solicitar capacitación'}
            </button>
          </div>
          {/* Under the button, which they no longer push down. */}
          <AvisoError texto={error} />
          <AvisoExito texto={exito} />
        </form>

        <div class="cuenta__lado">
          <section class="tarjeta-panel cuenta__historial" data-tutorial="cuenta-historial" aria-labelledby="cuenta-mis">
            <h2 id="cuenta-mis">Mis solicitudes</h2>
            {solicitudes.length === 0 ? (
              <p class="pista">Aún no has enviado solicitudes desde esta caja.</p>
            ) : (
              <ul class="solicitudes">
                {solicitudes.map((s) => {
                  const enNube = nube.get(s.id);
                  const estado = textoEstadoSolicitud(s, enNube);
                  return (
                    <li key={s.id} class="solicitud">
                      <div class="solicitud__cabecera">
                        <div class="solicitud__datos">
                          <strong class="solicitud__asunto">{s.asunto}</strong>
                          <small class="solicitud__detalle">
                            {s.tipo === 'capacitacion' ? 'Capacitación' : 'Soporte'} · {fechaDeSolicitud(s.creadaEn)}
                          </small>
                        </div>
                        <span class={`insignia insignia--${estado.tono}`}>{estado.texto}</span>
                      </div>
                      {enNube?.mensajes.map((m, i) => (
                        <p key={i} class="solicitud__mensaje">
                          <strong>{m.autor || 'Soporte'}:</strong> {m.texto}
                        </p>
                      ))}
                    </li>
                  );
                })}
              </ul>
            )}
          </section>

          <section class="tarjeta-panel cuenta__seccion" aria-labelledby="cuenta-pasos">
            <h2 id="cuenta-pasos">Primeros pasos</h2>
            <p>Las misiones para partir (productos, primera venta, arqueo y equipo) se ven en el Inicio del administrador.</p>
            <button type="button" class="enlace-texto" onClick={reabrirPrimerosPasos}>
              Volver a mostrarlas
            </button>
          </section>

          <section class="tarjeta-panel cuenta__seccion" aria-labelledby="cuenta-clases">
            <h2 id="cuenta-clases">Clases grupales</h2>
            <p>
              Cada mes hay clases grupales sobre funciones específicas. Pronto podrás ver el calendario e inscribirte desde
              aquí; mientras, pídelo con el formulario.
            </p>
          </section>
        </div>
      </div>
    </MarcoPantalla>
  );
}

// The note on remote help, with each identifier kept on one line: support reads it aloud.
function NotaAyudaRemota({ ayuda }: { ayuda: AyudaRemota }) {
  const herramientas: [string, string | null][] = [
    ['TeamViewer', ayuda.teamviewer],
    ['RustDesk', ayuda.rustdesk],
  ];
  const conocidos = herramientas.filter((h): h is [string, string] => Boolean(h[1]));
  if (conocidos.length === 0) return <p class="pista cuenta__nota">{textoAyudaRemota(ayuda)}</p>;
  return (
    <p class="pista cuenta__nota">
      Para conectarse a este equipo, soporte recibirá tu{' '}
      {conocidos.map(([herramienta, id], i) => (
        <span key={herramienta}>
          {i > 0 ? ' y tu ' : ''}ID de {herramienta} <span class="cuenta__id">{agruparDigitos(id)}</span>
        </span>
      ))}
      . Deja el programa abierto.
    </p>
  );
}
