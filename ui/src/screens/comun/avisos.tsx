// Notices and the text of a failure: the message of an error object (the demonstration
// throws those), otherwise the rejection as text (the core's sentence, word for word).

export function textoDeFallo(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// `id`: for the field the error names to point at it (aria-describedby).
export function AvisoError({ texto, id }: { texto: string | null; id?: string }) {
  if (!texto) return null;
  return (
    <p id={id} class="aviso aviso--error" role="alert">
      {texto}
    </p>
  );
}

export function AvisoExito({ texto }: { texto: string | null }) {
  if (!texto) return null;
  return (
    <p class="aviso aviso--exito" role="status">
      {texto}
    </p>
  );
}
