import { useEffect, useState } from 'preact/hooks';

import type { Almacenamiento, ComponentePack, Producto } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { packsPosibles, validarComponentesPack } from '../../reglas/productos';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { useGuardadoFirme, type Pulsacion } from '../comun/pulsacion';
import { useVigente } from '../comun/vigente';
import { alEscribir, soloDigitos, useBuscador } from './buscador';

interface Props {
  almacenamiento: Almacenamiento;
  producto: Producto;
  onGuardado: () => void;
}

// A fixed recipe: selling the pack takes each component's units from its own stock.
export function EditorPack({ almacenamiento, producto, onGuardado }: Props) {
  const [componentes, setComponentes] = useState<ComponentePack[]>([]);
  const [unidades, setUnidades] = useState('1');
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const [guardando, setGuardando] = useState(false);
  const buscador = useBuscador(almacenamiento, 8);
  const vigente = useVigente();

  useEffect(() => {
    almacenamiento.componentesPack(producto.id).then(
      (l) => vigente.current && setComponentes(l),
      () => {},
    );
  }, []);

  const encontrados = buscador.resultados.filter((p) => p.id !== producto.id && !p.esPack && p.unidad !== 'kg');

  const elegir = (p: Producto) => {
    const lista = [
      ...componentes.filter((c) => c.productoId !== p.id),
      { productoId: p.id, codigo: p.codigo, nombre: p.nombre, cantidad: unidades === '' ? 0 : Number(unidades), stock: p.stock },
    ];
    const fallo = validarComponentesPack(producto.id, lista);
    if (fallo) {
      setError(fallo);
      return;
    }
    setComponentes(lista);
    buscador.limpiar();
    setUnidades('1');
    setError(null);
    setExito(null);
  };

  const firme = useGuardadoFirme();
  const guardar = async (pulsacion?: Pulsacion) => {
    if (guardando || firme.esEco(pulsacion)) return;
    setGuardando(true);
    try {
      await almacenamiento.guardarPack(
        terminalCaja,
        producto.id,
        componentes.map((c) => ({ productoId: c.productoId, cantidad: c.cantidad })),
      );
      if (!vigente.current) return;
      firme.logrado();
      setError(null);
      setExito(
        componentes.length > 0
          ? 'Pack guardado: al venderlo se descuentan sus componentes.'
          : 'Ya no es pack: vuelve a usar su propio stock.',
      );
      onGuardado();
    } catch (falla) {
      if (vigente.current) {
        setExito(null);
        setError(textoDeFallo(falla));
      }
    } finally {
      if (vigente.current) setGuardando(false);
    }
  };

  return (
    <section class="editor-catalogo" aria-label="Pack">
      <h3>Pack (receta fija)</h3>
      <p class="pista">
        Si este producto se arma con otros (por ejemplo una promo de once), agrega sus componentes: al venderlo se descuenta
        el stock de cada uno y su costo es la suma de ellos.
      </p>
      {componentes.length > 0 && (
        <>
          <ul class="lista-reglas">
            {componentes.map((c) => (
              <li key={c.productoId}>
                <span>
                  <strong>
                    {c.cantidad} × {c.nombre}
                  </strong>
                  <br />
                  <small>
                    {c.codigo} · stock {c.stock}
                  </small>
                </span>
                <button
                  type="button"
                  class="boton--contorno boton--icono"
                  aria-label={`Quitar ${c.nombre}`}
                  onClick={() => setComponentes(componentes.filter((x) => x !== c))}
                >
                  ✕
                </button>
              </li>
            ))}
          </ul>
          <p class="aviso aviso--info">Con el stock actual se pueden armar {packsPosibles(componentes)} packs.</p>
        </>
      )}
      <div class="editor-catalogo__fila">
        <label class="campo campo--ancho">
          <span class="campo__etiqueta">Agregar componente</span>
          <input
            value={buscador.texto}
            placeholder="Busca por descripción o código"
            autoComplete="off"
            onInput={(e) => buscador.buscar(e.currentTarget.value)}
          />
        </label>
        <label class="campo campo--corto">
          <span class="campo__etiqueta">Unidades por pack</span>
          <input value={unidades} inputMode="numeric" autoComplete="off" onInput={alEscribir(soloDigitos, setUnidades)} />
        </label>
      </div>
      {encontrados.length > 0 && (
        <ul class="resultados" aria-label="Componentes encontrados">
          {encontrados.map((p) => (
            <li key={p.id}>
              <button type="button" class="boton--contorno resultados__boton" onClick={() => elegir(p)}>
                {p.nombre} <small>{p.codigo}</small>
              </button>
            </li>
          ))}
        </ul>
      )}
      <AvisoError texto={error} />
      <AvisoExito texto={exito} />
      <div class="formulario__botones">
        <button type="button" class="boton" disabled={guardando} onClick={guardar}>
          Guardar pack
        </button>
      </div>
    </section>
  );
}
