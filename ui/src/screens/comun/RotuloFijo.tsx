// The label of a button that asks for a second press: it reads otherwise after the first one,
// and the button keeps the width of its longest label (`todos`, every one it may show), so the
// second press lands where the first did. The labels not shown keep their room, unseen and unread.
export function RotuloFijo({ texto, todos }: { texto: string; todos: string[] }) {
  return (
    <span class="rotulo-fijo">
      <span>{texto}</span>
      {todos
        .filter((t) => t !== texto)
        .map((t) => (
          <span key={t} class="rotulo-fijo__otro" aria-hidden="true">
            {t}
          </span>
        ))}
    </span>
  );
}
