// The synchronisation badge on a page of its own, as the sale screen's header holds it: on
// the adapter when the test put the bridge in, else on the demonstration storage. Pressing
// it counts the presses, so the test can see `onAbrir` called.

import '../../../../src/estilos.css';

import { render } from 'preact';
import { useState } from 'preact/hooks';

import { elegirAlmacenamiento } from '../../../../src/almacenamiento';
import { InsigniaSincronizacion } from '../../../../src/screens/cuenta/InsigniaSincronizacion';

const almacenamiento = elegirAlmacenamiento();

function Banco() {
  const [abierta, setAbierta] = useState(0);
  const [refresco, setRefresco] = useState(0);
  return (
    <main class="pantalla">
      <header class="pantalla__cabecera">
        <h1 class="pantalla__titulo">CAJA</h1>
        <InsigniaSincronizacion almacenamiento={almacenamiento} onAbrir={() => setAbierta((n) => n + 1)} refrescar={refresco} />
      </header>
      <p>Abierta {abierta} veces</p>
      <button type="button" class="boton" onClick={() => setRefresco((n) => n + 1)}>
        Vender
      </button>
    </main>
  );
}

render(<Banco />, document.getElementById('raiz')!);
