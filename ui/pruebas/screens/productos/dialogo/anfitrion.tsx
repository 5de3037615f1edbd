// A stand-in for the sale screen that hosts the product dialog on F7 (new) and F8 (the
// chosen product), as the till does: its own key scope below the dialog's, a list of the
// keys that reached it, and what the dialog reported.

import '@fontsource-variable/inter';
import '../../../../src/estilos.css';

import { render } from 'preact';
import { useState } from 'preact/hooks';

import { elegirAlmacenamiento, type Producto } from '../../../../src/almacenamiento';
import { DialogoProducto } from '../../../../src/screens/productos/DialogoProducto';
import { useAmbitoTeclado } from '../../../../src/teclado/ambitos';

const parametros = new URLSearchParams(location.search);
const codigoBarras = parametros.get('codigoBarras');

function Anfitrion() {
  const [almacenamiento] = useState(elegirAlmacenamiento);
  const [elegido, setElegido] = useState<Producto | null>(null);
  const [dialogo, setDialogo] = useState<'nuevo' | 'editar' | null>(null);
  const [teclas, setTeclas] = useState<string[]>([]);
  const [informe, setInforme] = useState('');

  useAmbitoTeclado((t) => {
    setTeclas((l) => [...l, t.tecla]);
    if (t.tecla === 'F7') setDialogo('nuevo');
    if (t.tecla === 'F8' && elegido) setDialogo('editar');
    return true;
  });

  return (
    <main class="pantalla">
      <h1>Caja de prueba</h1>
      <p>
        Teclas de la caja: <output aria-label="Teclas de la caja">{teclas.join(' ')}</output>
      </p>
      <p>
        Guardado: <output aria-label="Guardado">{informe}</output>
      </p>
      {dialogo && (
        <DialogoProducto
          almacenamiento={almacenamiento}
          producto={dialogo === 'editar' ? elegido : null}
          {...(dialogo === 'nuevo' && codigoBarras ? { codigoBarrasInicial: codigoBarras } : {})}
          onGuardado={(p, nuevo) => {
            setInforme(`${nuevo ? 'nuevo' : 'cambiado'} ${p.codigo} ${p.nombre} ${p.precioUnitario}`);
            setElegido(p);
            setDialogo(null);
          }}
          onCerrar={() => setDialogo(null)}
        />
      )}
    </main>
  );
}

render(<Anfitrion />, document.getElementById('raiz')!);
