import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Rol, Usuario } from '../../almacenamiento';
import { etiquetaRol } from '../../navegacion/permisos';
import { validarNombreUsuario, validarPin } from '../../reglas/usuarios';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { useGuardadoFirme } from '../comun/pulsacion';
import { RotuloDeCampo, RotuloFijo } from '../comun/RotuloFijo';
import { alEscribirPin } from '../comun/TecladoPin';

interface Props {
  almacenamiento: Almacenamiento;
  usuario: Usuario;
  onVolver: () => void;
}

interface Formulario {
  id?: string;
  nombre: string;
  rol: Rol;
  activo: boolean;
  pin: string;
}

const kRotulosPin = ['PIN (4 a 6 números)', 'Nuevo PIN (déjalo vacío para no cambiarlo)'];
const kRotulosGuardar = ['Crear usuario', 'Guardar cambios'];

const kVacio: Formulario = { nombre: '', rol: 'cajero', activo: true, pin: '' };

const kRoles: { rol: Rol; descripcion: string }[] = [
  { rol: 'cajero', descripcion: 'Vende, hace su arqueo y registra entradas de dinero.' },
  { rol: 'supervisor', descripcion: 'Además autoriza devoluciones y salidas de dinero, y ve las ventas del día.' },
  { rol: 'administrador', descripcion: 'Todo lo anterior y administra usuarios.' },
];

