// The catalogue of the demonstration: products, special prices, departments and categories,
// promotions and pack recipes, checked by the page's own product rules.

import type { AlmacenamientoCatalogo } from '../almacenamiento';
import type * as R from '../../registros';
import { validarComponentesPack, validarNombreCategoria, validarPrecioEspecial, validarProducto } from '../../reglas/productos';
import { validarPromocion } from '../../reglas/promociones';
import { copia, espanol, type EstadoDemo } from './estado';

type DatosProducto = R.NuevoProducto | R.CambiosProducto;

function revisarProducto(e: EstadoDemo, datos: DatosProducto): { codigo: string; categoriaId: string | null } {
  const categoriaId = datos.categoriaId ?? null;
  const fallo = validarProducto({
    codigo: datos.codigo,
    codigoBarras: datos.codigoBarras ?? null,
    nombre: datos.nombre,
    precioUnitario: datos.precioUnitario,
    categoriaId,
    unidad: datos.unidad ?? 'u',
  });
  if (fallo) throw new Error(fallo);
  if (categoriaId !== null && !e.categorias.has(categoriaId)) throw new Error('La categoría elegida no existe');
  return { codigo: datos.codigo.trim(), categoriaId };
}

// The product as creating and changing answer it: read back, without its special prices.
function comoGuardado(e: EstadoDemo, p: R.Producto): R.Producto {
  const r = e.comoProducto(p);
  delete r.preciosEspeciales;
  return r;
}

function fijarDatos(p: R.Producto, datos: DatosProducto, codigo: string, categoriaId: string | null) {
  p.codigo = codigo;
  p.codigoBarras = datos.codigoBarras?.trim() || null;
  p.nombre = datos.nombre.trim();
  p.precioUnitario = datos.precioUnitario;
  p.unidad = datos.unidad === 'kg' ? 'kg' : 'u';
  if (categoriaId === null) delete p.categoriaId;
  else p.categoriaId = categoriaId;
}

// Whether an entry other than `id` already has the name, ignoring case.
function nombreUsado(coleccion: ReadonlyMap<string, { id: string; nombre: string }>, id: string, nombre: string): boolean {
  return [...coleccion.values()].some((x) => x.id !== id && x.nombre.toLowerCase() === nombre.toLowerCase());
}

