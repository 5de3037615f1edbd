// A bar of `largo` per cent of its track; the figure beside it says the same in words.
export function Barra({ largo, perdida = false }: { largo: number; perdida?: boolean }) {
  return (
    <span class="barra" aria-hidden="true">
      <span class={`barra__relleno${perdida ? ' barra__relleno--perdida' : ''}`} style={{ width: `${largo}%` }} />
    </span>
  );
}
