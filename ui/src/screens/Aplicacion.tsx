import { useEffect, useState } from 'preact/hooks';

import { elegirAlmacenamiento, type Almacenamiento, type Usuario } from '../almacenamiento';
import { PantallaIngreso } from './ingreso/PantallaIngreso';
import { PantallaPresentacion } from './presentacion/PantallaPresentacion';

interface Props {
  almacenamiento?: Almacenamiento;
  duracionPresentacion?: number;
}

type Pantalla = 'presentacion' | 'ingreso' | 'inicio';

// The root: the screen shown and the signed-in user. The storage is chosen once, when the
// root is first made, unless one is handed in.
export function Aplicacion({ almacenamiento, duracionPresentacion = 1600 }: Props) {
  const [almacen] = useState<Almacenamiento>(() => almacenamiento ?? elegirAlmacenamiento());
  const [pantalla, setPantalla] = useState<Pantalla>('presentacion');
  const [usuario, setUsuario] = useState<Usuario | null>(null);

  useEffect(() => {
    const espera = setTimeout(() => setPantalla('ingreso'), duracionPresentacion);
    return () => clearTimeout(espera);
  }, []);

  if (pantalla === 'presentacion') return <PantallaPresentacion />;
  if (pantalla === 'ingreso' || !usuario) {
    return (
      <PantallaIngreso
        almacenamiento={almacen}
        onIngresar={(u) => {
          setUsuario(u);
          setPantalla('inicio');
        }}
      />
    );
  }
  return null;
}
