import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Producto } from '../../almacenamiento';
import { politicaCatalogo, type PoliticaCatalogo } from '../../reglas/productos';
import { formatearCantidad, formatearMonto, reglasRegionales } from '../../reglas/regionales';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { AvisoExito } from '../comun/avisos';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { Tecla } from '../comun/Tecla';
import { useBuscador } from './buscador';
import { EditorPack } from './EditorPack';
import { EditorPreciosEspeciales } from './EditorPreciosEspeciales';
import { FormularioProducto } from './FormularioProducto';
import { PanelCategorias } from './PanelCategorias';
import { PanelKardex } from './PanelKardex';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
  politica?: PoliticaCatalogo;
}

// The right-hand panel; `vez` makes the form and editors start afresh on every choice.
type Panel =
  | { tipo: 'ninguno' }
  | { tipo: 'nuevo'; vez: number }
  | { tipo: 'producto'; producto: Producto; vez: number }
  | { tipo: 'categorias' };

const kDesdeLaNube = 'Los cambios de precio y descripción se hacen desde la consola en la nube.';

// The shop's catalogue: find a product by description or code, create and change products,
// their special prices, packs and kardex, and the categories and departments.
export function PantallaProductos({ almacenamiento, onVolver, politica = politicaCatalogo }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const buscador = useBuscador(almacenamiento, 50);
  const [panel, setPanel] = useState<Panel>({ tipo: 'ninguno' });
  const [exito, setExito] = useState<string | null>(null);
  const vez = useRef(0);
  const campoBuscar = useRef<HTMLInputElement>(null);

  // Focused before the first paint, so that nothing typed at once is lost.
  useLayoutEffect(() => campoBuscar.current?.focus(), []);
  useEffect(() => registrar('productos.abierto'), []);

  const abrirNuevo = () => {
    if (!politica.crearEnCaja) return;
    setExito(null);
    setPanel({ tipo: 'nuevo', vez: ++vez.current });
  };

  const elegir = (producto: Producto) => setPanel({ tipo: 'producto', producto, vez: ++vez.current });

  const cerrarPanel = () => setPanel({ tipo: 'ninguno' });

  const alGuardar = (p: Producto, nuevo: boolean) => {
    registrar(nuevo ? 'productos.creado' : 'productos.modificado', { origen: 'productos' });
    setExito(nuevo ? `${p.nombre} creado.` : `${p.nombre} guardado.`);
    cerrarPanel();
    buscador.buscar(p.nombre);
  };

  const onTecla = (t: TeclaPulsada) => {
    if (t.tecla === 'Escape' && panel.tipo !== 'ninguno') {
      cerrarPanel();
      return true;
    }
    if (t.tecla === 'F7') {
      abrirNuevo();
      return true;
    }
    return false;
  };

  const corto = buscador.texto.trim().length < 2;
  const elegido = panel.tipo === 'producto' ? panel.producto.id : null;

  return (
    <MarcoPantalla
      titulo="Productos"
      descripcion="Catálogo del local"
      guia="productos"
      registrar={registrar}
      onVolver={onVolver}
      onTecla={onTecla}
    >
      <div class="catalogo">
        <div class="catalogo__columna">
          <section class="tarjeta-panel catalogo__busqueda" data-tutorial="productos-buscar" aria-label="Buscar productos">
            <label class="campo">
              <span class="campo__etiqueta">Buscar por descripción o código</span>
              <input
                ref={campoBuscar}
                type="search"
                value={buscador.texto}
                placeholder="Por ejemplo: arroz"
                autoComplete="off"
                onInput={(e) => buscador.buscar(e.currentTarget.value)}
              />
            </label>
            <div class="catalogo__acciones">
              {politica.crearEnCaja ? (
                <button type="button" class="boton" data-tutorial="productos-nuevo" onClick={abrirNuevo}>
                  <Tecla>F7</Tecla> Nuevo producto
                </button>
              ) : (
                <p class="aviso aviso--info" data-tutorial="productos-nuevo">
                  Los productos de este local se crean desde la consola en la nube.
                </p>
              )}
              {politica.modificarEnCaja && (
                <button
                  type="button"
                  class="boton--contorno"
                  data-tutorial="productos-categorias"
                  onClick={() => {
                    setExito(null);
                    setPanel({ tipo: 'categorias' });
                  }}
                >
                  Categorías
                </button>
              )}
            </div>
            <AvisoExito texto={exito} />
          </section>
          {/* data-buscado: the text whose answer is shown, for whoever times the search. */}
          {buscador.resultados.length === 0 ? (
            <p class="catalogo__vacio pista" data-buscado={buscador.buscado}>
              {corto ? 'Escribe al menos 2 letras para buscar.' : 'No hay productos que coincidan.'}
            </p>
          ) : (
            <table class="tabla catalogo__lista" data-buscado={buscador.buscado}>
              <thead>
                <tr>
                  <th scope="col">Código</th>
                  <th scope="col">Descripción</th>
                  <th scope="col" class="numero">
                    Precio
                  </th>
                  <th scope="col" class="numero">
                    Stock
                  </th>
                </tr>
              </thead>
              <tbody>
                {buscador.resultados.map((p) => (
                  <tr
                    key={p.id}
                    class={`tabla__fila--elegible${p.id === elegido ? ' tabla__fila--elegida' : ''}`}
                    tabIndex={0}
                    aria-selected={p.id === elegido}
                    onClick={() => elegir(p)}
                    onKeyDown={(e) => {
                      if (e.key !== 'Enter') return;
                      e.preventDefault();
                      elegir(p);
                    }}
                  >
                    <td>{p.codigo}</td>
                    <td>
                      {p.nombre}
                      {p.esPack && <small class="marca-pack"> pack</small>}
                    </td>
                    <td class="numero">
                      {formatearMonto(p.precioUnitario, reglasRegionales)}
                      {p.unidad === 'kg' ? '/kg' : ''}
                    </td>
                    <td class="numero">{formatearCantidad(p.stock, p.unidad)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
        <div class="catalogo__columna">
          <section class="tarjeta-panel catalogo__panel" data-tutorial="productos-lista-ayuda" aria-label="Ficha">
            {panel.tipo === 'ninguno' && (
              <p class="pista">
                {politica.modificarEnCaja ? 'Elige un producto de la lista para modificarlo, o crea uno nuevo.' : kDesdeLaNube}
              </p>
            )}
            {panel.tipo === 'nuevo' && (
              <div key={panel.vez} class="catalogo__ficha">
                <h2>Nuevo producto</h2>
                <FormularioProducto almacenamiento={almacenamiento} producto={null} onGuardado={alGuardar} onCancelar={cerrarPanel} />
              </div>
            )}
            {panel.tipo === 'producto' && (
              <div key={panel.vez} class="catalogo__ficha">
                <h2>Modificar {panel.producto.nombre}</h2>
                {politica.modificarEnCaja ? (
                  <>
                    <FormularioProducto
                      almacenamiento={almacenamiento}
                      producto={panel.producto}
                      onGuardado={alGuardar}
                      onCancelar={cerrarPanel}
                    />
                    <EditorPreciosEspeciales
                      almacenamiento={almacenamiento}
                      producto={panel.producto}
                      onGuardado={() => registrar('productos.precios_especiales')}
                    />
                    <EditorPack
                      almacenamiento={almacenamiento}
                      producto={panel.producto}
                      onGuardado={() => registrar('productos.pack')}
                    />
                  </>
                ) : (
                  <p class="pista">{kDesdeLaNube}</p>
                )}
                <PanelKardex almacenamiento={almacenamiento} productoId={panel.producto.id} />
              </div>
            )}
            {panel.tipo === 'categorias' && (
              <PanelCategorias
                almacenamiento={almacenamiento}
                onGuardado={() => registrar('productos.categorias')}
                onCerrar={cerrarPanel}
              />
            )}
          </section>
        </div>
      </div>
    </MarcoPantalla>
  );
}
