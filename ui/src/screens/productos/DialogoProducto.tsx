import type { Almacenamiento, Producto } from '../../almacenamiento';
import { useAmbitoTeclado } from '../../teclado/ambitos';
import { FormularioProducto } from './FormularioProducto';

export interface PropsDialogoProducto {
  almacenamiento: Almacenamiento;
  producto: Producto | null; // null: a new product
  codigoBarrasInicial?: string;
  onGuardado: (producto: Producto, nuevo: boolean) => void;
  onCerrar: () => void;
}

// The product form over the screen that opened it (the sale screen's F7 and F8). Every key
// stays in the dialog; Esc closes it. It never closes by itself after a save: the host
// does, in `onGuardado`.
export function DialogoProducto({ almacenamiento, producto, codigoBarrasInicial, onGuardado, onCerrar }: PropsDialogoProducto) {
  useAmbitoTeclado((t) => {
    if (t.tecla !== 'Escape') return false;
    onCerrar();
    return true;
  }, true);

  const nombre = producto ? 'Modificar producto' : 'Nuevo producto';
  return (
    <div class="fondo-dialogo">
      <div class="dialogo dialogo--producto" role="dialog" aria-modal="true" aria-label={nombre}>
        <h2>{producto ? `Modificar ${producto.nombre}` : 'Nuevo producto'}</h2>
        <FormularioProducto
          almacenamiento={almacenamiento}
          producto={producto}
          {...(codigoBarrasInicial !== undefined ? { codigoBarrasInicial } : {})}
          onGuardado={onGuardado}
          onCancelar={onCerrar}
        />
      </div>
    </div>
  );
}
