// What the hand is about to press stays where it is. In Chromium against the real core, at
// 1366×768 and 1024×768, with a 40-letter user name and an 80-letter product: the boxes of
// the buttons and fields beside a notice, an error, a choice or the first key typed are
// measured before and after each comes, and the button of each case is pressed at one spot,
// the middle of its first box, again and again: the spot must still fall on it, and its last
// press must do what the button says.

import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { fechaDia } from '../src/reglas/fechas';
import { crearProductos, enfocado, esperarFocoDentro, pedirOk, textoAviso, venderCodigo } from './apoyo/caja';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, tamanos } from './apoyo/navegador';
import { esperarTitulo, leerAviso } from './apoyo/pagina';
import { fechaEnDias } from './apoyo/trastienda';

const nombreLargo = 'María José Núñez de la Fuente Valenzuela';
const otroNombreLargo = 'Mario José Núñez de la Fuente Valenzuela';
const descripcionLarga = 'Galletas de avena con chips de chocolate amargo y pasas, bolsa familiar 400 g x 2';
const id = (n: number) => `01957a3b-c000-7000-8000-${String(n).padStart(12, '0')}`;
const saludo = /^(Buenos días|Buenas tardes|Buenas noches), /;
// A GS1 code the shop did not make: the product form offers it to the master catalogue.
const codigoDeCatalogo = '7802000000027';

type Caja = { x: number; y: number; width: number; height: number };
type Punto = { x: number; y: number };

const cajas = (l: Locator): Promise<Caja[]> =>
  l.evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }),
  );

// The boxes that moved or changed size by more than 2 px, with their place in the list.
function movidas(antes: Caja[], despues: Caja[]) {
  return antes
    .map((a, i) => ({ i, antes: a, despues: despues[i] }))
    .filter(({ antes: a, despues: d }) => Math.max(Math.abs(a.x - d.x), Math.abs(a.y - d.y), Math.abs(a.width - d.width), Math.abs(a.height - d.height)) > 2);
}

interface Paso {
  que: string;
  // Does it, the press at `punto` when it presses, and waits for what it shows.
  hacer: (pagina: Page, punto: Punto) => Promise<void>;
  // Its press leaves the screen (saved, closed): nothing left to measure.
  final?: true;
  // The screen as the step leaves it, written under build/capturas/ (from the 1024 run).
  captura?: string;
}

interface Caso {
  nombre: string;
  // From home to the screen as the hand finds it.
  abrir: (pagina: Page) => Promise<void>;
  // What must hold still, and the button pressed at one spot.
  piezas: (pagina: Page) => Locator;
  boton: (pagina: Page) => Locator;
  pasos: Paso[];
  // What pos.db holds after the last press: a query and its rows.
  guardado: [string, Record<string, unknown>[]];
}

const alerta = (pagina: Page) => pagina.getByRole('alert').first();
const esperarAlerta = (pagina: Page, texto: string) => expect.poll(() => alerta(pagina).innerText()).toBe(texto);
const pulsar = (pagina: Page, p: Punto) => pagina.mouse.click(p.x, p.y);

// Names group `n` of the open promotion and adds to it the product a search finds.
async function agregarAlGrupo(pagina: Page, n: number, nombre: string, buscar: string) {
  const grupo = pagina.getByRole('group', { name: `Grupo ${n}` });
  await grupo.getByLabel(`Nombre del grupo ${n}`).fill(nombre);
  await grupo.getByLabel(`Agregar producto al grupo ${n}`).fill(buscar);
  await grupo.getByRole('list', { name: `Resultados del grupo ${n}` }).getByRole('button').first().click();
  await expect.poll(() => grupo.getByLabel(`Agregar producto al grupo ${n}`).inputValue()).toBe('');
}

// A new product's form, its fields and its create button.
const productoNuevo: Pick<Caso, 'abrir' | 'piezas' | 'boton'> = {
  abrir: async (pagina) => {
    await pagina.keyboard.press('6');
    await esperarTitulo(pagina, 'PRODUCTOS');
    await pagina.keyboard.press('F7');
    await expect.poll(() => pagina.getByRole('form', { name: 'Nuevo producto' }).getByLabel('Código interno (SKU)').inputValue()).not.toBe('');
  },
  piezas: (pagina) => pagina.getByRole('form', { name: 'Nuevo producto' }).locator('input, select, button'),
  boton: (pagina) => pagina.getByRole('button', { name: 'Crear producto' }),
};

