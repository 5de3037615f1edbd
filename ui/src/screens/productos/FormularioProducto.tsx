import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import type { Almacenamiento, Categoria, Producto } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import {
  leerStockInicial,
  textoCatalogoMaestro,
  vaAlCatalogoMaestro,
  validarProducto,
  type DatosProducto,
} from '../../reglas/productos';
import { instanteUtc, nuevoId } from '../../reglas/regionales';
import { AvisoError, textoDeFallo } from '../comun/avisos';
import { RotuloDeCampo } from '../comun/RotuloFijo';
import { useVigente } from '../comun/vigente';
import { alEscribir, digitosYComa, soloDigitos } from './buscador';

import './productos.css';

export interface PropsFormularioProducto {
  almacenamiento: Almacenamiento;
  producto: Producto | null; // null: a new product
  codigoBarrasInicial?: string;
  onGuardado: (producto: Producto, nuevo: boolean) => void;
  onCancelar?: () => void;
}

// The labels that change with the unit keep the room of both, so that choosing one moves
// neither the fields nor the buttons below (the longer one takes two lines at 1024 px).
const kRotulosPrecio = ['Precio de venta', 'Precio por kilo'];
const kRotulosStock = ['Stock inicial (opcional)', 'Stock inicial en kilos (opcional)'];

