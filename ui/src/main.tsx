import '@fontsource-variable/inter';
import './estilos.css';

import { render } from 'preact';

import { Aplicacion } from './screens/Aplicacion';

const raiz = document.getElementById('raiz');
if (!raiz) throw new Error('No existe el elemento #raiz');

// The first screen is laid out in the page's own font: drawn first in a fallback one, its text
// would take other room, and its keys would move when the font came (a page the window loaded
// again opens on the sign-in). A font that cannot load holds the page back for a moment only.
const fuente = document.fonts.load('16px "Inter Variable"', 'AaÁáÑñ$0');
const tope = new Promise((listo) => setTimeout(listo, 1000));
Promise.race([fuente, tope])
  .catch(() => undefined)
  .then(() => render(<Aplicacion />, raiz));
