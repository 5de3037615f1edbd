import { textoDeFallo } from './avisos';
import { useVigente } from './vigente';

// A screen's save: busy while it runs, its failure shown as the screen's error notice, and
// what follows a success done only while the screen is still shown. `hacer` records (and
// counts the usage event, which is sent even when the screen has closed meanwhile); `listo`
// updates the screen with what it answered.
export function useGuardarConAviso(setOcupado: (ocupado: boolean) => void, setError: (texto: string) => void) {
  const vigente = useVigente();
  return async <T,>(hacer: () => Promise<T>, listo: (valor: T) => void): Promise<void> => {
    setOcupado(true);
    try {
      const valor = await hacer();
      if (!vigente.current) return;
      listo(valor);
    } catch (e) {
      if (vigente.current) setError(textoDeFallo(e));
    } finally {
      if (vigente.current) setOcupado(false);
    }
  };
}
