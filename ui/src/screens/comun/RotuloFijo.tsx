// The label of a button that asks for a second press: it reads otherwise after the first one,
// and the button keeps the width of its longest label (`todos`, every one it may show), so the
// second press lands where the first did. The labels not shown keep their room, unseen and unread.
export function RotuloFijo({ texto, todos }: { texto: string; todos: string[] }) {
  return (
    <span class="rotulo-fijo">
      <span>{texto}</span>
      <Otros texto={texto} todos={todos} />
    </span>
  );
}

// A field's label that reads otherwise with a choice made (a unit, editing or creating): it
// keeps the room of its longest text, so that the field and all below stay where they were.
// The label names the field `para` (its id) with the text shown only.
export function RotuloDeCampo({ texto, todos, para }: { texto: string; todos: string[]; para: string }) {
  return (
    <span class="campo__etiqueta rotulo-fijo rotulo-fijo--campo">
      <label for={para}>{texto}</label>
      <Otros texto={texto} todos={todos} />
    </span>
  );
}

function Otros({ texto, todos }: { texto: string; todos: string[] }) {
  return (
    <>
      {todos
        .filter((t) => t !== texto)
        .map((t) => (
          <span key={t} class="rotulo-fijo__otro" aria-hidden="true">
            {t}
          </span>
        ))}
    </>
  );
}
