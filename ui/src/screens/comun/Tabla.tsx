import type { ComponentChildren } from 'preact';

// A column's heading: its text, or the text with the class of its cells ("numero", "cifra")
// and a hint shown on hover.
export type Columna = string | { titulo: ComponentChildren; clase?: string; pista?: string };

export interface PropsTabla<T> {
  clase?: string;
  columnas: readonly Columna[];
  filas: readonly T[];
  // One `<tr>` a row, with its own key.
  fila: (valor: T, indice: number) => ComponentChildren;
  // Shown instead of the table when there are no rows.
  vacia?: string;
  'aria-label'?: string;
  'aria-labelledby'?: string;
}

// The screens' plain list table: one heading row of columns, then a row for each value.
export function Tabla<T>({ clase = 'tabla', columnas, filas, fila, vacia, ...aria }: PropsTabla<T>) {
  if (vacia !== undefined && filas.length === 0) return <p class="pista">{vacia}</p>;
  return (
    <table class={clase} {...aria}>
      <thead>
        <tr>
          {columnas.map((c, i) =>
            typeof c === 'string' ? (
              <th key={i} scope="col">
                {c}
              </th>
            ) : (
              <th key={i} scope="col" class={c.clase} title={c.pista}>
                {c.titulo}
              </th>
            ),
          )}
        </tr>
      </thead>
      <tbody>{filas.map(fila)}</tbody>
    </table>
  );
}

// The last cell of a line being entered (a purchase's, a shrinkage's): the button that
// removes that line.
export function CeldaQuitar({ nombre, onQuitar }: { nombre: string; onQuitar: () => void }) {
  return (
    <td class="tabla__accion">
      <button type="button" class="boton--contorno boton--chico" aria-label={`Quitar ${nombre}`} onClick={onQuitar}>
        ✕
      </button>
    </td>
  );
}