const casos: Caso[] = [
  {
    nombre: 'users: editing a 40-letter name, the first key over it, a refusal and the name typed again',
    abrir: async (pagina) => {
      await pagina.keyboard.press('4');
      await esperarTitulo(pagina, 'USUARIOS');
      await pagina.getByRole('button', { name: `Editar a ${otroNombreLargo}` }).click();
      await expect.poll(() => pagina.getByLabel('Nombre', { exact: true }).inputValue()).toBe(otroNombreLargo);
    },
    piezas: (pagina) => pagina.locator('form.usuarios__formulario').locator('input, button'),
    boton: (pagina) => pagina.locator('form.usuarios__formulario button[type="submit"]'),
    pasos: [
      {
        que: 'the first key typed over the whole name',
        hacer: async (pagina) => {
          const nombre = pagina.getByLabel('Nombre', { exact: true });
          await nombre.focus();
          await pagina.keyboard.press('ControlOrMeta+a');
          await pagina.keyboard.type('M');
          await expect.poll(() => pagina.locator('form.usuarios__formulario h2').innerText()).toBe('Editar a M');
        },
      },
      {
        que: 'the name erased and saved: refused',
        hacer: async (pagina, punto) => {
          await pagina.keyboard.press('Backspace');
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'Escribe el nombre (al menos 2 letras).');
        },
      },
      {
        que: 'the name typed again key by key',
        hacer: async (pagina) => {
          await pagina.getByLabel('Nombre', { exact: true }).pressSequentially(otroNombreLargo);
          await expect.poll(() => pagina.getByRole('alert').count()).toBe(0);
        },
      },
      {
        que: 'saved at the same spot',
        final: true,
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.getByRole('status').innerText()).toBe(`Cambios de ${otroNombreLargo} guardados.`);
        },
      },
    ],
    guardado: ["SELECT nombre FROM usuarios WHERE rol = 'cajero'", [{ nombre: otroNombreLargo }]],
  },
  {
    nombre: "products: a new product's buttons, as the master catalogue's notice and a refusal come",
    ...productoNuevo,
    pasos: [
      {
        que: 'a barcode of the master catalogue typed',
        hacer: async (pagina) => {
          await pagina.getByLabel('Código de barras').pressSequentially(codigoDeCatalogo);
          await pagina.getByText('También se propondrá al catálogo maestro de Mercavanti', { exact: false }).waitFor();
        },
      },
      {
        que: 'created without a description: refused',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'Escribe la descripción del producto.');
        },
      },
      {
        que: 'the description and the price typed',
        hacer: async (pagina) => {
          await pagina.getByLabel('Descripción', { exact: true }).pressSequentially('Té verde 20 bolsitas');
          await pagina.getByLabel('Precio de venta').pressSequentially('1290');
          await expect.poll(() => pagina.getByRole('alert').count()).toBe(0);
        },
      },
      {
        que: 'created at the same spot',
        final: true,
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toBe('Té verde 20 bolsitas creado.');
        },
      },
    ],
    guardado: ["SELECT codigo_barras, precio_unitario FROM productos WHERE nombre = 'Té verde 20 bolsitas'", [{ codigo_barras: codigoDeCatalogo, precio_unitario: 1290 }]],
  },
  {
    nombre: 'purchases: refusals of F12 and of the button, a refused date, then the purchase registered',
    abrir: async (pagina) => {
      await pagina.keyboard.press('7');
      await esperarTitulo(pagina, 'COMPRAS');
    },
    piezas: (pagina) => pagina.locator('.compras__pago, .compras__documento').locator('input, select, button'),
    boton: (pagina) => pagina.getByRole('button', { name: 'Registrar compra' }),
    pasos: [
      {
        que: 'F12 with nothing chosen',
        hacer: async (pagina) => {
          await pagina.keyboard.press('F12');
          await esperarAlerta(pagina, 'Elige el proveedor.');
        },
      },
      {
        que: 'a supplier and a line, a due date the calendar lacks, the button',
        hacer: async (pagina, punto) => {
          await pagina.getByLabel('Nuevo proveedor').fill('Distribuidora Sur');
          await pagina.getByLabel('Nuevo proveedor').press('Enter');
          await expect.poll(() => pagina.getByLabel('Proveedor', { exact: true }).locator('option:checked').innerText()).toBe('Distribuidora Sur');
          const buscar = pagina.getByLabel('Agregar producto (código, lector o descripción)');
          await buscar.fill('7801');
          await buscar.press('Enter');
          await pagina.getByLabel(`Costo de ${descripcionLarga}`).fill('1500');
          await pagina.getByLabel('Vence el').pressSequentially('31-06-2030');
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'Fecha de vencimiento inválida');
        },
      },
      {
        que: 'a due date before the document: the longest refusal',
        hacer: async (pagina, punto) => {
          await pagina.getByLabel('Vence el').fill('');
          await pagina.getByLabel('Vence el').pressSequentially(fechaDia(fechaEnDias(-1)));
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'El pago no puede vencer antes de la fecha del documento.');
        },
      },
      {
        que: 'registered at the same spot',
        hacer: async (pagina, punto) => {
          await pagina.getByLabel('Vence el').fill('');
          await pagina.getByLabel('Vence el').pressSequentially(fechaDia(fechaEnDias(30)));
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toMatch(/^Compra registrada por \$/);
        },
      },
    ],
    guardado: ['SELECT vence_en FROM compras', [{ vence_en: fechaEnDias(30) }]],
  },
  {
    nombre: 'promotions: "Pausar" pressed, then "Activar" at the same spot',
    abrir: async (pagina) => {
      await pagina.keyboard.press('p');
      await esperarTitulo(pagina, 'PROMOCIONES');
      await pagina.getByRole('button', { name: 'Pausar Galletas de invierno' }).waitFor();
    },
    piezas: (pagina) => pagina.getByRole('region', { name: 'Tus promociones' }).locator('button'),
    boton: (pagina) => pagina.locator('.promocion').first().locator('.promocion__botones button').last(),
    pasos: [
      {
        que: 'paused',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toBe('Galletas de invierno quedó pausada.');
          // The notice comes with the button it speaks of: under it, "Pausar" would pause it again.
          expect(await pagina.getByRole('button', { name: 'Activar Galletas de invierno' }).count()).toBe(1);
        },
      },
      {
        que: 'resumed at the same spot',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toBe('Galletas de invierno vuelve a aplicarse en la caja.');
        },
      },
    ],
    guardado: ['SELECT activa FROM promociones', [{ activa: 1 }]],
  },
  {
    nombre: "the promotion editor: its buttons in view, a date refused, then saved at the same spot",
    abrir: async (pagina) => {
      await pagina.keyboard.press('p');
      await esperarTitulo(pagina, 'PROMOCIONES');
      await pagina.getByRole('button', { name: 'Editar Galletas de invierno' }).click();
      await pagina.getByRole('form', { name: 'Promoción' }).waitFor();
    },
    piezas: (pagina) => pagina.getByRole('form', { name: 'Promoción' }).locator('.editor-promocion__pie button, .editor-promocion__datos input'),
    boton: (pagina) => pagina.getByRole('button', { name: 'Guardar promoción' }),
    pasos: [
      {
        que: 'an end date the calendar lacks, saved: refused',
        hacer: async (pagina, punto) => {
          const hasta = pagina.getByLabel('Hasta (opcional)');
          await hasta.fill('');
          await hasta.pressSequentially('31-06-2030');
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'Fecha inválida');
        },
      },
      {
        que: 'saved at the same spot',
        final: true,
        hacer: async (pagina, punto) => {
          const hasta = pagina.getByLabel('Hasta (opcional)');
          await hasta.fill('');
          await hasta.pressSequentially('30-06-2030');
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toBe('Galletas de invierno guardada.');
        },
      },
    ],
    guardado: ['SELECT hasta FROM promociones', [{ hasta: '2030-06-30' }]],
  },
  {
    nombre: 'inventory: the close pressed twice at one spot',
    abrir: async (pagina) => {
      await pagina.keyboard.press('i');
      await esperarTitulo(pagina, 'INVENTARIO');
      await pagina.getByRole('button', { name: 'Empezar inventario general' }).click();
      await pagina.getByRole('button', { name: 'Cerrar inventario' }).waitFor();
    },
    piezas: (pagina) => pagina.locator('.inventario').locator('input, button'),
    boton: (pagina) => pagina.locator('.inventario .formulario__botones button'),
    pasos: [
      {
        que: 'the first press: the confirmation',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await pagina.getByRole('button', { name: 'Sí, cerrar y ajustar' }).waitFor();
        },
      },
      {
        que: 'the second press at the same spot, the notice read',
        final: true,
        hacer: async (pagina, punto) => {
          await leerAviso(pagina);
          await pulsar(pagina, punto);
          await pagina.getByRole('region', { name: 'Resultado del inventario' }).waitFor();
        },
      },
    ],
    guardado: ['SELECT COUNT(*) AS cerrados FROM inventarios WHERE cerrado_en IS NOT NULL', [{ cerrados: 1 }]],
  },
  {
    nombre: "the sale screen's product dialog (F7): the master catalogue's notice and a refusal",
    abrir: async (pagina) => {
      await pagina.keyboard.press('1');
      await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
      await pagina.keyboard.press('F7');
      await esperarFocoDentro(pagina.getByRole('dialog', { name: 'Nuevo producto' }));
    },
    piezas: (pagina) => {
      const dialogo = pagina.getByRole('dialog', { name: 'Nuevo producto' });
      return dialogo.locator('input, select, button').or(dialogo);
    },
    boton: (pagina) => pagina.getByRole('dialog', { name: 'Nuevo producto' }).getByRole('button', { name: 'Crear producto' }),
    pasos: [
      {
        que: 'a barcode of the master catalogue typed',
        hacer: async (pagina) => {
          await pagina.getByRole('dialog').getByLabel('Código de barras').pressSequentially('7802000000034');
          await pagina.getByRole('dialog').getByText('También se propondrá al catálogo maestro de Mercavanti', { exact: false }).waitFor();
        },
      },
      {
        que: 'created without a description: refused',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'Escribe la descripción del producto.');
        },
      },
    ],
    guardado: ["SELECT COUNT(*) AS n FROM productos WHERE codigo_barras = '7802000000034'", [{ n: 0 }]],
  },
  {
    nombre: 'a return: the first quantity typed, then its button pressed twice at one spot',
    abrir: async (pagina) => {
      await pagina.keyboard.press('1');
      await expect.poll(() => enfocado(pagina)).toBe('Código (SKU), descripción o lector');
      await venderCodigo(pagina, '7801');
      await pagina.keyboard.press('F12');
      await expect.poll(() => enfocado(pagina)).toBe('Paga con');
      await pagina.keyboard.press('Enter');
      await expect.poll(() => textoAviso(pagina)).toMatch(/registrada/);
      await pagina.keyboard.press('Alt+u');
      const dialogo = pagina.getByRole('dialog', { name: 'Últimas ventas' });
      await esperarFocoDentro(dialogo);
      await pagina.keyboard.press('Enter');
      await expect.poll(() => enfocado(pagina)).toBe(`Devolver de ${descripcionLarga}`);
    },
    piezas: (pagina) => {
      const dialogo = pagina.getByRole('dialog', { name: 'Últimas ventas' });
      return dialogo.locator('input, button').or(dialogo);
    },
    boton: (pagina) => pagina.locator('[data-tutorial="ventas-devolver"]'),
    pasos: [
      {
        que: 'the first quantity typed',
        hacer: async (pagina) => {
          await pagina.keyboard.type('1');
          await pagina.getByText('Reembolso: $2.990').waitFor();
        },
      },
      {
        que: 'the first press: the confirmation',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await pagina.getByRole('button', { name: 'Confirmar devolución' }).waitFor();
          await pagina.getByText('La devolución no se puede deshacer. Presiona otra vez para confirmar (Esc cancela).').waitFor();
        },
      },
      {
        que: 'the second press at the same spot, the notice read',
        final: true,
        hacer: async (pagina, punto) => {
          await leerAviso(pagina);
          await pulsar(pagina, punto);
          await expect.poll(() => textoAviso(pagina)).toMatch(/^Devolución CAJA01-\d+ registrada · Reembolso \$2\.990$/);
        },
      },
    ],
    guardado: ["SELECT p.total_cobrado FROM venta_pagos p JOIN ventas v ON v.id = p.venta_id WHERE v.tipo = 'devolucion'", [{ total_cobrado: -2990 }]],
  },
  {
    nombre: 'promotions: "Agregar otro grupo" pressed twice at one spot adds two groups, the first one kept as typed',
    abrir: async (pagina) => {
      await pagina.keyboard.press('p');
      await esperarTitulo(pagina, 'PROMOCIONES');
      await pagina.getByRole('button', { name: 'Nueva promoción' }).click();
      const editor = pagina.getByRole('form', { name: 'Promoción' });
      await editor.getByLabel('Nombre', { exact: true }).fill('Desayuno de tres');
      await editor.getByLabel('Precio de la promoción').pressSequentially('3000');
      await agregarAlGrupo(pagina, 1, 'Galletas', 'avena');
    },
    piezas: (pagina) => pagina.getByRole('form', { name: 'Promoción' }).locator('.editor-promocion__pie button'),
    boton: (pagina) => pagina.getByRole('button', { name: 'Agregar otro grupo' }),
    pasos: [
      {
        que: 'the first press: a second group, its name ready for the keys',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await expect.poll(() => enfocado(pagina)).toBe('Nombre del grupo 2');
        },
      },
      {
        que: 'the second press at the same spot: a third group, the first as it was',
        captura: 'promocion-tres-grupos',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await expect.poll(() => enfocado(pagina)).toBe('Nombre del grupo 3');
          expect(await pagina.getByLabel('Nombre del grupo 1').inputValue()).toBe('Galletas');
          expect(await pagina.getByRole('list', { name: 'Productos del grupo 1' }).innerText()).toContain(descripcionLarga);
        },
      },
      {
        que: 'the new groups filled, saved',
        final: true,
        hacer: async (pagina) => {
          await agregarAlGrupo(pagina, 2, 'Jugo', 'naranja');
          await agregarAlGrupo(pagina, 3, 'Bebida', 'cola');
          await pagina.getByRole('button', { name: 'Guardar promoción' }).click();
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toBe('Desayuno de tres guardada.');
        },
      },
    ],
    guardado: [
      `SELECT g.nombre, count(pp.producto_id) AS productos FROM promocion_grupos g JOIN promociones p ON p.id = g.promocion_id
       LEFT JOIN promocion_productos pp ON pp.promocion_id = g.promocion_id AND pp.orden = g.orden
       WHERE p.nombre = 'Desayuno de tres' GROUP BY g.orden ORDER BY g.orden`,
      [
        { nombre: 'Galletas', productos: 1 },
        { nombre: 'Jugo', productos: 1 },
        { nombre: 'Bebida', productos: 1 },
      ],
    ],
  },
  {
    nombre: "users: a fresh form's first key, a user created, and the next one's first key",
    abrir: async (pagina) => {
      await pagina.keyboard.press('4');
      await esperarTitulo(pagina, 'USUARIOS');
      await expect.poll(() => enfocado(pagina)).toBe('Nombre');
    },
    piezas: (pagina) => pagina.locator('form.usuarios__formulario').locator('input, button'),
    boton: (pagina) => pagina.locator('form.usuarios__formulario button[type="submit"]'),
    pasos: [
      {
        que: 'the first key in the name',
        captura: 'usuarios-primera-tecla',
        hacer: async (pagina) => {
          await pagina.keyboard.type('J');
          await expect.poll(() => pagina.getByLabel('Nombre', { exact: true }).inputValue()).toBe('J');
        },
      },
      {
        que: 'the name and the PIN, created at the spot',
        hacer: async (pagina, punto) => {
          await pagina.keyboard.type('uana Soto');
          await pagina.getByLabel('PIN (4 a 6 números)').pressSequentially('7315');
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.getByRole('status').innerText()).toBe('Juana Soto ya puede ingresar con su PIN.');
        },
      },
      {
        que: "the next user's first key: the notice goes",
        hacer: async (pagina) => {
          await pagina.getByLabel('Nombre', { exact: true }).pressSequentially('P');
          await expect.poll(() => pagina.getByRole('status').count()).toBe(0);
        },
      },
      {
        que: 'created at the same spot',
        final: true,
        hacer: async (pagina, punto) => {
          await pagina.getByLabel('Nombre', { exact: true }).pressSequentially('edro Soto');
          await pagina.getByLabel('PIN (4 a 6 números)').pressSequentially('8426');
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.getByRole('status').innerText()).toBe('Pedro Soto ya puede ingresar con su PIN.');
        },
      },
    ],
    guardado: ["SELECT nombre FROM usuarios WHERE nombre LIKE '% Soto' ORDER BY nombre", [{ nombre: 'Juana Soto' }, { nombre: 'Pedro Soto' }]],
  },
  {
    nombre: 'products: "Por kilo" chosen in a new product, then created at the spot',
    ...productoNuevo,
    pasos: [
      {
        que: '"Por kilo" chosen',
        captura: 'producto-por-kilo',
        hacer: async (pagina) => {
          await pagina.getByLabel('Por kilo (granel)').check();
          await pagina.getByLabel('Stock inicial en kilos (opcional)').waitFor();
        },
      },
      {
        que: 'created at the spot',
        final: true,
        hacer: async (pagina, punto) => {
          await pagina.getByLabel('Descripción', { exact: true }).pressSequentially('Queso mantecoso');
          await pagina.getByLabel('Precio por kilo').pressSequentially('8990');
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toBe('Queso mantecoso creado.');
        },
      },
    ],
    guardado: ["SELECT unidad, precio_unitario FROM productos WHERE nombre = 'Queso mantecoso'", [{ unidad: 'kg', precio_unitario: 8990 }]],
  },
  {
    nombre: 'purchases: each refused date mended takes its refusal away, then paid from the till at the spot',
    abrir: async (pagina) => {
      await pagina.keyboard.press('7');
      await esperarTitulo(pagina, 'COMPRAS');
      await pagina.getByLabel('Nuevo proveedor').fill('Quesería del Sur');
      await pagina.getByLabel('Nuevo proveedor').press('Enter');
      await expect.poll(() => pagina.getByLabel('Proveedor', { exact: true }).locator('option:checked').innerText()).toBe('Quesería del Sur');
      const buscar = pagina.getByLabel('Agregar producto (código, lector o descripción)');
      await buscar.fill('7801');
      await buscar.press('Enter');
      await pagina.getByLabel(`Costo de ${descripcionLarga}`).fill('1500');
    },
    piezas: (pagina) => pagina.locator('.compras__pago, .compras__documento').locator('input, select, button'),
    boton: (pagina) => pagina.getByRole('button', { name: 'Registrar compra' }),
    pasos: [
      {
        que: 'a due date the calendar lacks: refused',
        hacer: async (pagina, punto) => {
          await pagina.getByLabel('Vence el').pressSequentially('31-06-2030');
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'Fecha de vencimiento inválida');
        },
      },
      {
        que: 'the due date mended: its refusal goes',
        hacer: async (pagina) => {
          await pagina.getByLabel('Vence el').fill('');
          await pagina.getByLabel('Vence el').pressSequentially('30-06-2030');
          await expect.poll(() => pagina.getByRole('alert').count()).toBe(0);
          expect(await pagina.getByLabel('Vence el').getAttribute('aria-invalid')).toBeNull();
        },
      },
      {
        que: 'a document date the calendar lacks: refused',
        hacer: async (pagina, punto) => {
          await pagina.getByLabel('Fecha', { exact: true }).fill('');
          await pagina.getByLabel('Fecha', { exact: true }).pressSequentially('31-02-2024');
          await pulsar(pagina, punto);
          await esperarAlerta(pagina, 'Fecha del documento inválida');
        },
      },
      {
        que: 'the document date mended: its refusal goes',
        hacer: async (pagina) => {
          await pagina.getByLabel('Fecha', { exact: true }).fill('');
          await pagina.getByLabel('Fecha', { exact: true }).pressSequentially(fechaDia(fechaEnDias(0)));
          await expect.poll(() => pagina.getByRole('alert').count()).toBe(0);
        },
      },
      {
        que: '"Pagada con dinero de la caja" chosen',
        captura: 'compra-pagada-con-la-caja',
        hacer: async (pagina) => {
          await pagina.getByLabel('Pagada con dinero de la caja').check();
          await pagina.getByText('Sale de la caja al registrarla y queda en el arqueo del turno.').waitFor();
        },
      },
      {
        que: 'registered at the same spot',
        hacer: async (pagina, punto) => {
          await pulsar(pagina, punto);
          await expect.poll(() => pagina.locator('.aviso--exito').innerText()).toMatch(/^Compra registrada por \$.*: salió de la caja y quedó en el arqueo\.$/);
        },
      },
    ],
    guardado: ["SELECT pago, vence_en FROM compras WHERE pago = 'caja'", [{ pago: 'caja', vence_en: null }]],
  },
];

