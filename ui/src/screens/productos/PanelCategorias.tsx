import { useEffect, useState } from 'preact/hooks';

import type { Almacenamiento, Categoria, Departamento } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { validarNombreCategoria } from '../../reglas/productos';
import { nuevoId } from '../../reglas/regionales';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { useGuardadoFirme } from '../comun/pulsacion';
import { useVigente } from '../comun/vigente';

interface Props {
  almacenamiento: Almacenamiento;
  onGuardado: () => void;
  onCerrar: () => void;
}

type Aviso = { tipo: 'error' | 'exito'; texto: string } | null;

// Categories and the departments that group them: created here, and each category moved
// to another department with its select. Nothing is renamed or deleted here.
export function PanelCategorias({ almacenamiento, onGuardado, onCerrar }: Props) {
  const [categorias, setCategorias] = useState<Categoria[]>([]);
  const [departamentos, setDepartamentos] = useState<Departamento[]>([]);
  const [nombreCategoria, setNombreCategoria] = useState('');
  const [departamentoNueva, setDepartamentoNueva] = useState('');
  const [nombreDepartamento, setNombreDepartamento] = useState('');
  const [aviso, setAviso] = useState<Aviso>(null);
  const vigente = useVigente();

  const cargar = () =>
    Promise.all([almacenamiento.listarCategorias(), almacenamiento.listarDepartamentos()]).then(
      ([c, d]) => {
        if (!vigente.current) return;
        setCategorias(c);
        setDepartamentos(d);
      },
      (e) => vigente.current && setAviso({ tipo: 'error', texto: textoDeFallo(e) }),
    );

  useEffect(() => {
    cargar();
  }, []);

  // A save: its success text, the host told, both lists again; a failure changes nothing.
  const guardar = async (accion: () => Promise<unknown>, exito: string): Promise<boolean> => {
    try {
      await accion();
    } catch (e) {
      if (vigente.current) setAviso({ tipo: 'error', texto: textoDeFallo(e) });
      return false;
    }
    if (!vigente.current) return true;
    setAviso({ tipo: 'exito', texto: exito });
    onGuardado();
    cargar();
    return true;
  };

  const firmeCategoria = useGuardadoFirme();
  const firmeDepartamento = useGuardadoFirme();

  const agregarCategoria = async (e: Event) => {
    e.preventDefault();
    if (firmeCategoria.esEco(e)) return;
    const fallo = validarNombreCategoria(nombreCategoria);
    if (fallo) {
      setAviso({ tipo: 'error', texto: fallo });
      return;
    }
    const datos = { id: nuevoId(), nombre: nombreCategoria, departamentoId: departamentoNueva === '' ? null : departamentoNueva };
    const hecho = await guardar(
      () => almacenamiento.guardarCategoria(terminalCaja, datos),
      `Categoría ${nombreCategoria.trim()} creada. Asígnala en la ficha de cada producto.`,
    );
    if (!hecho || !vigente.current) return;
    firmeCategoria.logrado();
    setNombreCategoria('');
  };

  const agregarDepartamento = async (e: Event) => {
    e.preventDefault();
    if (firmeDepartamento.esEco(e)) return;
    const fallo = validarNombreCategoria(nombreDepartamento);
    if (fallo) {
      setAviso({ tipo: 'error', texto: fallo });
      return;
    }
    const datos = { id: nuevoId(), nombre: nombreDepartamento };
    const hecho = await guardar(
      () => almacenamiento.guardarDepartamento(terminalCaja, datos),
      `Departamento ${nombreDepartamento.trim()} creado.`,
    );
    if (!hecho || !vigente.current) return;
    firmeDepartamento.logrado();
    setNombreDepartamento('');
  };

  const mover = async (c: Categoria, select: HTMLSelectElement) => {
    const departamentoId = select.value === '' ? null : select.value;
    const destino = departamentos.find((d) => d.id === departamentoId);
    const texto = destino ? `${c.nombre} quedó en ${destino.nombre}.` : `${c.nombre} quedó en ningún departamento.`;
    const hecho = await guardar(() => almacenamiento.guardarCategoria(terminalCaja, { id: c.id, nombre: c.nombre, departamentoId }), texto);
    // A refused move shows the department the category still has.
    if (!hecho) select.value = c.departamentoId ?? '';
  };

  return (
    <section class="panel-categorias" aria-label="Categorías y departamentos">
      <h2>Categorías y departamentos</h2>
      <p class="pista">
        Agrupa tus productos (bebidas, lácteos, abarrotes…) para ver en Ganancias cuánto deja cada grupo. Los departamentos
        agrupan categorías, por ejemplo «Almacén» y «Botillería».
      </p>
      {aviso?.tipo === 'error' && <AvisoError texto={aviso.texto} />}
      {aviso?.tipo === 'exito' && <AvisoExito texto={aviso.texto} />}
      <div class="panel-categorias__formularios">
        <form class="panel-categorias__formulario" aria-label="Nueva categoría" onSubmit={agregarCategoria} noValidate>
          <label class="campo">
            <span class="campo__etiqueta">Nueva categoría</span>
            <input
              value={nombreCategoria}
              maxLength={40}
              autoComplete="off"
              onInput={(e) => setNombreCategoria(e.currentTarget.value)}
            />
          </label>
          <label class="campo">
            <span class="campo__etiqueta">Departamento</span>
            <select class="selector" aria-label="Departamento" value={departamentoNueva} onChange={(e) => setDepartamentoNueva(e.currentTarget.value)}>
              <option value="">Sin departamento</option>
              {departamentos.map((d) => (
                <option key={d.id} value={d.id}>
                  {d.nombre}
                </option>
              ))}
            </select>
          </label>
          <button type="submit" class="boton--secundario">
            Agregar categoría
          </button>
        </form>
        <form class="panel-categorias__formulario" aria-label="Nuevo departamento" onSubmit={agregarDepartamento} noValidate>
          <label class="campo">
            <span class="campo__etiqueta">Nuevo departamento</span>
            <input
              value={nombreDepartamento}
              maxLength={40}
              autoComplete="off"
              onInput={(e) => setNombreDepartamento(e.currentTarget.value)}
            />
          </label>
          <button type="submit" class="boton--secundario">
            Agregar departamento
          </button>
        </form>
      </div>
      {categorias.length > 0 && (
        <table class="tabla tabla--compacta">
          <thead>
            <tr>
              <th scope="col">Categoría</th>
              <th scope="col">Departamento</th>
              <th scope="col" class="numero">
                Productos
              </th>
            </tr>
          </thead>
          <tbody>
            {categorias.map((c) => (
              <tr key={c.id}>
                <td>{c.nombre}</td>
                <td>
                  <select
                    class="selector"
                    aria-label={`Departamento de ${c.nombre}`}
                    value={c.departamentoId ?? ''}
                    onChange={(e) => mover(c, e.currentTarget)}
                  >
                    <option value="">Sin departamento</option>
                    {departamentos.map((d) => (
                      <option key={d.id} value={d.id}>
                        {d.nombre}
                      </option>
                    ))}
                  </select>
                </td>
                <td class="numero">{c.productos}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div class="formulario__botones">
        <button type="button" class="boton" onClick={onCerrar}>
          Listo
        </button>
      </div>
    </section>
  );
}