// Creates a product or changes one. For a new one it proposes the next free numeric code;
// what the user typed first is never overwritten by the proposal.
export function FormularioProducto({ almacenamiento, producto, codigoBarrasInicial, onGuardado, onCancelar }: PropsFormularioProducto) {
  const nuevo = producto === null;
  const [nombre, setNombre] = useState(producto?.nombre ?? '');
  const [codigo, setCodigo] = useState(producto?.codigo ?? '');
  const [barras, setBarras] = useState(producto?.codigoBarras ?? codigoBarrasInicial ?? '');
  const [categoriaId, setCategoriaId] = useState(producto?.categoriaId ?? '');
  const [unidad, setUnidad] = useState(producto?.unidad === 'kg' ? 'kg' : 'u');
  const [precio, setPrecio] = useState(producto ? String(producto.precioUnitario) : '');
  const [stock, setStock] = useState('');
  const [activo, setActivo] = useState(true);
  const [categorias, setCategorias] = useState<Categoria[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [guardando, setGuardando] = useState(false);
  const vigente = useVigente();
  const campoNombre = useRef<HTMLInputElement>(null);
  const [grupoUnidad] = useState(() => `unidad-${nuevoId()}`);
  const ids = grupoUnidad; // a prefix of this form's own for the ids its labels name

  useLayoutEffect(() => campoNombre.current?.focus(), []);
  useEffect(() => {
    almacenamiento.listarCategorias().then(
      (l) => vigente.current && setCategorias(l),
      () => {},
    );
    if (nuevo) {
      almacenamiento.sugerirCodigo().then(
        (c) => vigente.current && setCodigo((actual) => (actual === '' ? c : actual)),
        () => {},
      );
    }
  }, []);

  // Every field but the checkbox clears the error shown.
  const cambiar = (fijar: (v: string) => void) => (v: string) => {
    fijar(v);
    setError(null);
  };

  const guardar = async (e: Event) => {
    e.preventDefault();
    if (guardando) return;
    const datos: DatosProducto = {
      codigo: codigo.trim(),
      codigoBarras: barras.trim() === '' ? null : barras.trim(),
      nombre: nombre.trim(),
      precioUnitario: precio === '' ? Number.NaN : Number(precio),
      categoriaId: categoriaId === '' ? null : categoriaId,
      unidad,
    };
    const fallo = validarProducto(datos);
    if (fallo) {
      setError(fallo);
      return;
    }
    const inicial = nuevo ? leerStockInicial(stock, unidad) : { stock: 0 };
    if ('error' in inicial) {
      setError(inicial.error);
      return;
    }
    setGuardando(true);
    try {
      const guardado = producto
        ? await almacenamiento.modificarProducto(terminalCaja, producto.id, { ...datos, activo })
        : await almacenamiento.crearProducto(terminalCaja, {
            ...datos,
            id: nuevoId(),
            stockInicial: inicial.stock,
            creadoEn: instanteUtc(new Date()),
          });
      if (!vigente.current) return;
      setGuardando(false);
      onGuardado(guardado, nuevo);
    } catch (falla) {
      if (!vigente.current) return;
      setGuardando(false);
      setError(textoDeFallo(falla));
    }
  };

  const porKilo = unidad === 'kg';
  return (
    <form
      class="formulario-producto"
      aria-label={nuevo ? 'Nuevo producto' : 'Modificar producto'}
      data-tutorial="productos-formulario"
      onSubmit={guardar}
      noValidate
    >
      <label class="campo">
        <span class="campo__etiqueta">Descripción</span>
        <input
          ref={campoNombre}
          value={nombre}
          maxLength={80}
          autoComplete="off"
          onInput={(e) => cambiar(setNombre)(e.currentTarget.value)}
        />
      </label>
      <div class="formulario-producto__par">
        <label class="campo">
          <span class="campo__etiqueta">Código interno (SKU)</span>
          <input value={codigo} maxLength={20} autoComplete="off" onInput={(e) => cambiar(setCodigo)(e.currentTarget.value)} />
        </label>
        <label class="campo">
          <span class="campo__etiqueta">Código de barras</span>
          <input
            value={barras}
            maxLength={20}
            autoComplete="off"
            placeholder="Escanéalo aquí"
            onInput={(e) => cambiar(setBarras)(e.currentTarget.value)}
          />
        </label>
      </div>
      {categorias.length > 0 && (
        <label class="campo">
          <span class="campo__etiqueta">Categoría</span>
          <select class="selector" aria-label="Categoría" value={categoriaId} onChange={(e) => cambiar(setCategoriaId)(e.currentTarget.value)}>
            <option value="">Sin categoría</option>
            {categorias.map((c) => (
              <option key={c.id} value={c.id}>
                {c.departamento ? `${c.nombre} (${c.departamento})` : c.nombre}
              </option>
            ))}
          </select>
        </label>
      )}
      <fieldset class="grupo-campos">
        <legend class="campo__etiqueta formulario-producto__unidad-rotulo">Se vende por</legend>
        <div class="formulario-producto__unidad">
          {(
            [
              ['u', 'Por unidad'],
              ['kg', 'Por kilo (granel)'],
            ] as const
          ).map(([valor, etiqueta]) => (
            <label key={valor} class={`opcion${unidad === valor ? ' opcion--elegida' : ''}`}>
              <input type="radio" name={grupoUnidad} checked={unidad === valor} onChange={() => cambiar(setUnidad)(valor)} />
              {etiqueta}
            </label>
          ))}
        </div>
      </fieldset>
      <div class="formulario-producto__par">
        <div class="campo" data-tutorial="productos-precio">
          <RotuloDeCampo texto={porKilo ? 'Precio por kilo' : 'Precio de venta'} todos={kRotulosPrecio} para={`${ids}-precio`} />
          <input
            id={`${ids}-precio`}
            value={precio}
            inputMode="numeric"
            autoComplete="off"
            onInput={alEscribir(soloDigitos, cambiar(setPrecio))}
          />
        </div>
        {nuevo && (
          <div class="campo">
            <RotuloDeCampo
              texto={porKilo ? 'Stock inicial en kilos (opcional)' : 'Stock inicial (opcional)'}
              todos={kRotulosStock}
              para={`${ids}-stock`}
            />
            <input
              id={`${ids}-stock`}
              value={stock}
              inputMode={porKilo ? 'decimal' : 'numeric'}
              autoComplete="off"
              onInput={alEscribir(porKilo ? digitosYComa : soloDigitos, cambiar(setStock))}
            />
          </div>
        )}
      </div>
      {!nuevo && (
        <label class="casilla">
          <input type="checkbox" checked={activo} onChange={(e) => setActivo(e.currentTarget.checked)} />
          Se vende (si lo desactivas deja de aparecer en la caja)
        </label>
      )}
      {/* Its room is kept: the dialog, centred, does not move when a message comes. */}
      <div class="ranura-aviso">
        <AvisoError texto={error} />
      </div>
      <div class="formulario__botones">
        {onCancelar && (
          <button type="button" class="boton--contorno" onClick={onCancelar}>
            Cancelar
          </button>
        )}
        <button type="submit" class="boton" disabled={guardando}>
          {nuevo ? 'Crear producto' : 'Guardar cambios'}
        </button>
      </div>
      {/* Under the buttons, its room kept: a barcode typed or scanned moves neither them nor
          the centred dialog. */}
      {nuevo && (
        <div class="formulario-producto__catalogo">
          {vaAlCatalogoMaestro(barras) && <p class="aviso aviso--info">{textoCatalogoMaestro}</p>}
        </div>
      )}
    </form>
  );
}
