import { useState } from 'preact/hooks';

import type { Almacenamiento, Producto } from '../../almacenamiento';
import { DialogoProducto } from '../productos/DialogoProducto';
import type { ProductoGuardado } from './PantallaCaja';

interface Abierto {
  producto: Producto | null;
  codigoBarras: string | null;
  responder: (guardado: ProductoGuardado | null) => void;
}

// The product form the sale screen opens on F7 and F8, held by the host so that the sale
// screen only awaits what was saved (or null when the form was closed).
export function useDialogoProductoCaja(almacenamiento: Almacenamiento) {
  const [abierto, setAbierto] = useState<Abierto | null>(null);

  const abrirProducto = (producto: Producto | null, codigoBarras: string | null) =>
    new Promise<ProductoGuardado | null>((responder) => setAbierto({ producto, codigoBarras, responder }));

  const cerrar = (guardado: ProductoGuardado | null) => {
    abierto?.responder(guardado);
    setAbierto(null);
  };

  const dialogo = abierto && (
    <DialogoProducto
      almacenamiento={almacenamiento}
      producto={abierto.producto}
      {...(abierto.codigoBarras !== null ? { codigoBarrasInicial: abierto.codigoBarras } : {})}
      onGuardado={(producto, nuevo) => cerrar({ producto, nuevo })}
      onCerrar={() => cerrar(null)}
    />
  );
  return { abrirProducto, dialogo };
}
