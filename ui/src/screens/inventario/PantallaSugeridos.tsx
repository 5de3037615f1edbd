import { useEffect, useMemo, useState } from 'preact/hooks';

import type { Almacenamiento, PedidoSugerido } from '../../almacenamiento';
import { datosLocal } from '../../instalacion';
import { costoEstimado, diasDeVentas, textoPedido } from '../../reglas/pedidos';
import { formatearMonto, reglasRegionales } from '../../reglas/regionales';
import { fechaHaceDias } from '../../reglas/stock';
import { leerMonto, limpiarMonto } from '../../reglas/tecleo';
import { remitente } from '../../uso/eventos';
import { AvisoError, AvisoExito, textoDeFallo } from '../comun/avisos';
import { MarcoPantalla } from '../comun/MarcoPantalla';
import { Tabla } from '../comun/Tabla';
import { alTeclear } from '../comun/tecleo';
import { useVigente } from '../comun/vigente';
import '../compras/compras.css';
import './inventario.css';

interface Props {
  almacenamiento: Almacenamiento;
  onVolver: () => void;
  copiar?: (texto: string) => Promise<void>;
}

const monto = (m: number) => formatearMonto(m, reglasRegionales);

function copiarAlPortapapeles(texto: string): Promise<void> {
  if (!navigator.clipboard) return Promise.reject(new Error('Sin portapapeles'));
  return navigator.clipboard.writeText(texto);
}

// A day field's value as the command takes it: empty is 0, anything that is not a number
// reaches the command as no value (JSON null) and is refused there.
function dias(texto: string): number {
  return texto.trim() === '' ? 0 : Number(texto);
}

