import type { Rol } from '../../almacenamiento';

export const etiquetaRol: Record<Rol, string> = {
  administrador: 'Administrador',
  supervisor: 'Supervisor',
  cajero: 'Cajero',
};
