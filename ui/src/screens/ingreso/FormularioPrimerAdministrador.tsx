import { useEffect, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Usuario } from '../../almacenamiento';
import logo from '../../assets/logo-mercavanti.png';
import { validarNombreUsuario, validarPin } from '../../reglas/usuarios';
import { AvisoError, textoDeFallo } from '../comun/avisos';
import { alEscribirPin } from '../comun/TecladoPin';

interface Props {
  almacenamiento: Almacenamiento;
  onCreado: (usuario: Usuario) => void;
}

// A new till: the first person creates the administrator and is signed in with it.
export function FormularioPrimerAdministrador({ almacenamiento, onCreado }: Props) {
  const [nombre, setNombre] = useState('');
  const [pin, setPin] = useState('');
  const [repetido, setRepetido] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [enviando, setEnviando] = useState(false);
  const campoNombre = useRef<HTMLInputElement>(null);

  useEffect(() => campoNombre.current?.focus(), []);

  const enviar = async (e: Event) => {
    e.preventDefault();
    if (enviando) return;
    const fallo =
      validarNombreUsuario(nombre) ?? validarPin(pin) ?? (pin !== repetido ? 'Los dos PIN no coinciden.' : undefined);
    if (fallo) {
      setError(fallo);
      return;
    }
    setEnviando(true);
    try {
      const creado = await almacenamiento.crearUsuario({ nombre, rol: 'administrador', pin });
      const usuario = await almacenamiento.iniciarSesion(creado.id, pin);
      onCreado(usuario);
    } catch (falla) {
      setError(textoDeFallo(falla));
      setEnviando(false);
    }
  };

  return (
    <form class="tarjeta tarjeta--primer-admin" onSubmit={enviar} noValidate>
      <img class="tarjeta__logo" src={logo} alt="Mercavanti" />
      <h1>Bienvenido a tu nueva caja</h1>
      <p>Primero crea el usuario administrador: podrá crear a los demás.</p>
      <label class="campo">
        <span class="campo__etiqueta">Tu nombre</span>
        <input ref={campoNombre} value={nombre} autoComplete="off" onInput={(e) => setNombre(e.currentTarget.value)} />
      </label>
      <div class="campos-pin">
        <label class="campo">
          <span class="campo__etiqueta">PIN (4 a 6 números)</span>
          <input
            class="campo__pin"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            value={pin}
            onInput={alEscribirPin(setPin)}
          />
        </label>
        <label class="campo">
          <span class="campo__etiqueta">Repite el PIN</span>
          <input
            class="campo__pin"
            type="password"
            inputMode="numeric"
            autoComplete="off"
            value={repetido}
            onInput={alEscribirPin(setRepetido)}
          />
        </label>
      </div>
      <p class="pista">
        No uses tu fecha de nacimiento ni números seguidos. El PIN no se puede recuperar: si lo olvidas, otro
        administrador puede cambiarlo.
      </p>
      {/* Its room is kept: the centred card does not move when a message comes. */}
      <div class="ranura-aviso">
        <AvisoError texto={error} />
      </div>
      <button type="submit" class="boton boton--ancho" disabled={enviando}>
        Crear administrador y entrar
      </button>
    </form>
  );
}
