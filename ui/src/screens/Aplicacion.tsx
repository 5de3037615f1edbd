import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { AlmacenamientoDemo, elegirAlmacenamiento, type Almacenamiento, type Usuario } from '../almacenamiento';
import { pantallaReiniciada } from '../almacenamiento/puente';
import { abrir, navegacionInicial, volver, type EstadoNavegacion } from '../navegacion/navegacion';
import { destinos, todosLosDestinos, type Accion, type Destino } from '../navegacion/permisos';
import { PuertaAutorizacion } from '../navegacion/puerta';
import { remitente } from '../uso/eventos';
import { PantallaArqueo } from './arqueo/PantallaArqueo';
import { useDialogoProductoCaja } from './caja/dialogoProductoCaja';
import { PantallaCaja } from './caja/PantallaCaja';
import { PantallaClientes } from './clientes/PantallaClientes';
import { DialogoAutorizacion } from './comun/DialogoAutorizacion';
import { MarcaDemostracion } from './comun/MarcaDemostracion';
import { PantallaCompras } from './compras/PantallaCompras';
import { PantallaPagos } from './compras/PantallaPagos';
import { VistaInsignia } from './cuenta/InsigniaSincronizacion';
import { PantallaCuenta } from './cuenta/PantallaCuenta';
import { PantallaIngreso } from './ingreso/PantallaIngreso';
import { PantallaInicio } from './inicio/PantallaInicio';
import { PantallaInventario } from './inventario/PantallaInventario';
import { PantallaMermas } from './inventario/PantallaMermas';
import { PantallaSugeridos } from './inventario/PantallaSugeridos';
import { PantallaPresentacion } from './presentacion/PantallaPresentacion';
import { PantallaProductos } from './productos/PantallaProductos';
import { PantallaPromociones } from './promociones/PantallaPromociones';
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
  // A page the window loaded again after its web process ended goes straight to the sign-in,
  // which says so until someone signs in.
  const [reiniciada, setReiniciada] = useState(pantallaReiniciada);
  const [navegacion, setNavegacion] = useState<EstadoNavegacion>(() =>
    reiniciada ? { ...navegacionInicial, pantalla: 'ingreso' } : navegacionInicial,
  );
  const [usuario, setUsuario] = useState<Usuario | null>(null);
  const [pendiente, setPendiente] = useState<Accion | null>(null);
  const [puerta] = useState(() => new PuertaAutorizacion(setPendiente, registrar));
  const productoEnCaja = useDialogoProductoCaja(almacen);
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
        reiniciada={reiniciada}
        onIngresar={(u) => {
          setReiniciada(false);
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
    } else if (pantalla === 'productos') {
      contenido = <PantallaProductos almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'promociones') {
      contenido = <PantallaPromociones almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'compras') {
      contenido = <PantallaCompras almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'pagos') {
      contenido = <PantallaPagos almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'mermas') {
      contenido = <PantallaMermas almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'inventario') {
      contenido = <PantallaInventario almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'sugeridos') {
      contenido = <PantallaSugeridos almacenamiento={almacen} onVolver={onVolver} />;
    } else if (pantalla === 'caja') {
      // Its ways out go through the same path as the home menu, so that permissions apply
      // and "back" returns here.
      contenido = (
        <PantallaCaja
          almacenamiento={almacen}
          usuario={usuario}
          autorizar={autorizar}
          onIrAInicio={onVolver}
          onAbrirArqueo={() => abrirDestino('arqueo')}
          onAbrirReporte={() => abrirDestino('reporte')}
          onAbrirCompras={() => abrirDestino('compras')}
          onAbrirMermas={() => abrirDestino('mermas')}
          abrirProducto={productoEnCaja.abrirProducto}
          insignia={(estado) => <VistaInsignia estado={estado} />}
        />
      );
    } else if (pantalla === 'arqueo') {
      contenido = <PantallaArqueo almacenamiento={almacen} onVolver={onVolver} />;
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
        {pantalla === 'caja' && productoEnCaja.dialogo}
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
