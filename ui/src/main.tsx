import '@fontsource-variable/inter';
import './estilos.css';

import { render } from 'preact';

import { Aplicacion } from './screens/Aplicacion';

const raiz = document.getElementById('raiz');
if (!raiz) throw new Error('No existe el elemento #raiz');
render(<Aplicacion />, raiz);
