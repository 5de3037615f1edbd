// The promotions screen in Chromium: a promotion made in the editor, refused while a rule
// breaks, saved, listed back by the core with what the sale's promotion engine needs and
// applied by it to a cart; paused, resumed, edited and left unsaved. Against the real core
// (ending with the rows of pos.db) and on the demonstration storage.

import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { Promocion } from '../../../src/registros';
import { aplicarPromociones } from '../../../src/reglas/promociones';
import { fechaDia } from '../../../src/reglas/fechas';
import { fechaLocal } from '../../../src/reglas/regionales';
import { abrirPagina, capturar, lanzarNavegador, Nucleo, sinFallasGraves, type PaginaAbierta } from '../../apoyo/navegador';
import { abrirDesdeInicio, esperarTitulo, eventosEnviados, ingresar, textoAlerta, textoExito, titulo } from '../../apoyo/productos';

interface ProductoDePrueba {
  buscar: string;
  nombre: string;
  precio: number;
}

for (const modo of ['nucleo', 'demo'] as const) {
  const conNucleo = modo === 'nucleo';
  const prefijo = conNucleo ? '' : 'demo-';
  // Two juices and a biscuit: made in the core, the demonstration's own otherwise.
  const [jugoA, jugoB, galleta]: ProductoDePrueba[] = conNucleo
    ? [
        { buscar: 'naranja', nombre: 'Jugo naranja 200 ml', precio: 700 },
        { buscar: 'manzana', nombre: 'Jugo manzana 200 ml', precio: 800 },
        { buscar: 'avena', nombre: 'Galleta de avena', precio: 650 },
      ]
    : [
        { buscar: 'agua mineral', nombre: 'Agua mineral 1,6 L', precio: 990 },
        { buscar: 'cola zero', nombre: 'Bebida cola zero 1,5 L', precio: 1890 },
        { buscar: 'galletas', nombre: 'Galletas de vino', precio: 650 },
      ];
  const hoy = fechaLocal(new Date());

  describe(conNucleo ? 'promotions screen against the real core' : 'promotions screen on the demonstration storage', () => {
    const nucleo = new Nucleo();
    let navegador: Browser;
    let abierta: PaginaAbierta;
    let pagina: Page;
    const ids: Record<string, string> = {};

    const editor = () => pagina.getByRole('form', { name: 'Promoción' });
    const grupo = (n: number) => editor().getByRole('group', { name: `Grupo ${n}` });
    const guardar = () => editor().getByRole('button', { name: 'Guardar promoción' }).click();
    const detalle = (pagina: Page) => pagina.locator('.promocion').first().innerText();

    async function agregarAlGrupo(n: number, p: ProductoDePrueba) {
      await grupo(n).getByLabel(`Agregar producto al grupo ${n}`).fill(p.buscar);
      await grupo(n).getByRole('list', { name: `Resultados del grupo ${n}` }).getByRole('button', { name: new RegExp(`^${p.nombre}`) }).click();
      await expect.poll(() => grupo(n).getByLabel(`Agregar producto al grupo ${n}`).inputValue()).toBe('');
    }

    async function ofrecidos(g: Locator, n: number, p: ProductoDePrueba): Promise<string[]> {
      await g.getByLabel(`Agregar producto al grupo ${n}`).fill(p.buscar);
      await pagina.waitForTimeout(250);
      const lista = g.getByRole('list', { name: `Resultados del grupo ${n}` });
      return (await lista.count()) === 0 ? [] : lista.getByRole('button').allInnerTexts();
    }

    beforeAll(async () => {
      await nucleo.iniciar();
      if (conNucleo) {
        for (const [i, p] of [jugoA, jugoB, galleta].entries()) {
          const id = `0190b7a0-0000-7000-8000-00000000000${i}`;
          const r = await nucleo.pedir('crear_producto', {
            terminal: 'CAJA01',
            producto: { id, codigo: String(100 + i), nombre: p.nombre, precioUnitario: p.precio, stockInicial: 20, creadoEn: new Date().toISOString() },
          });
          expect(r.err).toBeUndefined();
          ids[p.nombre] = id;
        }
      } else {
        ids[jugoA.nombre] = 'demo-9';
        ids[jugoB.nombre] = 'demo-10';
        ids[galleta.nombre] = 'demo-6';
      }
      navegador = await lanzarNavegador();
      abierta = await abrirPagina(navegador, { conPuente: conNucleo });
      pagina = abierta.pagina;
      pagina.setDefaultTimeout(8000);
    });

    afterAll(async () => {
      await navegador?.close();
      nucleo.detener();
    });

    it('makes a promotion in the editor, refusing what the rules refuse, and lists it', async () => {
      await ingresar(abierta, nucleo, conNucleo);
      await abrirDesdeInicio(pagina, 'p', 'PROMOCIONES');
      expect(
        await pagina
          .getByText('Aún no hay promociones. Por ejemplo: «1 jugo + 1 galleta por $1.000» o «3 chocolates por $1.000».')
          .count(),
      ).toBe(1);
      await sinFallasGraves(pagina, 'promociones');
      await capturar(pagina, `${prefijo}promociones`);

      await pagina.getByRole('button', { name: 'Nueva promoción' }).click();
      await editor().waitFor();
      expect(await editor().getByRole('heading').first().innerText()).toBe('Nueva promoción');
      expect(await editor().getByRole('button', { name: 'Quitar este grupo' }).count()).toBe(0);
      const nombre = editor().getByLabel('Nombre', { exact: true });
      const precio = editor().getByLabel('Precio de la promoción');
      const nombreGrupo1 = grupo(1).getByLabel('Nombre del grupo 1');
      const unidades1 = grupo(1).getByLabel('Unidades del grupo 1');
      expect(await unidades1.inputValue()).toBe('1');

      const pasos: [() => Promise<void>, string][] = [
        [async () => {}, 'Ponle un nombre a la promoción'],
        [() => nombre.fill('J'), 'Ponle un nombre a la promoción'],
        [() => nombre.fill('Jugo + galleta'), 'El precio debe ser mayor que cero'],
        [() => precio.pressSequentially('$1.000'), 'Cada grupo necesita un nombre'],
        [() => nombreGrupo1.fill('Jugo'), 'Elige los productos de «Jugo»'],
        [() => unidades1.fill(''), 'La cantidad de «Jugo» debe ser mayor que cero'],
      ];
      for (const [paso, texto] of pasos) {
        await paso();
        await guardar();
        await expect.poll(() => textoAlerta(pagina)).toBe(texto);
      }
      expect(await precio.inputValue()).toBe('1000');
      expect(await editor().getByRole('heading').first().innerText()).toBe('Jugo + galleta');
      await unidades1.pressSequentially('1');

      await agregarAlGrupo(1, jugoA);
      await agregarAlGrupo(1, jugoB);
      expect(await grupo(1).getByRole('list', { name: 'Productos del grupo 1' }).getByRole('listitem').allInnerTexts()).toEqual([
        expect.stringContaining(jugoA.nombre),
        expect.stringContaining(jugoB.nombre),
      ]);
      // Already in the group: not offered there again.
      expect(await ofrecidos(grupo(1), 1, jugoA)).toEqual([]);
      await grupo(1).getByLabel('Agregar producto al grupo 1').fill('');

      await editor().getByRole('button', { name: 'Agregar otro grupo' }).click();
      await grupo(2).waitFor();
      expect(await editor().getByRole('button', { name: 'Quitar este grupo' }).count()).toBe(2);
      await grupo(2).getByLabel('Nombre del grupo 2').fill('Galleta');
      await guardar();
      await expect.poll(() => textoAlerta(pagina)).toBe('Elige los productos de «Galleta»');
      // A product of another group is offered in this one.
      expect(await ofrecidos(grupo(2), 2, jugoA)).toEqual([expect.stringContaining(jugoA.nombre)]);
      await agregarAlGrupo(2, galleta);

      const desde = editor().getByLabel('Desde (opcional)');
      const hasta = editor().getByLabel('Hasta (opcional)');
      await desde.fill('10-03-2030');
      await hasta.fill('01-03-2030');
      await guardar();
      await expect.poll(() => textoAlerta(pagina)).toBe('La fecha de término es anterior al inicio');
      await desde.fill(fechaDia(hoy));
      await hasta.fill('');
      await sinFallasGraves(pagina, 'editor de promociones');
      await capturar(pagina, `${prefijo}promocion-editor`);

      await nombre.press('Enter');
      await expect.poll(() => textoExito(pagina)).toBe('Jugo + galleta guardada.');
      expect(await editor().count()).toBe(0);
      expect(await pagina.getByText('La cajera escanea como siempre', { exact: false }).count()).toBe(1);
      await expect
        .poll(() => detalle(pagina))
        .toMatch(new RegExp(`^Jugo \\+ galleta · \\$1\\.000\\s+1 Jugo \\(2 opciones\\) \\+ 1 Galleta \\(1 opción\\) · desde ${fechaDia(hoy)}`));
      await capturar(pagina, `${prefijo}promociones-lista`);

      if (!conNucleo) return;
      const [promocion] = (await nucleo.pedir('listar_promociones')).ok as Promocion[];
      expect(promocion).toMatchObject({
        nombre: 'Jugo + galleta',
        precio: 1000,
        activa: true,
        desde: hoy,
        hasta: null,
        grupos: [
          { nombre: 'Jugo', cantidad: 1, productos: expect.arrayContaining([expect.objectContaining({ id: ids[jugoA.nombre] }), expect.objectContaining({ id: ids[jugoB.nombre] })]) },
          { nombre: 'Galleta', cantidad: 1, productos: [{ id: ids[galleta.nombre], codigo: '102', nombre: galleta.nombre }] },
        ],
      });
      // The sale's engine applies it as the core lists it: the dearer juice goes into it.
      const linea = (p: ProductoDePrueba, cantidad: number) => ({
        productoId: ids[p.nombre],
        codigo: p.nombre,
        nombre: p.nombre,
        precioUnitario: p.precio,
        cantidad,
      });
      const r = aplicarPromociones([linea(jugoA, 2), linea(jugoB, 1), linea(galleta, 1)], [promocion], hoy);
      expect(r.aplicadas).toEqual([{ promocionId: promocion.id, nombre: 'Jugo + galleta', veces: 1, ahorro: 800 + 650 - 1000 }]);
      expect(r.lineas.map((l) => l.descuento ?? 0).reduce((a, b) => a + b, 0)).toBe(450);
      expect(aplicarPromociones([linea(jugoA, 1)], [promocion], hoy).aplicadas).toEqual([]);

      expect(nucleo.consultar('SELECT nombre, precio, activa, desde, hasta FROM promociones')).toEqual([
        { nombre: 'Jugo + galleta', precio: 1000, activa: 1, desde: hoy, hasta: null },
      ]);
      expect(
        nucleo.consultar(
          'SELECT g.orden, g.nombre, g.cantidad, COUNT(p.producto_id) AS productos FROM promocion_grupos g' +
            ' JOIN promocion_productos p ON p.promocion_id = g.promocion_id AND p.orden = g.orden GROUP BY g.orden ORDER BY g.orden',
        ),
      ).toEqual([
        { orden: 0, nombre: 'Jugo', cantidad: 1, productos: 2 },
        { orden: 1, nombre: 'Galleta', cantidad: 1, productos: 1 },
      ]);
    });

    it('pauses and resumes it, and Esc drops an edit unsaved before going back', async () => {
      await pagina.getByRole('button', { name: 'Pausar Jugo + galleta' }).click();
      await expect.poll(() => textoExito(pagina)).toBe('Jugo + galleta quedó pausada.');
      await expect.poll(() => detalle(pagina)).toMatch(/^Jugo \+ galleta · \$1\.000 pausada/);
      if (conNucleo) {
        expect(nucleo.consultar('SELECT activa FROM promociones')).toEqual([{ activa: 0 }]);
        const listadas = (await nucleo.pedir('listar_promociones')).ok as Promocion[];
        expect(aplicarPromociones([{ productoId: ids[jugoA.nombre], codigo: 'a', nombre: 'a', precioUnitario: 700, cantidad: 1 }, { productoId: ids[galleta.nombre], codigo: 'g', nombre: 'g', precioUnitario: 650, cantidad: 1 }], listadas, hoy).aplicadas).toEqual([]);
      }
      await pagina.getByRole('button', { name: 'Activar Jugo + galleta' }).click();
      await expect.poll(() => textoExito(pagina)).toBe('Jugo + galleta vuelve a aplicarse en la caja.');
      await expect.poll(() => detalle(pagina)).not.toContain('pausada');

      await pagina.getByRole('button', { name: 'Editar Jugo + galleta' }).click();
      await editor().waitFor();
      expect(await editor().getByLabel('Precio de la promoción').inputValue()).toBe('1000');
      expect(await editor().getByLabel('Desde (opcional)').inputValue()).toBe(fechaDia(hoy));
      expect(await grupo(2).getByLabel('Nombre del grupo 2').inputValue()).toBe('Galleta');
      await editor().getByLabel('Precio de la promoción').fill('900');
      await grupo(1).getByRole('button', { name: `Quitar ${jugoB.nombre} del grupo 1` }).click();
      expect(await grupo(1).getByRole('listitem').count()).toBe(1);
      await pagina.keyboard.press('Escape');
      await expect.poll(() => editor().count()).toBe(0);
      expect(await titulo(pagina)).toBe('PROMOCIONES');
      await expect.poll(() => detalle(pagina)).toContain('1 Jugo (2 opciones)');

      await pagina.keyboard.press('F1');
      const guia = pagina.getByRole('dialog', { name: 'Promociones combinables' });
      await guia.waitFor();
      await pagina.keyboard.press('Escape');
      await expect.poll(() => guia.count()).toBe(0);
      await pagina.keyboard.press('Escape');
      await esperarTitulo(pagina, /, Ana$/);
      expect(abierta.errores).toEqual([]);

      if (!conNucleo) return;
      expect(nucleo.consultar('SELECT precio, activa FROM promociones')).toEqual([{ precio: 1000, activa: 1 }]);
      expect(eventosEnviados(abierta, 'promociones.')).toEqual([
        ['promociones.abierta', {}],
        ['promociones.guardada', {}],
        ['promociones.guardada', {}],
        ['promociones.guardada', {}],
      ]);
      expect(eventosEnviados(abierta, 'tutorial.iniciado')).toEqual([['tutorial.iniciado', { tutorial: 'promociones', version: 1 }]]);
    });
  });
}
