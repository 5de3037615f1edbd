// Shown on every screen while the page runs on the demonstration storage.
export function MarcaDemostracion() {
  return (
    <p class="marca-demo" role="note">
      Modo demostración: nada de lo que hagas se guarda
    </p>
  );
}
