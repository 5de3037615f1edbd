import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Usuario } from '../../almacenamiento';
import logo from '../../assets/logo-mercavanti.png';
import { datosLocal, terminalCaja } from '../../instalacion';
import { etiquetaRol } from '../../navegacion/permisos';
import { lineaUltimoDocumento } from '../../reglas/ingreso';
import { reglasRegionales } from '../../reglas/regionales';
import { iniciales } from '../../reglas/usuarios';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { tutoriales } from '../../uso/tutoriales';
import { AvisoError, textoDeFallo } from '../comun/avisos';
import { GuiaTutorial } from '../comun/GuiaTutorial';
import { Tecla } from '../comun/Tecla';
import { TecladoPin } from '../comun/TecladoPin';
import { FormularioPrimerAdministrador } from './FormularioPrimerAdministrador';

interface Props {
  almacenamiento: Almacenamiento;
  onIngresar: (usuario: Usuario) => void;
  // The window loaded the page again after its web process ended.
  reiniciada?: boolean;
}

const tutorial = tutoriales.ingreso;
// The core lists every till's documents by their stamp: enough of them that the till's last
// one is among them behind another till's documents or a few stamped by a wrong clock.
const kDocumentosRevisados = 50;

// The sign-in: who is at the till, and their PIN. With no active user yet, the form that
// creates the first administrator.
export function PantallaIngreso({ almacenamiento, onIngresar, reiniciada = false }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [usuarios, setUsuarios] = useState<Usuario[] | null>(null);
  const [falloLista, setFalloLista] = useState<string | null>(null);
  const [elegido, setElegido] = useState<Usuario | null>(null);
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [guia, setGuia] = useState(false);
  // Each tap on a name and each refused PIN gives the field the focus again, even when the
  // chosen user stays the same.
  const [pedidoFoco, setPedidoFoco] = useState(0);
  const [ultimoDocumento, setUltimoDocumento] = useState<string | null>(null);
  const entrada = useRef<HTMLInputElement>(null);
  const vigente = useRef(true);

  useEffect(() => {
    almacenamiento.listarUsuarios().then(
      (lista) => {
        if (!vigente.current) return;
        const activos = lista.filter((u) => u.activo);
        setUsuarios(activos);
        if (activos.length === 1) setElegido(activos[0]);
      },
      (e) => vigente.current && setFalloLista(textoDeFallo(e)),
    );
    return () => {
      vigente.current = false;
    };
  }, [almacenamiento]);

  // A sale confirmed just before the page died may or may not have been recorded: the
  // cashier checks it against the last document the till has.
  useEffect(() => {
    if (!reiniciada) return;
    almacenamiento.ventasRecientes(kDocumentosRevisados).then(
      (documentos) => {
        if (vigente.current) setUltimoDocumento(lineaUltimoDocumento(documentos, terminalCaja, new Date(), reglasRegionales));
      },
      () => {}, // the notice alone
    );
  }, []);

  // In the commit that draws the field, not after the paint: digits typed right after a tap
  // would reach the name's button, and the focus would move in the middle of the PIN.
  useLayoutEffect(() => {
    if (elegido) entrada.current?.focus();
  }, [elegido, pedidoFoco]);

  const abrirGuia = () => {
    setGuia(true);
    registrar('tutorial.iniciado', { tutorial: tutorial.id, version: tutorial.version });
  };

  useAmbitoTeclado((t) => {
    if (guia || t.tecla !== 'F1') return false;
    abrirGuia();
    return true;
  });

  const elegir = (u: Usuario) => {
    setElegido(u);
    setPin('');
    setError(null);
    setPedidoFoco((n) => n + 1);
  };

  const ingresar = async () => {
    if (!elegido || pin === '') return;
    try {
      const u = await almacenamiento.iniciarSesion(elegido.id, pin);
      if (!vigente.current) return;
      registrar('sesion.iniciada', { rol: u.rol });
      onIngresar(u);
    } catch (e) {
      if (!vigente.current) return;
      setError(textoDeFallo(e));
      setPin('');
      setPedidoFoco((n) => n + 1);
    }
  };

  if (falloLista !== null) {
    return (
      <main class="ingreso">
        <AvisoError texto={falloLista} />
      </main>
    );
  }
  if (usuarios === null) return <main class="ingreso" aria-busy="true" />;
  if (usuarios.length === 0) {
    return (
      <main class="ingreso">
        <FormularioPrimerAdministrador
          almacenamiento={almacenamiento}
          onCreado={(u) => {
            registrar('sesion.configuracion_inicial');
            registrar('sesion.iniciada', { rol: u.rol });
            onIngresar(u);
          }}
        />
      </main>
    );
  }

  return (
    <main class="ingreso">
      <section class="tarjeta tarjeta--ingreso">
        <header class="ingreso__cabecera">
          {/* Its size given, so its box is there before the picture has loaded. */}
          <img class="ingreso__logo" src={logo} alt="Mercavanti" width={800} height={533} />
          <div class="ingreso__titulos">
            <h1>¡Hola! ¿Quién atiende?</h1>
            <p class="tarjeta__local">{datosLocal.nombre}</p>
          </div>
          <button type="button" class="boton--contorno" onClick={abrirGuia}>
            <Tecla>F1</Tecla> Ayuda
          </button>
        </header>
        <div class="ingreso__cuerpo">
          <div class="fichas" data-tutorial="ingreso-usuarios">
            {usuarios.map((u, idx) => (
              <button
                key={u.id}
                type="button"
                class={`ficha${elegido?.id === u.id ? ' ficha--elegida' : ''}`}
                aria-pressed={elegido?.id === u.id}
                onClick={() => elegir(u)}
              >
                <span class={`ficha__inicial${idx % 2 ? ' ficha__inicial--acento' : ''}`} aria-hidden="true">
                  {iniciales(u.nombre)}
                </span>
                <span class="ficha__nombre">{u.nombre}</span>
                <span class="ficha__rol">{etiquetaRol[u.rol]}</span>
              </button>
            ))}
          </div>
          <div class="ingreso__pin">
            {elegido ? (
              <>
                <p class="ingreso__para">PIN de {elegido.nombre}</p>
                <TecladoPin
                  valor={pin}
                  onCambiar={setPin}
                  onConfirmar={ingresar}
                  etiqueta="PIN"
                  refEntrada={entrada}
                  dataTutorial="ingreso-pin"
                />
                {/* Its room is kept, so a message never moves the keys. */}
                <div class="ingreso__aviso">
                  <AvisoError texto={error} />
                </div>
              </>
            ) : (
              <p class="pista ingreso__pista">Toca tu nombre para ingresar.</p>
            )}
          </div>
        </div>
      </section>
      {/* Under the card, at the foot of the screen: the names and the keypad stand where they
          stand on any sign-in. */}
      {reiniciada && (
        <div class="aviso aviso--info ingreso__reinicio" role="status">
          <p>La pantalla se reinició. Vuelve a ingresar: una venta que no alcanzaste a confirmar no quedó registrada.</p>
          {/* Its line is kept empty until the core answers, or if it never does. */}
          <p class="ingreso__ultimo-documento">{ultimoDocumento}</p>
        </div>
      )}
      {guia && <GuiaTutorial tutorial={tutorial} onEvento={registrar} onCerrar={() => setGuia(false)} />}
    </main>
  );
}
