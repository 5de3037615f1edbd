import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { AlmacenamientoDemo, elegirAlmacenamiento, type Almacenamiento, type Usuario } from '../almacenamiento';
import { abrir, navegacionInicial, volver, type EstadoNavegacion } from '../navegacion/navegacion';
import { destinos, esDestino, todosLosDestinos, type Accion, type Destino } from '../navegacion/permisos';
import { PuertaAutorizacion } from '../navegacion/puerta';
import type { TeclaPulsada } from '../teclado/ambitos';
import { remitente } from '../uso/eventos';
import { PantallaClientes } from './clientes/PantallaClientes';
import { DialogoAutorizacion } from './comun/DialogoAutorizacion';
import { MarcaDemostracion } from './comun/MarcaDemostracion';
import { PantallaProvisional, type Atajo } from './comun/PantallaProvisional';
import { PantallaCuenta } from './cuenta/PantallaCuenta';
import { PantallaIngreso } from './ingreso/PantallaIngreso';
import { PantallaInicio } from './inicio/PantallaInicio';
import { PantallaPresentacion } from './presentacion/PantallaPresentacion';
import { PantallaGanancias } from './reportes/PantallaGanancias';
import { PantallaReporteDia } from './reportes/PantallaReporteDia';
import { PantallaUsuarios } from './usuarios/PantallaUsuarios';

interface Props {
  almacenamiento?: Almacenamiento;
  duracionPresentacion?: number;
}

// The root: the screen shown, the signed-in user, the pending supervisor authorisation and
// the screen "back" returns to. The storage is chosen once, when the root is first made,
// unless one is handed in.
export function Aplicacion({ almacenamiento, duracionPresentacion = 1600 }: Props) {
  const [almacen] = useState<Almacenamiento>(() => almacenamiento ?? elegirAlmacenamiento());
  const registrar = useMemo(() => remitente(almacen), [almacen]);
  const [navegacion, setNavegacion] = useState<EstadoNavegacion>(navegacionInicial);
  const [usuario, setUsuario] = useState<Usuario | null>(null);
  const [pendiente, setPendiente] = useState<Accion | null>(null);
  const [puerta] = useState(() => new PuertaAutorizacion(setPendiente, registrar));
  const actual = useRef(usuario);
  actual.current = usuario;

  // Counted from the moment the start-up screen is drawn, not from the first paint after it.
  useLayoutEffect(() => {
    const espera = setTimeout(
      () => setNavegacion((n) => (n.pantalla === 'presentacion' ? { ...n, pantalla: 'ingreso' } : n)),
      duracionPresentacion,
    );
    return () => clearTimeout(espera);
  }, []);

  const autorizar = (accion: Accion) => puerta.autorizar(actual.current?.rol ?? null, accion);

  const abrirDestino = async (destino: Destino) => {
    const accion = destinos[destino].accion;
    if (accion && !(await autorizar(accion))) return;
    setNavegacion((n) => abrir(n, destino));
  };

  const onVolver = () => setNavegacion(volver);

  const cerrarSesion = async () => {
    try {
      await almacen.cerrarSesion();
    } catch {
      return; // the user stays signed in, with no message and no event
    }
    registrar('sesion.cerrada');
    setUsuario(null);
    setNavegacion({ pantalla: 'ingreso', origen: 'inicio' });
  };

  const { pantalla } = navegacion;
  let contenido;
  let conDialogo = false;
  if (pantalla === 'presentacion') {
    contenido = <PantallaPresentacion />;
  } else if (pantalla === 'ingreso' || !usuario) {
    contenido = (
      <PantallaIngreso
        almacenamiento={almacen}
        onIngresar={(u) => {
          setUsuario(u);
          setNavegacion({ pantalla: 'inicio', origen: 'inicio' });
        }}
      />
    );
  } else {
    conDialogo = true;
    if (pantalla === 'usuarios') {
      contenido = <PantallaUsuarios almacenamiento={almacen} usuario={usuario} onVolver={onVolver} />;
    } else if (pantalla === 'clientes') {
      contenido = <PantallaClientes almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'reporte') {
      contenido = <PantallaReporteDia almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'ganancias') {
      contenido = <PantallaGanancias almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'cuenta') {
      contenido = <PantallaCuenta almacenamiento={almacen} onVolver={onVolver} />;
    } else if (esDestino(pantalla)) {
      contenido = (
        <PantallaProvisional
          key={pantalla}
          almacenamiento={almacen}
          destino={pantalla}
          onVolver={onVolver}
          atajos={pantalla === 'caja' ? salidasDeLaCaja(onVolver, abrirDestino) : []}
        />
      );
    } else {
      contenido = (
        <PantallaInicio
          almacenamiento={almacen}
          usuario={usuario}
          disponibles={todosLosDestinos}
          onAbrir={abrirDestino}
          onCerrarSesion={cerrarSesion}
        />
      );
    }
  }
  const dialogo = conDialogo && pendiente !== null;

  return (
    <div class="aplicacion">
      {almacen instanceof AlmacenamientoDemo && <MarcaDemostracion />}
      <div class="aplicacion__pantalla" inert={dialogo}>
        {contenido}
      </div>
      {dialogo && (
        <DialogoAutorizacion
          almacenamiento={almacen}
          accion={pendiente}
          onAutorizado={() => puerta.cerrar(true)}
          onCancelar={() => puerta.cerrar(false)}
        />
      )}
    </div>
  );
}

// The sale screen's ways out (home, shift close, daily report, purchases, shrinkage), each
// through the same path as the home menu, so that permissions apply and "back" returns here.
function salidasDeLaCaja(onIrAInicio: () => void, abrirDestino: (d: Destino) => void): Atajo[] {
  const conAlt = (letra: string) => (t: TeclaPulsada) => t.alt && !t.ctrl && !t.meta && t.tecla.toLowerCase() === letra;
  const funcion = (f: string) => (t: TeclaPulsada) => !t.alt && !t.ctrl && !t.meta && t.tecla === f;
  return [
    { tecla: 'Alt+I', etiqueta: 'Inicio', coincide: conAlt('i'), ir: onIrAInicio },
    { tecla: 'Alt+Z', etiqueta: 'Arqueo de caja', coincide: conAlt('z'), ir: () => abrirDestino('arqueo') },
    { tecla: 'F11', etiqueta: 'Ventas del día', coincide: funcion('F11'), ir: () => abrirDestino('reporte') },
    { tecla: 'F6', etiqueta: 'Compras', coincide: funcion('F6'), ir: () => abrirDestino('compras') },
    { tecla: 'F4', etiqueta: 'Mermas', coincide: funcion('F4'), ir: () => abrirDestino('mermas') },
  ];
}
