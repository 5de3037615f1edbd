// Constants of this installation, fixed in the page.

export const terminalCaja = 'CAJA01';
export const datosLocal = { nombre: 'Mi almacén' } as const;
export const version = '0.2.2';
export const nombreVisible = 'Mercavanti POS';
