// The small key badge shown beside every button that has a shortcut.
export function Tecla({ children }: { children: string }) {
  return <kbd class="tecla">{children}</kbd>;
}
