// Users and sign-in of the demonstration: PINs in memory, no count of attempts, no lock-out.

import type { AlmacenamientoUsuarios } from '../almacenamiento';
import { tienePermiso, type Accion } from '../../navegacion/permisos';
import type * as R from '../../registros';
import { validarNombreUsuario, validarPin } from '../../reglas/usuarios';
import { espanol, type EstadoDemo, type UsuarioDemo } from './estado';

function comoUsuario(u: UsuarioDemo): R.Usuario {
  return { id: u.id, nombre: u.nombre, rol: u.rol, activo: u.activo };
}

// The starting users skip the administrator check: nobody has signed in yet.
export function agregarUsuario(e: EstadoDemo, u: R.NuevoUsuario, comprobarAdministrador: boolean): R.Usuario {
  const fallo = validarNombreUsuario(u.nombre) ?? validarPin(u.pin);
  if (fallo) throw new Error(fallo);
  if (comprobarAdministrador && e.usuarios.length > 0 && e.sesion?.rol !== 'administrador') {
    throw new Error('Solo un administrador puede administrar usuarios');
  }
  if (e.usuarios.length === 0 && u.rol !== 'administrador') throw new Error('El primer usuario debe ser administrador.');
  if (e.usuarios.some((x) => x.activo && x.pin === u.pin)) throw new Error('Ese PIN no está disponible. Elige otro.');
  const nuevo: UsuarioDemo = {
    id: `usuario-${e.usuarios.length + 1}`,
    nombre: u.nombre.trim(),
    rol: u.rol as R.Rol,
    activo: true,
    pin: u.pin,
  };
  e.usuarios.push(nuevo);
  return comoUsuario(nuevo);
}

export function usuariosDemo(e: EstadoDemo): AlmacenamientoUsuarios {
  return {
    async hayUsuarios(): Promise<boolean> {
      return e.usuarios.length > 0;
    },

    async listarUsuarios(): Promise<R.Usuario[]> {
      return [...e.usuarios]
        .sort((a, b) => Number(b.activo) - Number(a.activo) || espanol.compare(a.nombre, b.nombre))
        .map(comoUsuario);
    },

    async crearUsuario(usuario: R.NuevoUsuario): Promise<R.Usuario> {
      return agregarUsuario(e, usuario, true);
    },

    async modificarUsuario(id: string, cambios: R.CambiosUsuario): Promise<R.Usuario> {
      const u = e.usuarios.find((x) => x.id === id);
      if (!u) throw new Error('El usuario no existe');
      const pin = cambios.pin ?? undefined;
      const fallo = validarNombreUsuario(cambios.nombre) ?? (pin !== undefined ? validarPin(pin) : undefined);
      if (fallo) throw new Error(fallo);
      const dejaDeSerAdministrador = cambios.rol !== 'administrador' || !cambios.activo;
      if (
        u.activo &&
        u.rol === 'administrador' &&
        dejaDeSerAdministrador &&
        !e.usuarios.some((x) => x !== u && x.activo && x.rol === 'administrador')
      ) {
        throw new Error('Debe quedar al menos un administrador activo.');
      }
      if (pin !== undefined && e.usuarios.some((x) => x !== u && x.activo && x.pin === pin)) {
        throw new Error('Ese PIN no está disponible. Elige otro.');
      }
      u.nombre = cambios.nombre.trim();
      u.rol = cambios.rol as R.Rol;
      u.activo = cambios.activo;
      if (pin !== undefined) u.pin = pin;
      return comoUsuario(u);
    },

    async iniciarSesion(id: string, pin: string): Promise<R.Usuario> {
      const u = e.usuarios.find((x) => x.id === id && x.activo && x.pin === pin);
      if (!u) throw new Error('PIN incorrecto');
      e.sesion = u;
      return comoUsuario(u);
    },

    async cerrarSesion(): Promise<null> {
      e.sesion = null;
      return null;
    },

    async autorizar(accion: string, pin: string): Promise<R.Usuario | null> {
      const u = e.usuarios.find((x) => x.activo && x.pin === pin && tienePermiso(x.rol, accion as Accion));
      return u ? comoUsuario(u) : null;
    },
  };
}