// What to order from each supplier after the sales of the last 28 days, with each
// supplier's delivery and coverage days, and the order copied as text to send.
export function PantallaSugeridos({ almacenamiento, onVolver, copiar = copiarAlPortapapeles }: Props) {
  const registrar = useMemo(() => remitente(almacenamiento), [almacenamiento]);
  const [grupos, setGrupos] = useState<PedidoSugerido[] | null>(null);
  const [cantidades, setCantidades] = useState<Record<string, string>>({});
  const [diasTexto, setDiasTexto] = useState<Record<string, { plazo: string; cobertura: string }>>({});
  const [porKilo, setPorKilo] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const [exito, setExito] = useState<string | null>(null);
  const vigente = useVigente();

  const cargar = async () => {
    try {
      const g = await almacenamiento.pedidosSugeridos(fechaHaceDias(new Date(), diasDeVentas));
      if (!vigente.current) return;
      setGrupos(g);
      aprenderUnidades(g);
      setCantidades(Object.fromEntries(g.flatMap((x) => x.lineas.map((l) => [l.productoId, String(l.sugerido)]))));
      setDiasTexto(
        Object.fromEntries(
          g.filter((x) => x.proveedorId).map((x) => [x.proveedorId, { plazo: String(x.plazoEntrega), cobertura: String(x.diasCobertura) }]),
        ),
      );
    } catch (e) {
      if (vigente.current) setError(textoDeFallo(e));
    }
  };

  // The reply carries no unit: the products sold by weight are learned from the catalogue,
  // so that their grams are not costed as units at a price per kilo.
  const aprenderUnidades = async (g: PedidoSugerido[]) => {
    const lineas = g.flatMap((x) => x.lineas);
    const codigos = [...new Set(lineas.map((l) => l.codigo))];
    const ids = new Set(lineas.map((l) => l.productoId));
    const halladas = await Promise.all(codigos.map((c) => almacenamiento.buscarPorCodigo(c).catch(() => [])));
    if (!vigente.current) return;
    const deKilo = halladas.flat().filter((p) => ids.has(p.id) && p.unidad === 'kg').map((p) => p.id);
    setPorKilo(new Set(deKilo));
  };

  useEffect(() => {
    registrar('sugeridos.abierta');
    cargar();
  }, []);

  // Saved on every loss of focus, changed or not: that field's value with the other as received.
  const ajustar = async (grupo: PedidoSugerido, campo: 'plazo' | 'cobertura') => {
    const id = grupo.proveedorId!;
    const texto = diasTexto[id];
    const plazo = campo === 'plazo' ? dias(texto.plazo) : grupo.plazoEntrega;
    const cobertura = campo === 'cobertura' ? dias(texto.cobertura) : grupo.diasCobertura;
    try {
      await almacenamiento.ajustarProveedor(id, plazo, cobertura);
      if (!vigente.current) return;
      setError(null); // an earlier refusal of the days no longer holds
      await cargar();
    } catch (e) {
      if (vigente.current) setError(textoDeFallo(e));
    }
  };

  const pedidoDe = (g: PedidoSugerido) =>
    g.lineas.map((l) => ({ ...l, cantidad: leerMonto(cantidades[l.productoId] ?? ''), porKilo: porKilo.has(l.productoId) }));

  const copiarPedido = async (g: PedidoSugerido) => {
    try {
      await copiar(textoPedido(datosLocal.nombre, g.proveedor, pedidoDe(g)));
      registrar('sugeridos.pedido_copiado');
      if (vigente.current) setExito(`Pedido para ${g.proveedor} copiado: pégalo en WhatsApp o en un correo.`);
    } catch {
      if (vigente.current) setError('No se pudo copiar el pedido.');
    }
  };

  return (
    <MarcoPantalla
      titulo="Pedidos sugeridos"
      descripcion="Según lo que vendiste los últimos 28 días"
      guia="sugeridos"
      etiquetaGuia="¿Cómo se calcula?"
      registrar={registrar}
      onVolver={onVolver}
    >
      <AvisoError texto={error} />
      <AvisoExito texto={exito} />
      {grupos?.length === 0 && (
        <p class="aviso aviso--info">No hay nada que pedir por ahora: con tus ventas recientes, el stock alcanza.</p>
      )}
      <div class="sugeridos" data-tutorial="sugeridos-grupos">
        {grupos?.map((g, i) => {
          const estimado = costoEstimado(pedidoDe(g));
          const textos = g.proveedorId ? diasTexto[g.proveedorId] : undefined;
          return (
            <section key={g.proveedorId ?? ''} class="tarjeta-panel sugeridos__grupo" aria-label={`Pedido para ${g.proveedor}`}>
              <div class="sugeridos__cabecera">
                <h2>{g.proveedor}</h2>
                {g.proveedorId && textos ? (
                  <div class="sugeridos__dias" data-tutorial={i === 0 ? 'sugeridos-parametros' : undefined}>
                    <label class="campo">
                      <span class="campo__etiqueta">Días de entrega</span>
                      <input
                        inputMode="numeric"
                        value={textos.plazo}
                        onInput={(e) => {
                          const plazo = e.currentTarget.value;
                          setDiasTexto((d) => ({ ...d, [g.proveedorId!]: { ...d[g.proveedorId!], plazo } }));
                        }}
                        onBlur={() => ajustar(g, 'plazo')}
                      />
                    </label>
                    <label class="campo">
                      <span class="campo__etiqueta">Días que debe durar</span>
                      <input
                        inputMode="numeric"
                        value={textos.cobertura}
                        onInput={(e) => {
                          const cobertura = e.currentTarget.value;
                          setDiasTexto((d) => ({ ...d, [g.proveedorId!]: { ...d[g.proveedorId!], cobertura } }));
                        }}
                        onBlur={() => ajustar(g, 'cobertura')}
                      />
                    </label>
                  </div>
                ) : (
                  <p class="pista sugeridos__nota">
                    Estos productos no tienen compras registradas: se calculan con 2 días de entrega y 7 de cobertura.
                  </p>
                )}
              </div>
              <Tabla
                clase="tabla tabla--lineas"
                columnas={['Producto', { titulo: 'Stock', clase: 'cifra' }, 'Pedir']}
                filas={g.lineas}
                fila={(l) => (
                  <tr key={l.productoId}>
                    <td>
                      {l.nombre}
                      <small class="pequeno">{l.explicacion}</small>
                    </td>
                    <td class="cifra">{l.stock}</td>
                    <td>
                      <input
                        class="campo-linea"
                        aria-label={`Pedir de ${l.nombre}`}
                        inputMode="numeric"
                        value={cantidades[l.productoId] ?? ''}
                        onInput={alTeclear(limpiarMonto, (t) => setCantidades((c) => ({ ...c, [l.productoId]: t })))}
                      />
                    </td>
                  </tr>
                )}
              />
              <div class="sugeridos__pie">
                {estimado > 0 && <p class="sugeridos__costo">Costo estimado: {monto(estimado)} (al último costo)</p>}
                <button type="button" class="boton" onClick={() => copiarPedido(g)}>
                  Copiar pedido para enviar
                </button>
              </div>
            </section>
          );
        })}
      </div>
    </MarcoPantalla>
  );
}
