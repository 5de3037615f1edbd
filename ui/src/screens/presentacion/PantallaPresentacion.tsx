import logo from '../../assets/logo-mercavanti.png';
import { nombreVisible } from '../../instalacion';

// The start-up screen, shown while the root waits out its minimum time.
export function PantallaPresentacion() {
  return (
    <main class="presentacion">
      <div class="presentacion__contenido" role="status" aria-label="Iniciando Mercavanti POS">
        <img class="presentacion__logo" src={logo} alt="Mercavanti" />
        <p class="presentacion__producto">{nombreVisible} 2.0</p>
        <p class="presentacion__lema">Vende siempre, incluso sin internet.</p>
        <div class="presentacion__pista">
          <div class="presentacion__barra" />
        </div>
      </div>
    </main>
  );
}