export function catalogoDemo(e: EstadoDemo): AlmacenamientoCatalogo {
  return {
    async sugerirCodigo(): Promise<string> {
      let mayor = 0;
      for (const p of e.catalogo.values()) {
        if (/^[0-9]{1,9}$/.test(p.codigo)) mayor = Math.max(mayor, Number(p.codigo));
      }
      return String(mayor + 1);
    },

    async crearProducto(_terminal: string, producto: R.NuevoProducto): Promise<R.Producto> {
      const { codigo, categoriaId } = revisarProducto(e, producto);
      if ([...e.catalogo.values()].some((p) => p.codigo === codigo)) throw new Error(`Ya existe un producto con el código ${codigo}`);
      const nuevo: R.Producto = { id: producto.id, codigo, nombre: '', precioUnitario: 0, stock: 0, unidad: 'u' };
      fijarDatos(nuevo, producto, codigo, categoriaId);
      e.catalogo.set(nuevo.id, nuevo);
      if (producto.stockInicial > 0) e.moverStock(nuevo.id, producto.stockInicial, producto.creadoEn, 'ajuste_inicial', null, null);
      return comoGuardado(e, nuevo);
    },

    async modificarProducto(_terminal: string, id: string, cambios: R.CambiosProducto): Promise<R.Producto> {
      const { codigo, categoriaId } = revisarProducto(e, cambios);
      const p = e.catalogo.get(id);
      if (!p) throw new Error('El producto no existe');
      if ([...e.catalogo.values()].some((x) => x.id !== id && x.codigo === codigo)) {
        throw new Error(`Ya existe otro producto con el código ${codigo}`);
      }
      const unidad = cambios.unidad === 'kg' ? 'kg' : 'u';
      if (unidad !== (p.unidad ?? 'u') && e.libro.some((m) => m.productoId === id)) {
        throw new Error('No se puede cambiar la unidad de un producto con stock o ventas: crea uno nuevo');
      }
      fijarDatos(p, cambios, codigo, categoriaId);
      const respuesta = comoGuardado(e, p);
      if (!cambios.activo) e.catalogo.delete(id);
      return respuesta;
    },

    async guardarPreciosEspeciales(productoId: string, precios: R.PrecioEspecial[]): Promise<null> {
      const p = e.catalogo.get(productoId);
      if (!p) throw new Error('El producto no existe');
      for (const precio of precios) {
        const fallo = validarPrecioEspecial(precio, p.precioUnitario);
        if (fallo) throw new Error(fallo);
      }
      if (precios.length === 0) delete p.preciosEspeciales;
      else p.preciosEspeciales = copia(precios);
      return null;
    },

    async listarCategorias(): Promise<R.Categoria[]> {
      const activos = new Map<string, number>();
      for (const p of e.catalogo.values()) {
        if (p.categoriaId) activos.set(p.categoriaId, (activos.get(p.categoriaId) ?? 0) + 1);
      }
      return [...e.categorias.values()]
        .sort((a, b) => espanol.compare(a.nombre, b.nombre))
        .map((c) => ({
          id: c.id,
          nombre: c.nombre,
          departamentoId: c.departamentoId,
          departamento: c.departamentoId === null ? null : (e.departamentos.get(c.departamentoId)?.nombre ?? null),
          productos: activos.get(c.id) ?? 0,
        }));
    },

    async listarDepartamentos(): Promise<R.Departamento[]> {
      const categorias = [...e.categorias.values()];
      return [...e.departamentos.values()]
        .sort((a, b) => espanol.compare(a.nombre, b.nombre))
        .map((d) => ({ id: d.id, nombre: d.nombre, categorias: categorias.filter((c) => c.departamentoId === d.id).length }));
    },

    async guardarCategoria(_terminal: string, categoria: R.DatosCategoria): Promise<null> {
      const fallo = validarNombreCategoria(categoria.nombre);
      if (fallo) throw new Error(fallo);
      const nombre = categoria.nombre.trim();
      if (nombreUsado(e.categorias, categoria.id, nombre)) throw new Error('Ya existe una categoría con ese nombre');
      const departamentoId = categoria.departamentoId ?? null;
      if (departamentoId !== null && !e.departamentos.has(departamentoId)) throw new Error('El departamento elegido no existe');
      e.categorias.set(categoria.id, { id: categoria.id, nombre, departamentoId });
      return null;
    },

    async guardarDepartamento(_terminal: string, departamento: R.DatosDepartamento): Promise<null> {
      const fallo = validarNombreCategoria(departamento.nombre);
      if (fallo) throw new Error(fallo);
      const nombre = departamento.nombre.trim();
      if (nombreUsado(e.departamentos, departamento.id, nombre)) throw new Error('Ya existe un departamento con ese nombre');
      e.departamentos.set(departamento.id, { id: departamento.id, nombre });
      return null;
    },

    async listarPromociones(): Promise<R.Promocion[]> {
      return copia([...e.promociones.values()].sort((a, b) => espanol.compare(a.nombre, b.nombre)));
    },

    async guardarPromocion(_terminal: string, promocion: R.DatosPromocion): Promise<null> {
      const fallo = validarPromocion(promocion);
      if (fallo) throw new Error(fallo);
      const grupos = promocion.grupos.map((g) => {
        const productos = [...new Set(g.productoIds)].map((id) => {
          const p = e.catalogo.get(id);
          if (!p) throw new Error('Uno de los productos de la promoción no existe');
          return { id: p.id, codigo: p.codigo, nombre: p.nombre };
        });
        productos.sort((a, b) => espanol.compare(a.nombre, b.nombre));
        return { nombre: g.nombre.trim(), cantidad: g.cantidad, productos };
      });
      e.promociones.set(promocion.id, {
        id: promocion.id,
        nombre: promocion.nombre.trim(),
        precio: promocion.precio,
        activa: promocion.activa,
        desde: promocion.desde ?? null,
        hasta: promocion.hasta ?? null,
        grupos,
      });
      return null;
    },

    async componentesPack(packId: string): Promise<R.ComponentePack[]> {
      return (e.recetas.get(packId) ?? [])
        .map((c) => {
          const p = e.catalogo.get(c.productoId);
          return { productoId: c.productoId, codigo: p?.codigo ?? '', nombre: p?.nombre ?? '', cantidad: c.cantidad, stock: p?.stock ?? 0 };
        })
        .sort((a, b) => espanol.compare(a.nombre, b.nombre));
    },

    async guardarPack(_terminal: string, packId: string, componentes: R.ComponenteNuevo[]): Promise<null> {
      if (!e.catalogo.has(packId)) throw new Error('El producto no existe');
      const fallo = validarComponentesPack(packId, componentes);
      if (fallo) throw new Error(fallo);
      for (const c of componentes) {
        if (!e.catalogo.has(c.productoId)) throw new Error('Uno de los componentes no existe');
        if (e.recetas.has(c.productoId)) throw new Error('Un componente no puede ser otro pack');
      }
      if (componentes.length === 0) {
        e.recetas.delete(packId);
        return null;
      }
      // A pack inside a pack would move the inner pack's own stock, which nothing reads.
      for (const [otro, receta] of e.recetas) {
        if (otro !== packId && receta.some((c) => c.productoId === packId)) {
          throw new Error('Este producto es componente de otro pack: no puede ser pack');
        }
      }
      e.recetas.set(packId, componentes.map((c) => ({ productoId: c.productoId, cantidad: c.cantidad })));
      return null;
    },
  };
}
