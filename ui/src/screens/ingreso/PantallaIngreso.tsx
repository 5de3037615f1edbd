import { useEffect, useState } from 'preact/hooks';

import type { Almacenamiento, Usuario } from '../../almacenamiento';
import logo from '../../assets/logo-mercavanti.png';
import { datosLocal } from '../../instalacion';
import { etiquetaRol } from './roles';

interface Props {
  almacenamiento: Almacenamiento;
  onIngresar: (usuario: Usuario) => void;
}

// The first letters of the first two words, in upper case (María José Pérez → MJ).
export function iniciales(nombre: string): string {
  return nombre
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((palabra) => palabra.charAt(0).toUpperCase())
    .join('');
}

function textoDeFallo(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The sign-in: who is at the till. The PIN keypad and the first-administrator form join
// it with the rest of the sign-in.
export function PantallaIngreso({ almacenamiento }: Props) {
  const [usuarios, setUsuarios] = useState<Usuario[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [elegido, setElegido] = useState<Usuario | null>(null);

  useEffect(() => {
    let vigente = true;
    almacenamiento.listarUsuarios().then(
      (lista) => {
        if (!vigente) return;
        const activos = lista.filter((u) => u.activo);
        setUsuarios(activos);
        if (activos.length === 1) setElegido(activos[0]);
      },
      (e) => vigente && setError(textoDeFallo(e)),
    );
    return () => {
      vigente = false;
    };
  }, [almacenamiento]);

  if (error !== null) {
    return (
      <main class="ingreso">
        <p class="aviso aviso--error" role="alert">
          {error}
        </p>
      </main>
    );
  }
  if (usuarios === null) return <main class="ingreso" />;
  if (usuarios.length === 0) {
    return (
      <main class="ingreso">
        <section class="tarjeta">
          <img class="tarjeta__logo" src={logo} alt="Mercavanti" />
          <h1>Bienvenido a tu nueva caja</h1>
          <p>Primero crea el usuario administrador: podrá crear a los demás.</p>
        </section>
      </main>
    );
  }
  return (
    <main class="ingreso">
      <section class="tarjeta">
        <img class="tarjeta__logo" src={logo} alt="Mercavanti" />
        <h1>¡Hola! ¿Quién atiende?</h1>
        <p class="tarjeta__local">{datosLocal.nombre}</p>
        <div class="fichas">
          {usuarios.map((u, idx) => (
            <button
              key={u.id}
              type="button"
              class={`ficha${elegido?.id === u.id ? ' ficha--elegida' : ''}`}
              aria-pressed={elegido?.id === u.id}
              onClick={() => setElegido(u)}
            >
              <span class={`ficha__inicial${idx % 2 ? ' ficha__inicial--acento' : ''}`}>{iniciales(u.nombre)}</span>
              <span class="ficha__nombre">{u.nombre}</span>
              <span class="ficha__rol">{etiquetaRol[u.rol]}</span>
            </button>
          ))}
        </div>
        {elegido ? <p>PIN de {elegido.nombre}</p> : <p class="pista">Toca tu nombre para ingresar.</p>}
      </section>
    </main>
  );
}
