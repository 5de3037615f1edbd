import { useEffect, useRef } from 'preact/hooks';

// False once the component is gone: answers that arrive after it closed are dropped.
export function useVigente(): { readonly current: boolean } {
  const vigente = useRef(true);
  useEffect(
    () => () => {
      vigente.current = false;
    },
    [],
  );
  return vigente;
}
