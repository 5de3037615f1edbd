// The screen guides: one short tour per screen, keyed by the screen's name. Each step
// highlights the element whose `data-tutorial` attribute is its `objetivo`. Raise a guide's
// `version` when its content changes: the usage events report it.

export interface PasoTutorial {
  id: string;
  objetivo: string;
  titulo: string;
  texto: string;
}

export interface Tutorial {
  id: string;
  version: number;
  pantalla: string;
  titulo: string;
  pasos: readonly PasoTutorial[];
}

type Paso = [id: string, objetivo: string, titulo: string, texto: string];

function guia(pantalla: string, id: string, version: number, titulo: string, pasos: Paso[]): Tutorial {
  return { id, version, pantalla, titulo, pasos: pasos.map(([i, objetivo, t, texto]) => ({ id: i, objetivo, titulo: t, texto })) };
}

export const tutoriales: Readonly<Record<string, Tutorial>> = {
  caja: guia('caja', 'caja', 4, 'Tu primera venta', [
    [
      'codigo',
      'caja-codigo',
      'Escanea, digita o busca',
      'Pasa el producto por el lector o escribe su código y presiona Enter: verás el producto y su precio. Si no tiene código, escribe parte del nombre (por ejemplo «arroz») y elige con ↑ ↓ y Enter. Si tienes apuro, presiona + y entra al tiro.',
    ],
    [
      'cantidad',
      'caja-cantidad',
      'La cantidad',
      'Después de Enter el cursor salta aquí con un 1. Escribe otra cantidad si hace falta y presiona Enter o + para agregar.',
    ],
    [
      'lineas',
      'caja-lineas',
      'Revisa la venta',
      'Aquí aparece cada producto. Usa + y − para cambiar la cantidad, o Supr para quitar el último.',
    ],
    [
      'total',
      'caja-total',
      'Total a pagar',
      'En efectivo el cobro se redondea a la decena; el total de la boleta queda exacto. Aquí también escribes con cuánto te pagan y ves el vuelto.',
    ],
    ['pago', 'caja-pago', 'Forma de pago', 'Elige efectivo, RedCompra o tarjeta de crédito. Con tarjeta no hay redondeo ni vuelto.'],
    [
      'vender',
      'caja-vender',
      'Vende',
      'Presiona * para cobrar y otro * para confirmar. Si no escribes con cuánto pagan, se cobra el monto exacto: + * * vende al tiro.',
    ],
    ['ultima', 'caja-ultima', 'Última venta', 'Aquí queda la última venta con su folio y el vuelto, por si el cliente pregunta.'],
  ]),
  arqueo: guia('arqueo', 'arqueo', 1, 'Cerrar la caja', [
    ['desglose', 'arqueo-desglose', 'Cuenta el dinero', 'Escribe cuántos billetes y monedas hay de cada valor. La caja hace la suma por ti.'],
    [
      'esperado',
      'arqueo-esperado',
      'Lo que debería haber',
      'Es el fondo con que partió el turno más lo cobrado en efectivo, con el redondeo ya incluido. Las tarjetas no van al cajón.',
    ],
    ['diferencia', 'arqueo-diferencia', '¿Cuadra?', 'Aquí ves al tiro si lo contado cuadra con lo esperado, o cuánto sobra o falta.'],
    [
      'fondo',
      'arqueo-fondo',
      'El sencillo para mañana',
      'Escribe cuánto dinero dejas en el cajón para el próximo turno. No puede ser más que lo contado.',
    ],
    [
      'cerrar',
      'arqueo-cerrar',
      'Cierra el turno',
      'Presiona dos veces para confirmar. Se imprime el comprobante del arqueo y la caja queda lista para el próximo turno.',
    ],
  ]),
  movimiento: guia('movimiento', 'movimiento', 1, 'Sacar o poner dinero en la caja', [
    ['tipo', 'movimiento-tipo', '¿Sale o entra?', 'Elige si sacas dinero del cajón, por ejemplo para pagar a un proveedor, o si pones dinero.'],
    ['monto', 'movimiento-monto', 'El monto', 'Escribe cuánto dinero sale o entra, solo con números.'],
    ['motivo', 'movimiento-motivo', 'El motivo', 'Cuenta en pocas palabras para qué fue: así queda claro en el arqueo.'],
    [
      'confirmar',
      'movimiento-confirmar',
      'Regístralo',
      'Con Enter queda guardado en el turno y se imprime un comprobante para firmar.',
    ],
  ]),
  ventas: guia('ventas', 'ventas', 1, 'Devolver productos', [
    ['lista', 'ventas-lista', 'Elige la venta', 'Aquí están las últimas ventas con su folio y su hora. Elige la que el cliente quiere devolver.'],
    ['detalle', 'ventas-detalle', '¿Qué devuelve?', 'Indica cuántas unidades de cada producto devuelve el cliente.'],
    [
      'devolver',
      'ventas-devolver',
      'Registra y reembolsa',
      'Presiona dos veces para confirmar. Se reembolsa con el mismo medio de pago de la venta y se imprime un comprobante.',
    ],
  ]),
  reporte_dia: guia('reporte_dia', 'reporte-dia', 1, '¿Cómo me fue hoy?', [
    ['totales', 'reporte-totales', 'Lo vendido', 'El total vendido en el día, cuántas ventas hiciste y las devoluciones.'],
    ['medios', 'reporte-medios', 'Cómo te pagaron', 'Cuánto entró en efectivo, con RedCompra, con tarjeta de crédito y al fiado.'],
    ['horas', 'reporte-horas', 'Las horas fuertes', 'Las horas en que más vendes: así sabes cuándo necesitas más manos en la caja.'],
    [
      'productos',
      'reporte-productos',
      'Tus productos estrella',
      'Los marcados suman el 80 % de lo vendido. Cuida que nunca te falten.',
    ],
  ]),
  ingreso: guia('ingreso', 'ingreso', 1, 'Entrar a la caja', [
    [
      'usuario',
      'ingreso-usuarios',
      'Elige tu nombre',
      'Toca tu nombre. Cada persona entra con su propio PIN, así se sabe quién vendió qué.',
    ],
    ['pin', 'ingreso-pin', 'Escribe tu PIN', 'Escribe tu PIN con los números de la pantalla o del teclado y presiona OK o Enter.'],
  ]),
  inicio: guia('inicio', 'inicio', 2, 'Tu pantalla de inicio', [
    [
      'resumen',
      'inicio-resumen',
      'Un vistazo al día',
      'Aquí ves el turno abierto y, si tu rol lo permite, lo vendido y la ganancia de hoy.',
    ],
    [
      'accesos',
      'inicio-accesos',
      'Lo que puedes hacer',
      'Cada botón tiene un número: presiónalo para ir directo. Enter abre la caja. Solo ves lo que tu rol permite.',
    ],
    [
      'administracion',
      'inicio-administracion',
      'Administración y ayuda',
      'Aquí arriba están los usuarios y tu cuenta con la ayuda. Con Alt+S cambias de usuario.',
    ],
  ]),
  usuarios: guia('usuarios', 'usuarios', 1, 'Administrar usuarios', [
    [
      'lista',
      'usuarios-lista',
      'Quiénes usan la caja',
      'Todas las personas que usan la caja. Con Editar cambias su nombre, su rol o su PIN, o la desactivas.',
    ],
    [
      'formulario',
      'usuarios-formulario',
      'Crear un usuario',
      'Escribe el nombre, elige el rol y un PIN de 4 a 6 números. Con ese PIN la persona entra a la caja.',
    ],
    [
      'rol',
      'usuarios-rol',
      'El rol',
      'El cajero vende. El supervisor también autoriza devoluciones y salidas de dinero con su PIN. El administrador además maneja los usuarios.',
    ],
  ]),
  cuenta: guia('cuenta', 'cuenta', 1, 'Tu cuenta y cómo pedir ayuda', [
    ['solicitud', 'cuenta-solicitud', 'Pide ayuda sin llamar', 'Cuenta qué pasó y envía la solicitud: soporte te responde aquí mismo.'],
    [
      'capacitacion',
      'cuenta-capacitacion',
      'Capacitaciones',
      'Pide una capacitación para ti o tu equipo, y di si te acomoda en la mañana o en la tarde.',
    ],
    ['historial', 'cuenta-historial', 'Tus solicitudes', 'Lo que has pedido, si ya se envió y las respuestas de soporte.'],
  ]),
  productos: guia('productos', 'productos', 3, 'Tus productos', [
    ['buscar', 'productos-buscar', 'Busca', 'Escribe parte del nombre o el código para encontrar un producto y cambiar su precio.'],
    ['nuevo', 'productos-nuevo', 'Crea productos', 'Crea un producto con su código, su precio y el stock que tienes hoy.'],
    [
      'categorias',
      'productos-categorias',
      'Agrupa en categorías',
      'Ordena tus productos en departamentos y categorías para ver mejor qué te deja más.',
    ],
    [
      'formulario',
      'productos-lista-ayuda',
      'Catálogo compartido',
      'La caja y esta pantalla usan el mismo catálogo: un precio que cambias aquí vale al tiro en la caja.',
    ],
  ]),
  promociones: guia('promociones', 'promociones', 1, 'Promociones combinables', [
    ['lista', 'promociones-lista', 'Tus promociones', 'Aquí están tus promociones. Puedes pausarlas y volver a activarlas cuando quieras.'],
    ['nueva', 'promociones-nueva', 'Crea un combo', 'Elige los productos del combo, cuántos de cada uno y el precio del combo.'],
    [
      'caja',
      'promociones-formulario',
      'La caja la aplica sola',
      'Cuando el cliente lleva los productos del combo, la caja cobra el precio del combo sin que hagas nada.',
    ],
  ]),
  compras: guia('compras', 'compras', 1, 'Registrar una compra', [
    [
      'documento',
      'compras-documento',
      'El documento',
      'Elige el proveedor y el tipo de documento. Con factura escribe los costos netos; con boleta o sin documento, lo que pagaste.',
    ],
    [
      'productos',
      'compras-productos',
      'Lo que llegó',
      'Escanea o busca cada producto que llegó, con su cantidad y su costo. El stock sube al registrar la compra.',
    ],
    ['pago', 'compras-pago', 'Cómo se paga', 'Elige si la pagas ahora con dinero de la caja o si queda a crédito para pagarla después.'],
  ]),
  ganancias: guia('ganancias', 'ganancias', 1, 'Cómo van tus ganancias', [
    [
      'periodo',
      'ganancias-periodo',
      'Elige el período',
      'Hoy, esta semana o este mes. Siempre se compara con el mismo tramo del período anterior.',
    ],
    [
      'resumen',
      'ganancias-resumen',
      'Tu utilidad',
      'Es lo vendido sin IVA menos lo que te costaron esos productos. No descuenta arriendo ni sueldos.',
    ],
    ['dias', 'ganancias-dias', 'Día a día', 'La utilidad de cada día del período, para ver qué días te fue mejor.'],
    ['productos', 'ganancias-productos', 'Tus productos estrella', 'Los productos que más utilidad te dejan.'],
  ]),
  pagos: guia('pagos', 'pagos', 1, 'Pagos y caja chica', [
    [
      'por-pagar',
      'pagos-por-pagar',
      'Lo que debes',
      'Las compras a crédito quedan aquí hasta pagarlas. Las vencidas se marcan en rojo. Puedes pagar todo o una parte.',
    ],
    [
      'caja-chica',
      'pagos-caja-chica',
      'Caja chica',
      'Anota aquí los gastos chicos del local y el dinero que pones o repones desde la caja.',
    ],
  ]),
  mermas: guia('mermas', 'mermas', 1, 'Registrar una merma', [
    ['motivo', 'mermas-motivo', '¿Por qué se pierde?', 'Elige el motivo: vencido, dañado, robo, consumo interno u otro.'],
    [
      'productos',
      'mermas-productos',
      'Qué se perdió',
      'Escanea o busca cada producto y la cantidad. Sale del stock a lo que te costó, y se descuenta de tus ganancias.',
    ],
  ]),
  inventario: guia('inventario', 'inventario', 1, 'Hacer inventario', [
    [
      'criticos',
      'inventario-criticos',
      'Productos críticos',
      'Cuenta solo los productos que más se venden o que están por acabarse. Es rápido y conviene hacerlo seguido.',
    ],
    ['general', 'inventario-general', 'Inventario general', 'Para contar todo el local. Solo se ajustan los productos que cuentes.'],
  ]),
  sugeridos: guia('sugeridos', 'sugeridos', 1, 'Pedidos sugeridos', [
    [
      'grupos',
      'sugeridos-grupos',
      'Qué pedir a cada proveedor',
      'Según lo que vendes y lo que queda, la caja te sugiere cuánto pedir a cada proveedor. Puedes copiar el pedido.',
    ],
  ]),
  clientes: guia('clientes', 'clientes', 1, 'Clientes y fiado', [
    ['lista', 'clientes-lista', 'Lo que te deben', 'Tus clientes con lo que deben. Elige uno para ver su cuenta o recibir un abono.'],
    ['nuevo', 'clientes-nuevo', 'Nuevo cliente', 'Basta el nombre. Si pones un límite, la caja no deja fiarle más allá de ese monto.'],
  ]),
};
