// The whole page on a demonstration storage that already has a day of sales: two customers,
// one who bought on credit, sales in three hours of today and one of yesterday, and a return,
// so the customers' and the reports' flows can be tried on the demonstration with figures.

import '@fontsource-variable/inter';
import '../../../src/estilos.css';

import { render } from 'preact';

import { AlmacenamientoDemo } from '../../../src/almacenamiento/demo';
import type { Producto } from '../../../src/registros';
import { armarDevolucion, armarVenta } from '../../../src/reglas/calculo';
import { reglasRegionales } from '../../../src/reglas/regionales';
import { Aplicacion } from '../../../src/screens/Aplicacion';

const hoy = new Date();
const a = (dias: number, hora: number) => new Date(hoy.getFullYear(), hoy.getMonth(), hoy.getDate() + dias, hora, 10);

async function sembrar(): Promise<AlmacenamientoDemo> {
  const demo = new AlmacenamientoDemo();
  const [cola] = await demo.buscarPorCodigo('1001');
  const [leche] = await demo.buscarPorCodigo('1002');
  const [chicle] = await demo.buscarPorCodigo('1007');
  const linea = (p: Producto, cantidad: number) => ({
    productoId: p.id,
    codigo: p.codigo,
    nombre: p.nombre,
    precioUnitario: p.precioUnitario,
    cantidad,
  });
  const rosa = await demo.crearCliente({ nombre: 'Rosa Pérez', rut: '10000013-K', telefono: null, limiteCredito: 20000 });
  await demo.crearCliente({ nombre: 'Juan Soto', rut: null, telefono: '+56 9 1111 2222', limiteCredito: 0 });
  const vender = async (lineas: ReturnType<typeof linea>[], medio: string, cuando: Date, clienteId?: string) => {
    const venta = armarVenta('CAJA01', lineas, medio, null, reglasRegionales, cuando, clienteId);
    await demo.registrarVenta(venta);
    return venta;
  };
  await vender([linea(leche, 2)], 'efectivo', a(-1, 11)); // 2300
  await vender([linea(cola, 2), linea(chicle, 4)], 'efectivo', a(0, 9)); // 3780 + 540
  await vender([linea(leche, 3)], 'fiado', a(0, 12), rosa.id); // 3450 on credit
  const tarde = await vender([linea(cola, 1)], 'debito', a(0, 18)); // 1890
  const origen = (await demo.obtenerVenta(tarde.id))!;
  await demo.registrarDevolucion(
    armarDevolucion({ origen, cantidades: { [origen.lineas[0].id]: 1 }, terminal: 'CAJA01', reglas: reglasRegionales, instante: a(0, 19) }),
  );
  return demo;
}

sembrar().then((demo) => render(<Aplicacion almacenamiento={demo} duracionPresentacion={0} />, document.getElementById('raiz')!));
