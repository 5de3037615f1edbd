import { gramosDesdePrecio, leerEtiquetaBalanza, pesoDesdeTrama } from '../../reglas/balanza';
import { esPorPeso } from '../../reglas/caja';
import { formatearCantidad } from '../../reglas/regionales';
import type { Producto } from '../../registros';
import { textoDeFallo } from '../comun/avisos';
import type { NucleoCaja } from './nucleo';

// The scale: the serial scale's reading for the chosen product, and what a label a scale
// printed sells.

// The serial scale: one reading for the chosen product, kept only while that product is
// still the chosen one.
export function usePesaje({ almacenamiento, actual, vivo, despachar, avisar, registrar }: NucleoCaja) {
  const pesar = async (producto = actual.current.seleccionado) => {
    const serial = actual.current.balanza?.serial;
    if (!producto || !serial) return;
    let trama: string;
    try {
      trama = await almacenamiento.leerPesoBalanza();
    } catch (e) {
      if (vivo.current && actual.current.seleccionado?.id === producto.id) {
        avisar({ tipo: 'error', texto: `${textoDeFallo(e)}: escribe el peso` }, { foco: 'cantidad' });
      }
      return;
    }
    if (!vivo.current || actual.current.seleccionado?.id !== producto.id) return;
    const gramos = pesoDesdeTrama(trama, serial.estilo);
    if (gramos === undefined || gramos <= 0) {
      avisar(
        { tipo: 'info', texto: 'La balanza no dio un peso: espera que se estabilice y presiona F2, o escríbelo' },
        { foco: 'cantidad' },
      );
      return;
    }
    despachar({ tipo: 'peso', gramos, aviso: { tipo: 'exito', texto: `Peso de la balanza: ${formatearCantidad(gramos, 'kg')}` } });
    registrar('caja.peso_leido');
  };

  return pesar;
}

// What a scale label sells: its product and quantity, or the message of why it sells nothing
// (`producto` set when the label's product exists). Undefined for a text that is no label of
// the scale set up.
export type EtiquetaLeida = { producto: Producto; cantidad: number } | { producto?: Producto; error: string } | undefined;

export async function leerEtiqueta({ almacenamiento, actual }: NucleoCaja, texto: string): Promise<EtiquetaLeida> {
  const config = actual.current.balanza?.etiquetas;
  if (!config) return undefined;
  const primera = leerEtiquetaBalanza(texto, config);
  if (!primera) return undefined;
  const codigo = primera.codigoProducto;
  const buscar = (c: string) => almacenamiento.buscarPorCodigo(c).catch((): Producto[] => []);
  let productos = await buscar(codigo);
  const sinCeros = codigo.replace(/^0+/, '');
  if (productos.length === 0 && sinCeros !== codigo && sinCeros !== '') productos = await buscar(sinCeros);
  const producto = productos[0];
  if (!producto) return { error: `La etiqueta es del producto ${codigo}, que no existe` };
  const lectura = leerEtiquetaBalanza(texto, config, () => esPorPeso(producto))!;
  let cantidad: number | undefined;
  if (lectura.tipo === 'peso' || lectura.tipo === 'precio') {
    if (!esPorPeso(producto)) return { producto, error: `La etiqueta trae peso, pero ${producto.nombre} se vende por unidad` };
    cantidad = lectura.tipo === 'peso' ? lectura.gramos : gramosDesdePrecio(lectura.total, producto.precioUnitario);
  } else if (lectura.tipo === 'monto') {
    if (esPorPeso(producto) || producto.precioUnitario !== 1) {
      return { producto, error: `El producto de las etiquetas con monto (${producto.codigo}) debe costar $1` };
    }
    cantidad = lectura.monto;
  } else {
    cantidad = lectura.cantidad;
  }
  if (cantidad === undefined || !(cantidad > 0)) return { producto, error: 'La etiqueta de balanza no trae una cantidad' };
  return { producto, cantidad };
}
