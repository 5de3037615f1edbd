import { useEffect, useMemo, useState } from 'preact/hooks';

import type { Almacenamiento, Merma, MermaReciente, Producto } from '../../almacenamiento';
import { terminalCaja } from '../../instalacion';
import { lotePorDefecto, ubicacionPorDefecto } from '../../reglas/calculo';
import { etiquetaDe } from '../../reglas/compras';
import { formatearCantidad, formatearMonto, instanteUtc, leerCantidad, nuevoId, reglasRegionales } from '../../reglas/regionales';
import { motivosMerma } from '../../reglas/stock';
import { limpiarCantidad } from '../../reglas/tecleo';
import type { TeclaPulsada } from '../../teclado/ambitos';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito } from '../comun/avisos';
import { BuscadorDeProducto } from '../comun/BuscadorDeProducto';
import { useGuardarConAviso } from '../comun/guardar';
import { useGuardadoFirme, type Pulsacion } from '../comun/pulsacion';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { CeldaQuitar, Tabla } from '../comun/Tabla';
import { Tecla } from '../comun/Tecla';
import { alTeclear } from '../comun/tecleo';
import { useVigente } from '../comun/vigente';
import '../compras/compras.css';
import './inventario.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
}

interface LineaEnPantalla {
  id: string;
  producto: Producto;
  cantidad: string;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);

// Goods written off: expired, broken, stolen or used by the shop, out of the stock at cost.
export function PantallaMermas({ almacenamiento, onVolver }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [motivo, setMotivo] = useState('vencido');
  const [nota, setNota] = useState('');
  const [lineas, setLineas] = useState<LineaEnPantalla[]>([]);
  const [recientes, setRecientes] = useState<MermaReciente[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const [registrando, setRegistrando] = useState(false);
  const vigente = useVigente();
  const guardar = useGuardarConAviso(setRegistrando, setError);
  const firme = useGuardadoFirme();

  const cargar = () =>
    almacenamiento.mermasRecientes(10).then(
      (l) => vigente.current && setRecientes(l),
      () => {},
    );

  useEffect(() => {
    registrar('mermas.abierta');
    cargar();
  }, []);

  const agregar = (producto: Producto) =>
    setLineas((ls) => (ls.some((l) => l.producto.id === producto.id) ? ls : [...ls, { id: nuevoId(), producto, cantidad: '1' }]));

  const registrarMerma = async (pulsacion?: Pulsacion) => {
    if (registrando || firme.esEco(pulsacion)) return;
    setExito(null);
    const cantidades = lineas.map((l) => leerCantidad(l.cantidad, l.producto.unidad));
    const rechazo =
      lineas.length === 0
        ? 'Agrega los productos que se perdieron.'
        : cantidades.some((c) => c === undefined)
          ? 'Cada producto necesita una cantidad.'
          : null;
    if (rechazo) {
      setError(rechazo);
      return;
    }
    const merma: Merma = {
      id: nuevoId(),
      terminal: terminalCaja,
      motivo,
      nota: nota.trim() || null,
      creadaEn: instanteUtc(new Date()),
      lineas: lineas.map((l, i) => ({
        id: l.id,
        productoId: l.producto.id,
        cantidad: cantidades[i]!,
        lote: lotePorDefecto,
        ubicacion: ubicacionPorDefecto,
      })),
    };
    await guardar(
      async () => {
        const costo = await almacenamiento.registrarMerma(merma);
        registrar('mermas.registrada', { motivo });
        return costo;
      },
      (costo) => {
        firme.logrado();
        setExito(`Merma registrada. Pérdida al costo: ${monto(costo)}.`);
        setLineas([]);
        setNota('');
        setError(null);
        cargar();
      },
    );
  };

  const onTecla = (t: TeclaPulsada) => {
    if (t.tecla !== 'F12') return false;
    registrarMerma();
    return true;
  };

  return (
    <MarcoPantalla
      titulo="Mermas"
      descripcion="Productos vencidos, dañados o perdidos"
      guia="mermas"
      registrar={registrar}
      onVolver={onVolver}
      onTecla={onTecla}
    >
      <div class="mermas">
        <div class="mermas__principal">
          <section class="tarjeta-panel" data-tutorial="mermas-motivo" aria-labelledby="mermas-motivo">
            <h2 id="mermas-motivo">¿Por qué se pierde?</h2>
            <fieldset class="opciones">
              <legend class="solo-lector">Motivo</legend>
              {motivosMerma.map((m) => (
                <label key={m.clave} class="opcion">
                  <input type="radio" name="motivo" checked={motivo === m.clave} onChange={() => setMotivo(m.clave)} />
                  {m.etiqueta}
                </label>
              ))}
            </fieldset>
            <label class="campo">
              <span class="campo__etiqueta">Nota (opcional)</span>
              <input value={nota} autoComplete="off" onInput={(e) => setNota(e.currentTarget.value)} />
            </label>
          </section>

          <section class="tarjeta-panel" data-tutorial="mermas-productos" aria-labelledby="mermas-productos">
            <h2 id="mermas-productos">Productos</h2>
            <BuscadorDeProducto
              almacenamiento={almacenamiento}
              etiqueta="Agregar producto (código, lector o descripción)"
              onElegir={agregar}
              autoFocus
            />
            {lineas.length > 0 && (
              <Tabla
                clase="tabla tabla--lineas"
                columnas={[
                  'Producto',
                  { titulo: 'Stock', clase: 'cifra' },
                  'Cantidad',
                  { titulo: <span class="solo-lector">Quitar</span> },
                ]}
                filas={lineas}
                fila={(l) => {
                  const { nombre, unidad, stock } = l.producto;
                  const porKilo = unidad === 'kg';
                  return (
                    <tr key={l.id}>
                      <td>{nombre}</td>
                      <td class="cifra">{formatearCantidad(stock, unidad)}</td>
                      <td>
                        <span class="con-unidad">
                          <input
                            class="campo-linea"
                            aria-label={porKilo ? `Kilos de ${nombre}` : `Cantidad de ${nombre}`}
                            inputMode={porKilo ? 'decimal' : 'numeric'}
                            value={l.cantidad}
                            onInput={alTeclear(
                              (t) => limpiarCantidad(t, unidad),
                              (cantidad) => setLineas((ls) => ls.map((x) => (x.id === l.id ? { ...x, cantidad } : x))),
                            )}
                          />
                          {porKilo && ' kg'}
                        </span>
                      </td>
                      <CeldaQuitar nombre={nombre} onQuitar={() => setLineas((ls) => ls.filter((x) => x.id !== l.id))} />
                    </tr>
                  );
                }}
              />
            )}
            <div class="formulario__botones">
              <button type="button" class="boton" disabled={registrando} onClick={registrarMerma}>
                <Tecla>F12</Tecla> Registrar merma
              </button>
            </div>
            {/* Under the button, which they no longer push down. */}
            <AvisoError texto={error} />
            <AvisoExito texto={exito} />
          </section>
        </div>

        <section class="tarjeta-panel" aria-labelledby="mermas-ultimas">
          <h2 id="mermas-ultimas">Últimas mermas</h2>
          {recientes.length === 0 ? (
            <p class="pista">Aún no hay mermas registradas.</p>
          ) : (
            <ul class="lista-simple">
              {recientes.map((m) => (
                <li key={m.id}>
                  <div>
                    <div>{etiquetaDe(motivosMerma, m.motivo)}</div>
                    <small class="pequeno">
                      {m.productos} productos · {m.unidades} unidades
                    </small>
                  </div>
                  <span class="cifra baja">{monto(m.costo)}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </MarcoPantalla>
  );
}
