import type { Almacenamiento, ProductoEnGrupo } from '../../almacenamiento';
import type { GrupoBorrador } from '../../reglas/promociones';
import { alEscribir, soloDigitos, useBuscador } from '../productos/buscador';

interface Props {
  almacenamiento: Almacenamiento;
  grupo: GrupoBorrador;
  numero: number; // from 1
  onCambiar: (cambios: Partial<Omit<GrupoBorrador, 'clave'>>) => void;
  onQuitar?: () => void; // only while the promotion has more than one group
}

// One group of a promotion: how many units the customer takes from which products.
export function EditorGrupo({ almacenamiento, grupo, numero, onCambiar, onQuitar }: Props) {
  const buscador = useBuscador(almacenamiento, 8);
  const ofrecidos = buscador.resultados.filter((p) => !grupo.productos.some((g) => g.id === p.id));

  const agregar = (p: ProductoEnGrupo) => {
    onCambiar({ productos: [...grupo.productos, { id: p.id, codigo: p.codigo, nombre: p.nombre }] });
    buscador.limpiar();
  };

  return (
    <fieldset class="grupo-promocion" data-grupo={grupo.clave}>
      <legend>Grupo {numero}</legend>
      <div class="grupo-promocion__fila">
        <label class="campo campo--ancho">
          <span class="campo__etiqueta">Nombre del grupo {numero}</span>
          <input
            value={grupo.nombre}
            maxLength={30}
            placeholder="Jugo"
            autoComplete="off"
            onInput={(e) => onCambiar({ nombre: e.currentTarget.value })}
          />
        </label>
        <label class="campo campo--corto">
          <span class="campo__etiqueta">Unidades del grupo {numero}</span>
          <input
            value={grupo.cantidad}
            inputMode="numeric"
            autoComplete="off"
            onInput={alEscribir(soloDigitos, (cantidad) => onCambiar({ cantidad }))}
          />
        </label>
      </div>
      {grupo.productos.length > 0 && (
        <ul class="lista-reglas" aria-label={`Productos del grupo ${numero}`}>
          {grupo.productos.map((p) => (
            <li key={p.id}>
              <span>
                {p.nombre} <small>{p.codigo}</small>
              </span>
              <button
                type="button"
                class="boton--contorno boton--icono"
                aria-label={`Quitar ${p.nombre} del grupo ${numero}`}
                onClick={() => onCambiar({ productos: grupo.productos.filter((x) => x.id !== p.id) })}
              >
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}
      <label class="campo">
        <span class="campo__etiqueta">Agregar producto al grupo {numero}</span>
        <input
          value={buscador.texto}
          placeholder="Busca por descripción o código"
          autoComplete="off"
          onInput={(e) => buscador.buscar(e.currentTarget.value)}
        />
      </label>
      {ofrecidos.length > 0 && (
        <ul class="resultados" aria-label={`Resultados del grupo ${numero}`}>
          {ofrecidos.map((p) => (
            <li key={p.id}>
              <button type="button" class="boton--contorno resultados__boton" onClick={() => agregar(p)}>
                {p.nombre} <small>{p.codigo}</small>
              </button>
            </li>
          ))}
        </ul>
      )}
      {/* Its room is kept while the group is the only one: a group added or removed moves
          none of this one's fields. */}
      <div class={onQuitar ? 'formulario__botones' : 'formulario__botones grupo-promocion__sin-quitar'}>
        <button type="button" class="boton--contorno boton--chico" disabled={!onQuitar} onClick={onQuitar}>
          Quitar este grupo
        </button>
      </div>
    </fieldset>
  );
}