for (const [ancho, alto] of tamanos) {
  describe(`nothing moves under the hand, at ${ancho}×${alto}`, () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let pagina: Page;

    beforeAll(async () => {
      await nucleo.iniciar();
      const admin = await pedirOk<{ id: string }>(nucleo, 'crear_usuario', { usuario: { nombre: nombreLargo, rol: 'administrador', pin: '4821' } });
      await pedirOk(nucleo, 'iniciar_sesion', { id: admin.id, pin: '4821' });
      await pedirOk(nucleo, 'crear_usuario', { usuario: { nombre: otroNombreLargo, rol: 'cajero', pin: '5930' } });
      await crearProductos(nucleo, [
        { id: id(1), codigo: '7801', codigoBarras: '7802000000017', nombre: descripcionLarga, precioUnitario: 2990 },
        { id: id(2), codigo: '7803', nombre: 'Jugo de naranja 1 L', precioUnitario: 1290 },
        { id: id(3), codigo: '7804', nombre: 'Bebida cola 1,5 L', precioUnitario: 1790 },
      ]);
      await pedirOk(nucleo, 'guardar_promocion', {
        terminal: 'CAJA01',
        promocion: {
          id: id(50),
          nombre: 'Galletas de invierno',
          precio: 5000,
          activa: true,
          desde: '2030-06-01',
          hasta: '2030-12-31',
          grupos: [{ nombre: 'Galletas', cantidad: 2, productoIds: [id(1)] }],
        },
      });
      await pedirOk(nucleo, 'cerrar_sesion');
      navegador = await lanzarNavegador();
      pagina = (await abrirPagina(navegador, { conPuente: true, ancho, alto })).pagina;
      pagina.setDefaultTimeout(8000);
    });

    // Each case from a fresh page, signed in: one that fails leaves the next one its start.
    beforeEach(async () => {
      await pagina.goto(nucleo.direccion);
      await pagina.getByRole('button', { name: new RegExp(nombreLargo) }).click();
      await pagina.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'PIN');
      await pagina.keyboard.type('4821');
      await pagina.keyboard.press('Enter');
      await esperarTitulo(pagina, saludo);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    for (const caso of casos) {
      it(caso.nombre, async () => {
        await caso.abrir(pagina);
        await pagina.evaluate(() => document.fonts.ready);
        const boton = caso.boton(pagina);
        const caja = (await boton.boundingBox())!;
        const punto = { x: caja.x + caja.width / 2, y: caja.y + caja.height / 2 };
        // What a press at the spot reaches: the button itself, seen whole in the window.
        const alcanza = () =>
          boton.evaluate((b, p) => {
            const r = b.getBoundingClientRect();
            const encima = document.elementFromPoint(p.x, p.y);
            return { bajoElDedo: encima !== null && b.contains(encima), enVista: r.top >= 0 && r.bottom <= innerHeight };
          }, punto);
        expect(await alcanza(), 'before').toEqual({ bajoElDedo: true, enVista: true });
        const antes = await cajas(caso.piezas(pagina));

        for (const paso of caso.pasos) {
          await paso.hacer(pagina, punto);
          if (paso.captura && ancho === 1024) await capturar(pagina, paso.captura);
          if (paso.final) continue;
          expect(movidas(antes, await cajas(caso.piezas(pagina))), paso.que).toEqual([]);
          expect(await alcanza(), paso.que).toEqual({ bajoElDedo: true, enVista: true });
        }
        const [consulta, filas] = caso.guardado;
        expect(nucleo.consultar(consulta)).toEqual(filas);
      }, 60000);
    }
  });
}