// Who uses this till and what each may do: the list, and one form that creates a user or
// changes the one being edited.
export function PantallaUsuarios({ almacenamiento, usuario, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [lista, setLista] = useState<Usuario[]>([]);
  const [form, setForm] = useState<Formulario>(kVacio);
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const [guardando, setGuardando] = useState(false);
  const vigente = useRef(true);
  const campoNombre = useRef<HTMLInputElement>(null);

  const cargar = () =>
    almacenamiento.listarUsuarios().then(
      (l) => vigente.current && setLista(l),
      (e) => vigente.current && setError(textoDeFallo(e)),
    );

  // The form's first field, before the first paint: nothing typed at once is lost.
  useLayoutEffect(() => campoNombre.current?.focus(), []);
  useEffect(() => {
    registrar('usuarios.abierto');
    cargar();
    return () => {
      vigente.current = false;
    };
  }, []);

  const cambiar = (cambio: Partial<Formulario>) => {
    setForm((f) => ({ ...f, ...cambio }));
    setError(null);
    setExito(null);
  };

  const editar = (u: Usuario) => {
    setForm({ id: u.id, nombre: u.nombre, rol: u.rol, activo: u.activo, pin: '' });
    setError(null);
    setExito(null);
    campoNombre.current?.focus();
  };

  const firme = useGuardadoFirme();
  const guardar = async (e: Event) => {
    e.preventDefault();
    if (guardando || firme.esEco(e)) return;
    const editando = form.id !== undefined;
    const fallo = validarNombreUsuario(form.nombre) ?? (!editando || form.pin !== '' ? validarPin(form.pin) : undefined);
    if (fallo) {
      setError(fallo);
      return;
    }
    setGuardando(true);
    try {
      if (form.id === undefined) {
        await almacenamiento.crearUsuario({ nombre: form.nombre, rol: form.rol, pin: form.pin });
        registrar('usuarios.usuario_creado', { rol: form.rol });
      } else {
        await almacenamiento.modificarUsuario(form.id, {
          nombre: form.nombre,
          rol: form.rol,
          activo: form.activo,
          ...(form.pin !== '' ? { pin: form.pin } : {}),
        });
        registrar('usuarios.usuario_modificado');
      }
      if (!vigente.current) return;
      const nombre = form.nombre.trim();
      firme.logrado();
      setExito(editando ? `Cambios de ${nombre} guardados.` : `${nombre} ya puede ingresar con su PIN.`);
      setError(null);
      setForm(kVacio);
      cargar();
    } catch (falla) {
      if (vigente.current) setError(textoDeFallo(falla));
    } finally {
      if (vigente.current) setGuardando(false);
    }
  };

  const editando = form.id !== undefined;
  return (
    <MarcoPantalla
      titulo="Usuarios"
      descripcion="Quién usa esta caja y qué puede hacer"
      guia="usuarios"
      registrar={registrar}
      onVolver={onVolver}
    >
      <div class="usuarios">
        <section class="usuarios__lista" data-tutorial="usuarios-lista" aria-label="Usuarios de la caja">
          <table class="tabla">
            <thead>
              <tr>
                <th scope="col">Nombre</th>
                <th scope="col">Rol</th>
                <th scope="col">Estado</th>
                <th scope="col">
                  <span class="solo-lector">Acciones</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {lista.map((u) => (
                <tr key={u.id} class={u.activo ? undefined : 'tabla__fila--inactiva'}>
                  <td>
                    {u.nombre}
                    {u.id === usuario.id ? ' (tú)' : ''}
                  </td>
                  <td>{etiquetaRol[u.rol] ?? u.rol}</td>
                  <td>{u.activo ? 'Activo' : 'Desactivado'}</td>
                  <td class="tabla__accion">
                    <button type="button" class="boton--secundario boton--chico" onClick={() => editar(u)}>
                      Editar<span class="solo-lector"> a {u.nombre}</span>
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>

        <form class="usuarios__formulario tarjeta-panel" data-tutorial="usuarios-formulario" onSubmit={guardar} noValidate>
          <h2>{editando ? `Editar a ${form.nombre}` : 'Nuevo usuario'}</h2>
          <label class="campo">
            <span class="campo__etiqueta">Nombre</span>
            <input
              ref={campoNombre}
              value={form.nombre}
              autoComplete="off"
              onInput={(e) => cambiar({ nombre: e.currentTarget.value })}
            />
          </label>
          <fieldset class="grupo-campos" data-tutorial="usuarios-rol">
            <legend class="campo__etiqueta">Rol</legend>
            <div class="roles">
              {kRoles.map(({ rol, descripcion }) => (
                <label key={rol} class={`rol${form.rol === rol ? ' rol--elegido' : ''}`}>
                  <input type="radio" name="rol" checked={form.rol === rol} onChange={() => cambiar({ rol })} />
                  <span class="rol__texto">
                    <span class="rol__nombre">{etiquetaRol[rol]}</span>
                    <span class="rol__descripcion">{descripcion}</span>
                  </span>
                </label>
              ))}
            </div>
          </fieldset>
          <div class="campo">
            <RotuloDeCampo
              texto={editando ? 'Nuevo PIN (déjalo vacío para no cambiarlo)' : 'PIN (4 a 6 números)'}
              todos={kRotulosPin}
              para="usuarios-pin"
            />
            <input
              id="usuarios-pin"
              class="campo__pin"
              type="password"
              inputMode="numeric"
              autoComplete="off"
              value={form.pin}
              onInput={alEscribirPin((pin) => cambiar({ pin }))}
            />
          </div>
          {/* Its room is kept in a new user's form too: saving an edit, which empties the form,
              leaves the button where it was. */}
          <label class={editando ? 'casilla' : 'casilla usuarios__sin-casilla'}>
            <input
              type="checkbox"
              checked={form.activo}
              disabled={!editando}
              onChange={(e) => cambiar({ activo: e.currentTarget.checked })}
            />
            Activo (si lo desactivas ya no puede ingresar)
          </label>
          {/* Its room is kept, so a message never moves the buttons. */}
          <div class="ranura-aviso">
            <AvisoError texto={error} />
            <AvisoExito texto={exito} />
          </div>
          <div class="formulario__botones">
            {editando && (
              <button
                type="button"
                class="boton--contorno"
                onClick={() => {
                  setForm(kVacio);
                  setError(null);
                  setExito(null);
                }}
              >
                Cancelar
              </button>
            )}
            <button type="submit" class="boton" disabled={guardando}>
              <RotuloFijo texto={editando ? 'Guardar cambios' : 'Crear usuario'} todos={kRotulosGuardar} />
            </button>
          </div>
        </form>
      </div>
    </MarcoPantalla>
  );
}
