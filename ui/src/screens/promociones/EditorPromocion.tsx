import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

import type { Almacenamiento } from '../../almacenamiento';
import { grupoVacio, type BorradorPromocion, type GrupoBorrador } from '../../reglas/promociones';
import { CampoFecha } from '../comun/CampoFecha';
import { alEscribir, soloDigitos } from '../productos/buscador';
import { EditorGrupo } from './EditorGrupo';

interface Props {
  almacenamiento: Almacenamiento;
  borrador: BorradorPromocion;
  onCambiar: (borrador: BorradorPromocion) => void;
  onGuardar: (borrador: BorradorPromocion) => void;
  onCancelar: () => void;
  aviso?: ComponentChildren; // the screen's notice line, beside the buttons it answers
}

// The working copy of one promotion; every change goes up at once, nothing is saved
// until "Guardar promoción" (or Enter in a field).
export function EditorPromocion({ almacenamiento, borrador, onCambiar, onGuardar, onCancelar, aviso }: Props) {
  const campoNombre = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => campoNombre.current?.focus(), [borrador.id]);

  const cambiar = (cambios: Partial<BorradorPromocion>) => onCambiar({ ...borrador, ...cambios });
  const cambiarGrupo = (clave: string, cambios: Partial<GrupoBorrador>) =>
    cambiar({ grupos: borrador.grupos.map((g) => (g.clave === clave ? { ...g, ...cambios } : g)) });

  // The new group's name takes the next keys; focusing it scrolls it into view above the
  // pinned buttons, which do not move.
  const grupoNuevo = useRef<string | null>(null);
  const gruposRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (grupoNuevo.current === null) return;
    const clave = grupoNuevo.current;
    grupoNuevo.current = null;
    gruposRef.current?.querySelector<HTMLInputElement>(`[data-grupo="${clave}"] input`)?.focus();
  });
  const agregarGrupo = () => {
    const nuevo = grupoVacio();
    grupoNuevo.current = nuevo.clave;
    cambiar({ grupos: [...borrador.grupos, nuevo] });
  };

  const titulo = borrador.nombre.trim() || 'Nueva promoción';
  const varios = borrador.grupos.length > 1;
  return (
    <form
      class="editor-promocion"
      aria-label="Promoción"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        onGuardar(borrador);
      }}
    >
      <h2>{titulo}</h2>
      <div class="editor-promocion__datos">
        <label class="campo campo--ancho">
          <span class="campo__etiqueta">Nombre</span>
          <input
            ref={campoNombre}
            value={borrador.nombre}
            maxLength={60}
            placeholder="Jugo + galleta"
            autoComplete="off"
            onInput={(e) => cambiar({ nombre: e.currentTarget.value })}
          />
        </label>
        <label class="campo">
          <span class="campo__etiqueta">Precio de la promoción</span>
          <input
            value={borrador.precio}
            inputMode="numeric"
            autoComplete="off"
            onInput={alEscribir(soloDigitos, (precio) => cambiar({ precio }))}
          />
        </label>
        <label class="campo">
          <span class="campo__etiqueta">Desde (opcional)</span>
          <CampoFecha valor={borrador.desde} onCambiar={(desde) => cambiar({ desde })} />
        </label>
        <label class="campo">
          <span class="campo__etiqueta">Hasta (opcional)</span>
          <CampoFecha valor={borrador.hasta} onCambiar={(hasta) => cambiar({ hasta })} />
        </label>
      </div>
      <div class="editor-promocion__grupos" data-tutorial="promociones-grupos" ref={gruposRef}>
        {borrador.grupos.map((g, i) => (
          <EditorGrupo
            key={g.clave}
            almacenamiento={almacenamiento}
            grupo={g}
            numero={i + 1}
            onCambiar={(cambios) => cambiarGrupo(g.clave, cambios)}
            {...(varios ? { onQuitar: () => cambiar({ grupos: borrador.grupos.filter((x) => x.clave !== g.clave) }) } : {})}
          />
        ))}
      </div>
      {/* At the foot of the panel, in view however long the promotion: a notice takes room
          above the buttons, which stay where they are. */}
      <div class="editor-promocion__pie">
        {aviso}
        <div class="formulario__botones">
          {/* Here, pinned with the others, it stays under the hand however many groups it
              adds; each new group comes at the end of the list, into view. */}
          <button type="button" class="boton--secundario editor-promocion__agregar" onClick={agregarGrupo}>
            Agregar otro grupo
          </button>
          <button type="button" class="boton--contorno" onClick={onCancelar}>
            Cancelar
          </button>
          <button type="submit" class="boton">
            Guardar promoción
          </button>
        </div>
      </div>
    </form>
  );
}
