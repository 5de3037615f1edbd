import { describe, expect, it } from 'vitest';

import { esTeclaDelPrograma, PilaAmbitos, type TeclaPulsada } from '../../src/teclado/ambitos';

const tecla = (t: string): TeclaPulsada => ({
  tecla: t,
  ctrl: false,
  alt: false,
  mayus: false,
  meta: false,
  enCampo: false,
  enControl: false,
});

describe('ámbitos de teclado', () => {
  it('la tecla llega solo al ámbito de arriba que la usa', () => {
    const pila = new PilaAmbitos();
    const recibidas: string[] = [];
    pila.apilar((t) => (recibidas.push(`pantalla:${t.tecla}`), true));
    const quitarGuia = pila.apilar((t) => t.tecla === 'Enter' && (recibidas.push('guia:Enter'), true));

    expect(pila.despachar(tecla('Enter'))).toBe(true);
    expect(pila.despachar(tecla('F2'))).toBe(true); // the guide does not use F2: it falls to the screen
    quitarGuia();
    expect(pila.despachar(tecla('Enter'))).toBe(true);
    expect(recibidas).toEqual(['guia:Enter', 'pantalla:F2', 'pantalla:Enter']);
  });

  it('un diálogo modal no deja caer ninguna tecla a la pantalla', () => {
    const pila = new PilaAmbitos();
    let pantalla = 0;
    pila.apilar(() => (pantalla++, true));
    const cerrar = pila.apilar((t) => t.tecla === 'Escape', true);

    expect(pila.despachar(tecla('Enter'))).toBe(false);
    expect(pila.despachar(tecla('Escape'))).toBe(true);
    expect(pantalla).toBe(0);
    cerrar();
    expect(pila.despachar(tecla('Enter'))).toBe(true);
    expect(pantalla).toBe(1);
  });

  it('quitar un ámbito que ya no está arriba quita ese y no otro', () => {
    const pila = new PilaAmbitos();
    const orden: string[] = [];
    const quitarA = pila.apilar(() => (orden.push('a'), true));
    pila.apilar(() => (orden.push('b'), false));
    quitarA();
    quitarA();
    expect(pila.profundidad).toBe(1);
    expect(pila.despachar(tecla('x'))).toBe(false);
    expect(orden).toEqual(['b']);
  });

  it.each([
    ['Escape', true],
    ['F1', true],
    ['F12', true],
    ['F13', false],
    ['Enter', false],
    ['f5', false],
  ])('%s es tecla del programa: %s', (t, esperado) => {
    expect(esTeclaDelPrograma(t)).toBe(esperado);
  });
});
