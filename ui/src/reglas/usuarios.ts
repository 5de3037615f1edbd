// The page's own rules for users: the PIN and the name, checked before anything is sent
// (the core applies the same PIN rule and refuses a weak PIN on its own).

export const reglaPin = { minimo: 4, maximo: 6 } as const;

// What a PIN field keeps while typing: its digits, at most six.
export function limpiarPin(texto: string): string {
  return texto.replace(/[^0-9]/g, '').slice(0, reglaPin.maximo);
}

export function validarPin(pin: string): string | undefined {
  if (!/^[0-9]+$/.test(pin)) return 'El PIN solo lleva números.';
  if (pin.length < reglaPin.minimo || pin.length > reglaPin.maximo) {
    return `El PIN debe tener entre ${reglaPin.minimo} y ${reglaPin.maximo} dígitos.`;
  }
  const d = [...pin].map(Number);
  const paso = d[1] - d[0];
  if (paso >= -1 && paso <= 1 && d.every((x, i) => i === 0 || x - d[i - 1] === paso)) {
    return 'Ese PIN es muy fácil de adivinar. Elige otro.';
  }
  return undefined;
}

export function validarNombreUsuario(nombre: string): string | undefined {
  const largo = [...nombre.trim()].length;
  if (largo < 2) return 'Escribe el nombre (al menos 2 letras).';
  if (largo > 40) return 'El nombre es muy largo (máximo 40).';
  return undefined;
}

// The first letters of the first two words, in upper case (María José Pérez → MJ).
export function iniciales(nombre: string): string {
  return nombre
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((palabra) => [...palabra][0]?.toUpperCase() ?? '')
    .join('');
}
