import { pesoDesdeTrama } from '../../reglas/balanza';
import { formatearCantidad } from '../../reglas/regionales';
import { textoDeFallo } from '../comun/avisos';
import type { NucleoCaja } from './nucleo';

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
