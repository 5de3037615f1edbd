import { describe, expect, it } from 'vitest';

import { TurnosEnOrden } from '../../src/teclado/turno';

// A promise the test answers when it chooses, as the core answers when it can.
function respuesta() {
  let responder!: () => void;
  const promesa = new Promise<void>((r) => (responder = r));
  return { promesa, responder };
}

const despues = () => new Promise((r) => setTimeout(r, 0));

describe('keys in their turn', () => {
  it('holds every key behind one that waits on the core, then runs them in order on what it left', async () => {
    const hechas: string[] = [];
    const nucleo = respuesta();
    let estado = 'codigo';
    const turnos = new TurnosEnOrden<string>((tecla) => {
      hechas.push(`${tecla}@${estado}`);
      if (tecla === 'Enter' && estado === 'codigo') return nucleo.promesa.then(() => void (estado = 'cantidad'));
    });
    turnos.poner('7');
    turnos.poner('Enter');
    expect(turnos.libre).toBe(false);
    for (const t of ['7', '8', 'Enter']) turnos.poner(t);
    await despues();
    expect(hechas).toEqual(['7@codigo', 'Enter@codigo']);
    nucleo.responder();
    await despues();
    expect(hechas).toEqual(['7@codigo', 'Enter@codigo', '7@cantidad', '8@cantidad', 'Enter@cantidad']);
    expect(turnos.libre).toBe(true);
  });

  it('acts at once, in the same call, while nothing waits', () => {
    const hechas: number[] = [];
    const turnos = new TurnosEnOrden<number>((n) => void hechas.push(n));
    turnos.poner(1);
    expect(hechas).toEqual([1]);
    expect(turnos.libre).toBe(true);
  });

  it('goes on after a key whose work failed or threw', async () => {
    const hechas: string[] = [];
    const turnos = new TurnosEnOrden<string>((t) => {
      hechas.push(t);
      if (t === 'lanza') throw new Error('falla');
      if (t === 'rechaza') return Promise.reject(new Error('el núcleo no respondió'));
      // A handler that answers a value (the state it left) is done, not work to wait for.
      if (t === 'valor') return { enPago: true } as unknown as void;
    });
    const error = console.error;
    console.error = () => {};
    try {
      for (const t of ['lanza', 'a', 'rechaza', 'valor', 'b']) turnos.poner(t);
      await despues();
    } finally {
      console.error = error;
    }
    expect(hechas).toEqual(['lanza', 'a', 'rechaza', 'valor', 'b']);
    expect(turnos.libre).toBe(true);
  });

  it('runs an item put during a turn (a button its key pressed) in that turn, and waits for its work', async () => {
    const hechas: string[] = [];
    const nucleo = respuesta();
    let turnos!: TurnosEnOrden<string | (() => void | Promise<unknown>)>;
    turnos = new TurnosEnOrden((item) => {
      if (typeof item === 'function') return item();
      hechas.push(item);
      if (item === 'Enter') {
        turnos.poner(() => {
          hechas.push('botón');
          return nucleo.promesa.then(() => void hechas.push('vendido'));
        });
      }
    });
    const espera = respuesta();
    turnos.poner(() => espera.promesa);
    for (const t of ['Enter', '7', '8']) turnos.poner(t);
    espera.responder();
    await despues();
    expect(hechas).toEqual(['Enter', 'botón']);
    nucleo.responder();
    await despues();
    expect(hechas).toEqual(['Enter', 'botón', 'vendido', '7', '8']);
    expect(turnos.libre).toBe(true);
  });
});
