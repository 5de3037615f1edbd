// The input handler of a field that keeps only some characters: the field shows exactly
// what the state keeps, even when a typed character was dropped.
export function alTeclear(limpiar: (texto: string) => string, fijar: (texto: string) => void) {
  return (e: Event) => {
    const campo = e.currentTarget as HTMLInputElement;
    const limpio = limpiar(campo.value);
    if (campo.value !== limpio) campo.value = limpio;
    fijar(limpio);
  };
}
