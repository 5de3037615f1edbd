// The schema of pos.db, one batch of SQL per migration. These texts are a stored
// format: once a file has run a migration it never runs it again, so an entry is
// never edited after release; a change to the schema is a new entry at the end.

#include <array>

#include "almacen/preparar.hpp"

namespace pos::almacen {
namespace {

// Creates the base tables. BEFORE UPDATE and BEFORE DELETE triggers guard sales, lines, payments
// and stock movements: RAISE(ABORT) undoes the statement that tried, so a mistake is corrected by
// inserting another row. Movements of +10 and -3 give a stock of 7, and the sum is the only place
// that 7 exists. A sale line copies the product's code, name and price, so a later edit of
// productos leaves old documents reading the same. UNIQUE (terminal, numero) lets two terminals
// both issue number 1, but neither can issue it twice. productos and eventos_uso have no triggers
// and stay editable.
constexpr std::string_view kMigracion01 = R"sql(
-- Montos en pesos enteros (INTEGER), nunca fracciones.
-- Los id son UUID v7 en texto, generados por el cliente que crea la fila.

CREATE TABLE productos (
    id TEXT PRIMARY KEY,
    codigo TEXT NOT NULL UNIQUE,
    nombre TEXT NOT NULL,
    precio_unitario INTEGER NOT NULL CHECK (precio_unitario >= 0),
    activo INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE ventas (
    id TEXT PRIMARY KEY,
    terminal TEXT NOT NULL,
    numero INTEGER NOT NULL,
    creada_en TEXT NOT NULL,
    pais TEXT NOT NULL,
    total INTEGER NOT NULL,
    neto INTEGER NOT NULL,
    iva INTEGER NOT NULL,
    tasa_iva_pb INTEGER NOT NULL,
    UNIQUE (terminal, numero)
);

CREATE TABLE venta_lineas (
    id TEXT PRIMARY KEY,
    venta_id TEXT NOT NULL REFERENCES ventas (id),
    producto_id TEXT NOT NULL,
    codigo TEXT NOT NULL,
    nombre TEXT NOT NULL,
    precio_unitario INTEGER NOT NULL,
    cantidad INTEGER NOT NULL CHECK (cantidad > 0),
    subtotal INTEGER NOT NULL,
    lote TEXT NOT NULL,
    ubicacion TEXT NOT NULL
);

-- El redondeo vive en el pago: total del documento, ajuste y total cobrado por separado.
CREATE TABLE venta_pagos (
    id TEXT PRIMARY KEY,
    venta_id TEXT NOT NULL REFERENCES ventas (id),
    medio TEXT NOT NULL,
    total_documento INTEGER NOT NULL,
    ajuste_redondeo INTEGER NOT NULL,
    total_cobrado INTEGER NOT NULL,
    monto_recibido INTEGER NOT NULL,
    vuelto INTEGER NOT NULL
);

-- Libro de stock: el stock de un producto es la suma de sus filas, nunca un número guardado.
CREATE TABLE movimientos_stock (
    id TEXT PRIMARY KEY,
    producto_id TEXT NOT NULL,
    cantidad INTEGER NOT NULL,
    tipo TEXT NOT NULL,
    lote TEXT NOT NULL,
    ubicacion TEXT NOT NULL,
    documento_id TEXT NOT NULL,
    ocurrido_en TEXT NOT NULL
);

CREATE TABLE eventos_uso (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    ocurrido_en TEXT NOT NULL,
    propiedades TEXT NOT NULL
);

CREATE INDEX idx_venta_lineas_venta ON venta_lineas (venta_id);
CREATE INDEX idx_venta_pagos_venta ON venta_pagos (venta_id);
CREATE INDEX idx_movimientos_producto ON movimientos_stock (producto_id);

-- Los documentos son append-only: una corrección es siempre un documento nuevo.
CREATE TRIGGER ventas_sin_update BEFORE UPDATE ON ventas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'ventas es append-only'); END;
CREATE TRIGGER ventas_sin_delete BEFORE DELETE ON ventas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'ventas es append-only'); END;
CREATE TRIGGER venta_lineas_sin_update BEFORE UPDATE ON venta_lineas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'venta_lineas es append-only'); END;
CREATE TRIGGER venta_lineas_sin_delete BEFORE DELETE ON venta_lineas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'venta_lineas es append-only'); END;
CREATE TRIGGER venta_pagos_sin_update BEFORE UPDATE ON venta_pagos FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'venta_pagos es append-only'); END;
CREATE TRIGGER venta_pagos_sin_delete BEFORE DELETE ON venta_pagos FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'venta_pagos es append-only'); END;
CREATE TRIGGER movimientos_stock_sin_update BEFORE UPDATE ON movimientos_stock FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'movimientos_stock es append-only'); END;
CREATE TRIGGER movimientos_stock_sin_delete BEFORE DELETE ON movimientos_stock FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'movimientos_stock es append-only'); END;
)sql";

// The index is deliberately not UNIQUE: a unique one would refuse the second product with the same
// barcode, while codigo keeps its own UNIQUE from migration 1. The column has no default, so
// products that already exist read NULL, meaning no barcode. A lookup by barcode must therefore be
// ready for zero, one or several rows.
constexpr std::string_view kMigracion02 = R"sql(
-- El código interno y el código de barras son distintos. Un código de barras puede
-- repetirse entre productos: si uno escaneado coincide con varios, el cajero elige.
ALTER TABLE productos ADD COLUMN codigo_barras TEXT;
CREATE INDEX idx_productos_codigo_barras ON productos (codigo_barras);
)sql";

// A row is born 'pendiente' with 0 attempts and with ultimo_error and enviado_en NULL, so the
// writer needs to supply only the event itself. The index puts estado first and ocurrido_en
// second: a search for one state finds its rows together and already in time order, without a
// sort. The CHECK closes the set of states, so a fourth one needs a new migration before any code
// writes it.
constexpr std::string_view kMigracion03 = R"sql(
-- Cada evento se escribe en la misma transacción que los datos que informa y se envía
-- después. No es append-only: estado, intentos y error cambian mientras se intenta enviar.
CREATE TABLE outbox (
    id TEXT PRIMARY KEY,
    tipo TEXT NOT NULL,
    version INTEGER NOT NULL,
    terminal TEXT NOT NULL,
    ocurrido_en TEXT NOT NULL,
    cuerpo TEXT NOT NULL,
    estado TEXT NOT NULL DEFAULT 'pendiente' CHECK (estado IN ('pendiente', 'enviado', 'rechazado')),
    intentos INTEGER NOT NULL DEFAULT 0,
    ultimo_error TEXT,
    enviado_en TEXT
);
CREATE INDEX idx_outbox_pendientes ON outbox (estado, ocurrido_en);
)sql";

// The partial unique index holds only open shifts, which is how one terminal keeps many closed
// ones: with shift 1 closed and shift 2 open, inserting shift 3 fails until shift 2 gets its
// cerrado_en. The closing trigger looks at OLD, so the update that fills cerrado_en still sees
// NULL and passes, and the next update aborts. In arqueo_detalle the key (arqueo_id, valor) allows
// one row per denomination: seven notes of 1000 are one row with cantidad 7. ventas.turno_id stays
// nullable because earlier sales have no shift to name.
constexpr std::string_view kMigracion04 = R"sql(
-- Turno y arqueo son por terminal; una terminal tiene a lo más un turno abierto.
-- Un turno solo se modifica para cerrarlo, una vez, y nunca se borra.
CREATE TABLE turnos (
    id TEXT PRIMARY KEY,
    terminal TEXT NOT NULL,
    numero INTEGER NOT NULL,
    abierto_en TEXT NOT NULL,
    fondo_inicial INTEGER NOT NULL DEFAULT 0 CHECK (fondo_inicial >= 0),
    cerrado_en TEXT,
    UNIQUE (terminal, numero)
);
CREATE UNIQUE INDEX idx_turnos_abierto ON turnos (terminal) WHERE cerrado_en IS NULL;

CREATE TRIGGER turnos_cierre_unico BEFORE UPDATE ON turnos FOR EACH ROW
WHEN OLD.cerrado_en IS NOT NULL
BEGIN SELECT RAISE(ABORT, 'el turno ya está cerrado'); END;
CREATE TRIGGER turnos_sin_delete BEFORE DELETE ON turnos FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'turnos es append-only'); END;

-- El arqueo que cierra un turno: uno por turno.
CREATE TABLE arqueos (
    id TEXT PRIMARY KEY,
    turno_id TEXT NOT NULL UNIQUE REFERENCES turnos (id),
    efectivo_esperado INTEGER NOT NULL,
    efectivo_contado INTEGER NOT NULL,
    diferencia INTEGER NOT NULL,
    fondo_siguiente INTEGER NOT NULL,
    creado_en TEXT NOT NULL
);

-- Una fila por valor de moneda o billete en cada arqueo.
CREATE TABLE arqueo_detalle (
    arqueo_id TEXT NOT NULL REFERENCES arqueos (id),
    valor INTEGER NOT NULL,
    cantidad INTEGER NOT NULL CHECK (cantidad >= 0),
    PRIMARY KEY (arqueo_id, valor)
);

CREATE TRIGGER arqueos_sin_update BEFORE UPDATE ON arqueos FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'arqueos es append-only'); END;
CREATE TRIGGER arqueos_sin_delete BEFORE DELETE ON arqueos FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'arqueos es append-only'); END;
CREATE TRIGGER arqueo_detalle_sin_update BEFORE UPDATE ON arqueo_detalle FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'arqueo_detalle es append-only'); END;
CREATE TRIGGER arqueo_detalle_sin_delete BEFORE DELETE ON arqueo_detalle FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'arqueo_detalle es append-only'); END;

-- Toda venta pertenece a un turno; las registradas antes de esta migración quedan sin él.
ALTER TABLE ventas ADD COLUMN turno_id TEXT REFERENCES turnos (id);
CREATE INDEX idx_ventas_turno ON ventas (turno_id);
)sql";

// monto is positive in both directions and tipo carries the sign, so a reader must subtract the
// 'salida' rows: an entry of 5000 and an exit of 2000 leave 3000, while a plain SUM would give
// 7000. The CHECK on monto keeps a negative entry from passing as an exit. As rows cannot change,
// a wrong movement is offset by one of the other tipo.
constexpr std::string_view kMigracion05 = R"sql(
-- Dinero que entra o sale de la caja fuera de las ventas; entra al arqueo del turno.
CREATE TABLE movimientos_caja (
    id TEXT PRIMARY KEY,
    turno_id TEXT NOT NULL REFERENCES turnos (id),
    terminal TEXT NOT NULL,
    tipo TEXT NOT NULL CHECK (tipo IN ('entrada', 'salida')),
    monto INTEGER NOT NULL CHECK (monto > 0),
    motivo TEXT NOT NULL,
    creado_en TEXT NOT NULL
);
CREATE INDEX idx_movimientos_caja_turno ON movimientos_caja (turno_id);

CREATE TRIGGER movimientos_caja_sin_update BEFORE UPDATE ON movimientos_caja FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'movimientos_caja es append-only'); END;
CREATE TRIGGER movimientos_caja_sin_delete BEFORE DELETE ON movimientos_caja FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'movimientos_caja es append-only'); END;
)sql";

// ADD COLUMN fires no row triggers, so append-only tables can still grow columns, and the default
// makes each earlier document a 'venta'. With negative amounts a plain sum is already net: a sale
// of 5000 and a return of -2000 give 3000. Counting sales still needs a filter on tipo. The
// quantity of a return line stays positive, because the CHECK (cantidad > 0) of migration 1
// applies to it too. linea_origen_id ties each returned line to the one it undoes, so what was
// already returned of a line can be added up through its index.
constexpr std::string_view kMigracion06 = R"sql(
-- Una devolución o anulación es un documento nuevo que apunta a la venta que deshace,
-- la cual nunca cambia; sus montos se guardan negativos.
ALTER TABLE ventas ADD COLUMN tipo TEXT NOT NULL DEFAULT 'venta' CHECK (tipo IN ('venta', 'devolucion'));
ALTER TABLE ventas ADD COLUMN venta_origen_id TEXT REFERENCES ventas (id);
ALTER TABLE venta_lineas ADD COLUMN linea_origen_id TEXT REFERENCES venta_lineas (id);
CREATE INDEX idx_ventas_origen ON ventas (venta_origen_id);
CREATE INDEX idx_venta_lineas_origen ON venta_lineas (linea_origen_id);
)sql";

// usuarios blocks DELETE but not UPDATE, since the role, the PIN hash and activo have to change
// over time. Documents hold only the user's id, so a renamed user shows the new name on old
// documents too. The usuario_id columns are nullable and remain NULL on earlier rows: the triggers
// on ventas, movimientos_caja and arqueos would abort an UPDATE that tried to fill them in. Code
// that joins to usuarios needs an outer join to keep those rows.
constexpr std::string_view kMigracion07 = R"sql(
-- El PIN se guarda solo como hash Argon2id, nunca en claro. No hay usuarios por defecto:
-- el primer administrador se crea al configurar la caja. Los usuarios se desactivan,
-- nunca se borran, porque los documentos los referencian.
CREATE TABLE usuarios (
    id TEXT PRIMARY KEY,
    nombre TEXT NOT NULL,
    rol TEXT NOT NULL CHECK (rol IN ('administrador', 'supervisor', 'cajero')),
    pin_hash TEXT NOT NULL,
    activo INTEGER NOT NULL DEFAULT 1 CHECK (activo IN (0, 1)),
    creado_en TEXT NOT NULL,
    modificado_en TEXT NOT NULL
);
CREATE TRIGGER usuarios_sin_delete BEFORE DELETE ON usuarios FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'los usuarios se desactivan, no se borran'); END;

-- Auditoría de las acciones sensibles concedidas, o negadas, con el PIN de un supervisor.
CREATE TABLE autorizaciones (
    id TEXT PRIMARY KEY,
    accion TEXT NOT NULL,
    solicitante_id TEXT REFERENCES usuarios (id),
    autorizado_por TEXT REFERENCES usuarios (id),
    ocurrido_en TEXT NOT NULL
);
CREATE TRIGGER autorizaciones_sin_update BEFORE UPDATE ON autorizaciones FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'autorizaciones es append-only'); END;
CREATE TRIGGER autorizaciones_sin_delete BEFORE DELETE ON autorizaciones FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'autorizaciones es append-only'); END;

-- Quién hizo cada documento; NULL para lo registrado antes de que existieran usuarios.
ALTER TABLE ventas ADD COLUMN usuario_id TEXT REFERENCES usuarios (id);
ALTER TABLE movimientos_caja ADD COLUMN usuario_id TEXT REFERENCES usuarios (id);
ALTER TABLE arqueos ADD COLUMN usuario_id TEXT REFERENCES usuarios (id);
)sql";

// A CHECK fails only when its expression is false, and NULL IN (...) is NULL, so preferencia may
// be left out although its CHECK lists just two values. The stored words are plain ASCII
// ('manana', without the ñ), and writers must match them exactly. No sending state can live here,
// because the update trigger would stop it from ever changing.
constexpr std::string_view kMigracion08 = R"sql(
-- Solicitudes de soporte y capacitación hechas desde la caja. Cada una sube como el evento
-- solicitud.creada; si ya se envió se lee de su fila en outbox, no se guarda aquí.
CREATE TABLE solicitudes (
    id TEXT PRIMARY KEY,
    tipo TEXT NOT NULL CHECK (tipo IN ('soporte', 'capacitacion')),
    asunto TEXT NOT NULL,
    detalle TEXT NOT NULL,
    tema TEXT,
    preferencia TEXT CHECK (preferencia IN ('manana', 'tarde')),
    creada_en TEXT NOT NULL,
    usuario_id TEXT REFERENCES usuarios (id)
);
CREATE TRIGGER solicitudes_sin_update BEFORE UPDATE ON solicitudes FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'solicitudes es append-only'); END;
CREATE TRIGGER solicitudes_sin_delete BEFORE DELETE ON solicitudes FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'solicitudes es append-only'); END;
)sql";

// The primary key gives each clave a single value, so storing a key again has to update or replace
// its row; a plain INSERT would fail. There are no triggers, which leaves values free to change.
// Every valor is text and NOT NULL: numbers are converted by whoever reads them, and an unset key
// is an absent row.
constexpr std::string_view kMigracion09 = R"sql(
-- Valores propios de esta instalación, por clave.
CREATE TABLE configuracion_local (
    clave TEXT PRIMARY KEY,
    valor TEXT NOT NULL
);
)sql";

// A layer keeps the total cost of what remains, not a unit cost, so pesos that do not divide
// evenly are not lost: 3 units bought for 1000 can leave as 333, 333 and 334. Buying 10 for 10000
// and selling 3 leaves a layer of 7 and 7000, with 3 and 3000 in consumos_capa. The partial index
// drops a layer once it is empty, and SQLite uses it only for queries whose condition implies
// cantidad_restante > 0. venta_linea_id has no REFERENCES because its ids come from several
// tables. A NULL costo means unknown, which is not the same as 0.
constexpr std::string_view kMigracion10 = R"sql(
-- Cada línea de venta lleva su costo real: lo que la tienda pierde de verdad, el neto
-- cuando la compra da crédito fiscal (factura) y el bruto cuando no (boleta o sin documento).
ALTER TABLE productos ADD COLUMN costo_referencia INTEGER;

CREATE TABLE proveedores (
    id TEXT PRIMARY KEY,
    nombre TEXT NOT NULL,
    rut TEXT,
    dias_pedido TEXT,
    dias_despacho TEXT,
    activo INTEGER NOT NULL DEFAULT 1,
    creado_en TEXT NOT NULL
);

-- pago: 'caja' sale del dinero del turno; 'credito' queda debiéndose al proveedor.
CREATE TABLE compras (
    id TEXT PRIMARY KEY,
    terminal TEXT NOT NULL,
    proveedor_id TEXT NOT NULL REFERENCES proveedores (id),
    tipo_documento TEXT NOT NULL CHECK (tipo_documento IN ('factura', 'boleta', 'guia', 'sin_documento')),
    folio_documento TEXT,
    fecha_documento TEXT NOT NULL,
    neto INTEGER NOT NULL,
    iva INTEGER NOT NULL,
    total INTEGER NOT NULL,
    pago TEXT NOT NULL CHECK (pago IN ('caja', 'credito')),
    vence_en TEXT,
    creada_en TEXT NOT NULL,
    usuario_id TEXT REFERENCES usuarios (id)
);

CREATE TABLE compra_lineas (
    id TEXT PRIMARY KEY,
    compra_id TEXT NOT NULL REFERENCES compras (id),
    producto_id TEXT NOT NULL REFERENCES productos (id),
    cantidad INTEGER NOT NULL CHECK (cantidad > 0),
    costo_total INTEGER NOT NULL CHECK (costo_total >= 0),
    lote TEXT NOT NULL,
    ubicacion TEXT NOT NULL
);

CREATE TRIGGER compras_sin_update BEFORE UPDATE ON compras FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'compras es append-only'); END;
CREATE TRIGGER compras_sin_delete BEFORE DELETE ON compras FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'compras es append-only'); END;
CREATE TRIGGER compra_lineas_sin_update BEFORE UPDATE ON compra_lineas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'compra_lineas es append-only'); END;
CREATE TRIGGER compra_lineas_sin_delete BEFORE DELETE ON compra_lineas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'compra_lineas es append-only'); END;

-- Lo que queda de cada entrada de mercadería y lo que costó. No es append-only: el resto
-- baja al vender y el detalle de lo consumido queda en consumos_capa.
CREATE TABLE capas_costo (
    id TEXT PRIMARY KEY,
    producto_id TEXT NOT NULL REFERENCES productos (id),
    origen TEXT NOT NULL CHECK (origen IN ('compra', 'devolucion', 'ajuste')),
    documento_id TEXT NOT NULL,
    creada_en TEXT NOT NULL,
    lote TEXT NOT NULL,
    ubicacion TEXT NOT NULL,
    cantidad_restante INTEGER NOT NULL CHECK (cantidad_restante >= 0),
    costo_restante INTEGER NOT NULL CHECK (costo_restante >= 0)
);
CREATE INDEX idx_capas_disponibles ON capas_costo (producto_id, lote, ubicacion, creada_en)
    WHERE cantidad_restante > 0;

-- venta_linea_id es la línea que consume: de venta, de merma o un movimiento de ajuste.
CREATE TABLE consumos_capa (
    venta_linea_id TEXT NOT NULL,
    capa_id TEXT NOT NULL REFERENCES capas_costo (id),
    cantidad INTEGER NOT NULL,
    costo INTEGER NOT NULL
);
CREATE TRIGGER consumos_capa_sin_update BEFORE UPDATE ON consumos_capa FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'consumos_capa es append-only'); END;
CREATE TRIGGER consumos_capa_sin_delete BEFORE DELETE ON consumos_capa FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'consumos_capa es append-only'); END;

ALTER TABLE venta_lineas ADD COLUMN costo INTEGER;
)sql";

// A purchase row cannot be updated, so it carries no paid flag: what is owed is its total less the
// sum of its payments. A purchase of 50000 with payments of 20000 and 10000 still owes 20000. The
// petty cash works alike, with positive amounts signed by tipo: 30000 in and 12000 out leave
// 18000. Its documento_id is nullable and has no REFERENCES, so it may stay empty and the database
// does not check what it points to.
constexpr std::string_view kMigracion11 = R"sql(
-- Pagos de lo que deben las compras a crédito.
CREATE TABLE pagos_proveedor (
    id TEXT PRIMARY KEY,
    compra_id TEXT NOT NULL REFERENCES compras (id),
    monto INTEGER NOT NULL CHECK (monto > 0),
    origen TEXT NOT NULL CHECK (origen IN ('caja', 'caja_chica', 'transferencia')),
    nota TEXT,
    pagado_en TEXT NOT NULL,
    usuario_id TEXT REFERENCES usuarios (id)
);
CREATE INDEX idx_pagos_proveedor_compra ON pagos_proveedor (compra_id);
CREATE TRIGGER pagos_proveedor_sin_update BEFORE UPDATE ON pagos_proveedor FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'pagos_proveedor es append-only'); END;
CREATE TRIGGER pagos_proveedor_sin_delete BEFORE DELETE ON pagos_proveedor FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'pagos_proveedor es append-only'); END;

-- Caja chica: un fondo aparte del cajón para pagar proveedores y gastos sin mezclarlos
-- con el turno. Su saldo es la suma de los ingresos menos la de los egresos.
CREATE TABLE caja_chica (
    id TEXT PRIMARY KEY,
    tipo TEXT NOT NULL CHECK (tipo IN ('ingreso', 'egreso')),
    monto INTEGER NOT NULL CHECK (monto > 0),
    categoria TEXT NOT NULL,
    motivo TEXT NOT NULL,
    documento_id TEXT,
    ocurrido_en TEXT NOT NULL,
    usuario_id TEXT REFERENCES usuarios (id)
);
CREATE TRIGGER caja_chica_sin_update BEFORE UPDATE ON caja_chica FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'caja_chica es append-only'); END;
CREATE TRIGGER caja_chica_sin_delete BEFORE DELETE ON caja_chica FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'caja_chica es append-only'); END;
)sql";

// These rows say why goods left and what they cost, but they do not move stock themselves: stock
// is the sum of movimientos_stock, so the exit also needs a negative movement there. cantidad is
// positive here, as on a sale line. The triggers forbid a later update, so a line's costo must be
// worked out from the layers before the line is inserted, and NULL stands for a cost that is not
// known.
constexpr std::string_view kMigracion12 = R"sql(
-- Mercadería que sale del stock sin venderse; su costo real, tomado de las capas,
-- es una pérdida que se descuenta de la utilidad.
CREATE TABLE mermas (
    id TEXT PRIMARY KEY,
    terminal TEXT NOT NULL,
    motivo TEXT NOT NULL CHECK (motivo IN ('vencido', 'danado', 'robo', 'consumo_interno', 'otro')),
    nota TEXT,
    creada_en TEXT NOT NULL,
    usuario_id TEXT REFERENCES usuarios (id)
);

CREATE TABLE merma_lineas (
    id TEXT PRIMARY KEY,
    merma_id TEXT NOT NULL REFERENCES mermas (id),
    producto_id TEXT NOT NULL REFERENCES productos (id),
    cantidad INTEGER NOT NULL CHECK (cantidad > 0),
    costo INTEGER,
    lote TEXT NOT NULL,
    ubicacion TEXT NOT NULL
);

CREATE TRIGGER mermas_sin_update BEFORE UPDATE ON mermas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'mermas es append-only'); END;
CREATE TRIGGER mermas_sin_delete BEFORE DELETE ON mermas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'mermas es append-only'); END;
CREATE TRIGGER merma_lineas_sin_update BEFORE UPDATE ON merma_lineas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'merma_lineas es append-only'); END;
CREATE TRIGGER merma_lineas_sin_delete BEFORE DELETE ON merma_lineas FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'merma_lineas es append-only'); END;
)sql";

// The unique index is built on the constant 1, so all rows share one key, and its WHERE keeps only
// open inventories: a second open one collides whatever its terminal, while closed ones never do.
// This differs from turnos, where the key is the terminal. The closing trigger reads OLD, so the
// update that sets cerrado_en passes and later ones abort. A count of 10 against a stock_al_contar
// of 12 is a difference of -2. The key (inventario_id, producto_id) allows one count per product,
// so a recount has to change that row.
constexpr std::string_view kMigracion13 = R"sql(
-- Un inventario cuenta todos los productos ('general') o los críticos ('criticos').
-- Hay a lo más uno abierto, entre todas las terminales. Mientras está abierto un conteo
-- puede corregirse; cerrado, las cantidades quedan fijas (lo cuida quien escribe:
-- ningún trigger protege inventario_conteos).
CREATE TABLE inventarios (
    id TEXT PRIMARY KEY,
    terminal TEXT NOT NULL,
    alcance TEXT NOT NULL CHECK (alcance IN ('general', 'criticos')),
    creado_en TEXT NOT NULL,
    cerrado_en TEXT,
    usuario_id TEXT REFERENCES usuarios (id)
);
CREATE UNIQUE INDEX idx_inventario_abierto ON inventarios ((1)) WHERE cerrado_en IS NULL;

CREATE TRIGGER inventarios_cierre_unico BEFORE UPDATE ON inventarios FOR EACH ROW
WHEN OLD.cerrado_en IS NOT NULL
BEGIN SELECT RAISE(ABORT, 'el inventario ya está cerrado'); END;
CREATE TRIGGER inventarios_sin_delete BEFORE DELETE ON inventarios FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'inventarios es append-only'); END;

CREATE TABLE inventario_conteos (
    inventario_id TEXT NOT NULL REFERENCES inventarios (id),
    producto_id TEXT NOT NULL REFERENCES productos (id),
    stock_al_contar INTEGER NOT NULL,
    contado INTEGER NOT NULL CHECK (contado >= 0),
    contado_en TEXT NOT NULL,
    ajuste_costo INTEGER,
    PRIMARY KEY (inventario_id, producto_id)
);
)sql";

// SQLite needs a non-null default to add a NOT NULL column, and existing suppliers take it at
// once: 2 days of delivery and 7 of cover. A plazo_entrega of 0 is valid, for delivery on the same
// day, but dias_cobertura must be at least 1, as an order covering no days would suggest nothing.
constexpr std::string_view kMigracion14 = R"sql(
-- Reposición por proveedor, para las órdenes de compra sugeridas: días de entrega y
-- días de venta que debe cubrir un pedido.
ALTER TABLE proveedores ADD COLUMN plazo_entrega INTEGER NOT NULL DEFAULT 2 CHECK (plazo_entrega >= 0);
ALTER TABLE proveedores ADD COLUMN dias_cobertura INTEGER NOT NULL DEFAULT 7 CHECK (dias_cobertura > 0);
)sql";

// The balance is never stored: a charge of 15000 and a payment of 5000 leave 10000 owed, with tipo
// giving the sign since monto is positive. A limite_credito of 0 must be tested before any
// comparison with the balance, or customers without a limit would be refused every credit sale. It
// is also the default, so a limit exists only where someone set it. ventas.cliente_id is NULL on
// earlier sales and on those with no customer.
constexpr std::string_view kMigracion15 = R"sql(
-- Clientes con cuenta corriente (fiado): una venta a crédito es un cargo en la cuenta y
-- los pagos del cliente son abonos que entran a la caja. limite_credito 0 es sin límite.
CREATE TABLE clientes (
    id TEXT PRIMARY KEY,
    nombre TEXT NOT NULL,
    rut TEXT,
    telefono TEXT,
    limite_credito INTEGER NOT NULL DEFAULT 0 CHECK (limite_credito >= 0),
    activo INTEGER NOT NULL DEFAULT 1,
    creado_en TEXT NOT NULL
);

ALTER TABLE ventas ADD COLUMN cliente_id TEXT REFERENCES clientes (id);

-- Saldo = cargos menos abonos.
CREATE TABLE cuenta_corriente (
    id TEXT PRIMARY KEY,
    cliente_id TEXT NOT NULL REFERENCES clientes (id),
    tipo TEXT NOT NULL CHECK (tipo IN ('cargo', 'abono')),
    monto INTEGER NOT NULL CHECK (monto > 0),
    documento_id TEXT,
    motivo TEXT NOT NULL,
    ocurrido_en TEXT NOT NULL,
    usuario_id TEXT REFERENCES usuarios (id)
);
CREATE INDEX idx_cuenta_corriente_cliente ON cuenta_corriente (cliente_id, ocurrido_en);
CREATE TRIGGER cuenta_corriente_sin_update BEFORE UPDATE ON cuenta_corriente FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'cuenta_corriente es append-only'); END;
CREATE TRIGGER cuenta_corriente_sin_delete BEFORE DELETE ON cuenta_corriente FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'cuenta_corriente es append-only'); END;
)sql";

// For a product sold by the unit, 2 at 1000 with a discount of 300 store a subtotal of 1700 and a
// descuento of 300. Adding the two gives back the price before the discount; subtracting descuento
// from subtotal would discount twice. Earlier lines read 0, which leaves their subtotal with its
// old meaning.
constexpr std::string_view kMigracion16 = R"sql(
-- Descuento de la línea, en pesos con impuesto incluido; subtotal ya viene neto de él.
ALTER TABLE venta_lineas ADD COLUMN descuento INTEGER NOT NULL DEFAULT 0 CHECK (descuento >= 0);
)sql";

// Each tipo uses its own columns, so the others are nullable. desde_cantidad starts at 2 because a
// price from 1 unit would simply be the normal price. Times written as HH:MM with two digits
// compare correctly as text: '09:30' sorts before '18:00', whereas '9:30' would sort after it. A
// dias of '1,2,3' is Monday to Wednesday. No table refers to these ids, so deleting and rewriting
// a product's set breaks no reference.
constexpr std::string_view kMigracion17 = R"sql(
-- Precios especiales por cantidad (desde N unidades) y por horario (días y horas).
-- Son configuración del catálogo: el conjunto de un producto se borra y se vuelve a
-- escribir cada vez que se guarda, por eso la tabla no tiene triggers.
-- dias: números separados por comas, 0 domingo a 6 sábado; horas en HH:MM.
CREATE TABLE precios_especiales (
    id TEXT PRIMARY KEY,
    producto_id TEXT NOT NULL REFERENCES productos (id),
    tipo TEXT NOT NULL CHECK (tipo IN ('cantidad', 'horario')),
    desde_cantidad INTEGER CHECK (desde_cantidad IS NULL OR desde_cantidad >= 2),
    dias TEXT,
    hora_desde TEXT,
    hora_hasta TEXT,
    precio INTEGER NOT NULL CHECK (precio > 0)
);
CREATE INDEX idx_precios_especiales_producto ON precios_especiales (producto_id);
)sql";

// NOCASE makes 'Bebidas' and 'BEBIDAS' the same name for UNIQUE, but it folds only the ASCII
// letters: 'Ñ' and 'ñ' remain different. Both links are nullable, so a product may have no family
// and a family no division, and a report by group has to keep those rows. Migration 21 renames
// these tables and columns, so newer SQL must not use the names given here.
constexpr std::string_view kMigracion18 = R"sql(
-- Familias de productos y las divisiones que las agrupan, para separar la utilidad por
-- grupo. Solo crea las tablas y la columna del producto; no copia datos.
CREATE TABLE divisiones (
    id TEXT PRIMARY KEY,
    nombre TEXT NOT NULL UNIQUE COLLATE NOCASE
);
CREATE TABLE familias (
    id TEXT PRIMARY KEY,
    nombre TEXT NOT NULL UNIQUE COLLATE NOCASE,
    division_id TEXT REFERENCES divisiones (id)
);
ALTER TABLE productos ADD COLUMN familia_id TEXT REFERENCES familias (id);
CREATE INDEX idx_productos_familia ON productos (familia_id);
)sql";

// The recipe and the record of what was sold are kept apart: pack_componentes is free to be
// rewritten, while triggers freeze venta_linea_componentes. If a pack held 6 cans when it was sold
// and holds 4 now, a return still reads the recorded amount. The CHECK only stops a pack from
// containing itself directly. Each primary key allows a component once per pack or per line, so
// repeats have to be merged into one cantidad. costo is NULL when a component's cost is unknown.
constexpr std::string_view kMigracion19 = R"sql(
-- Un pack es un producto hecho de otros. Venderlo descuenta stock de sus componentes,
-- no del pack, y su costo es la suma de los costos de sus componentes.
-- La receta se borra y se vuelve a escribir entera en cada guardado.
CREATE TABLE pack_componentes (
    pack_id TEXT NOT NULL REFERENCES productos (id),
    componente_id TEXT NOT NULL REFERENCES productos (id),
    cantidad INTEGER NOT NULL CHECK (cantidad > 0),
    PRIMARY KEY (pack_id, componente_id),
    CHECK (pack_id <> componente_id)
);

-- Qué componentes salieron del stock por cada línea de pack. La receta puede cambiar
-- después, y una devolución repone exactamente lo que registra esta tabla.
CREATE TABLE venta_linea_componentes (
    venta_linea_id TEXT NOT NULL,
    componente_id TEXT NOT NULL REFERENCES productos (id),
    cantidad INTEGER NOT NULL CHECK (cantidad > 0),
    costo INTEGER,
    PRIMARY KEY (venta_linea_id, componente_id)
);
CREATE TRIGGER venta_linea_componentes_sin_update BEFORE UPDATE ON venta_linea_componentes FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'venta_linea_componentes es append-only'); END;
CREATE TRIGGER venta_linea_componentes_sin_delete BEFORE DELETE ON venta_linea_componentes FOR EACH ROW
BEGIN SELECT RAISE(ABORT, 'venta_linea_componentes es append-only'); END;
)sql";

// For the juice and biscuit example, the promotion has a precio of 1000 and two groups with
// cantidad 1, each listing the products that can fill it. orden identifies the group within its
// promotion, and the two-column foreign key relies on the primary key of promocion_grupos. With
// foreign keys on, a rewrite therefore deletes products before groups and inserts groups before
// products. orden is also part of the product key, so one product may belong to several groups.
// AAAA-MM-DD text sorts by date, so the limits can be compared as strings.
constexpr std::string_view kMigracion20 = R"sql(
-- Promociones combinables (packs variables), por ejemplo un jugo y una galleta por 1.000:
-- grupos de productos de los que cierto número, comprados juntos, cuestan el precio de la
-- promoción. Grupos y productos se borran y se vuelven a escribir enteros en cada guardado.
-- desde y hasta: días AAAA-MM-DD, incluidos; NULL sin inicio o sin fin.
CREATE TABLE promociones (
    id TEXT PRIMARY KEY,
    nombre TEXT NOT NULL,
    precio INTEGER NOT NULL CHECK (precio > 0),
    activa INTEGER NOT NULL DEFAULT 1,
    desde TEXT,
    hasta TEXT
);

CREATE TABLE promocion_grupos (
    promocion_id TEXT NOT NULL REFERENCES promociones (id),
    orden INTEGER NOT NULL,
    nombre TEXT NOT NULL,
    cantidad INTEGER NOT NULL CHECK (cantidad > 0),
    PRIMARY KEY (promocion_id, orden)
);

CREATE TABLE promocion_productos (
    promocion_id TEXT NOT NULL,
    orden INTEGER NOT NULL,
    producto_id TEXT NOT NULL REFERENCES productos (id),
    PRIMARY KEY (promocion_id, orden, producto_id),
    FOREIGN KEY (promocion_id, orden) REFERENCES promocion_grupos (promocion_id, orden)
);
)sql";

// The order matters: familias must already be called categorias when the third statement renames
// its column. SQLite has no statement to rename an index, so the old one is dropped and created
// again under the new name. Migrations 18 to 20 keep the former names because they run before this
// one; every later entry has to use the new ones.
constexpr std::string_view kMigracion21 = R"sql(
-- Familia y división pasan a ser categoría y departamento, las palabras del retail.
-- Solo cambian los nombres: cada fila y valor queda donde está. RENAME también reescribe
-- las referencias que apuntan a la tabla o columna renombrada.
ALTER TABLE divisiones RENAME TO departamentos;
ALTER TABLE familias RENAME TO categorias;
ALTER TABLE categorias RENAME COLUMN division_id TO departamento_id;
ALTER TABLE productos RENAME COLUMN familia_id TO categoria_id;
DROP INDEX idx_productos_familia;
CREATE INDEX idx_productos_categoria ON productos (categoria_id);
)sql";

// For 'kg' the quantity is in grams but the price is per kilo, so an amount needs a division by
// 1000: 1250 g at 2000 per kilo is 1250 * 2000 / 1000 = 2500. For 'u' it is a plain product, and
// code that skips the test on unidad would be wrong by a factor of 1000. The line keeps its own
// copy of the unit so that a later change to the product does not alter how an old quantity reads.
// The default 'u' is right for earlier lines, which were all sold by unit.
constexpr std::string_view kMigracion22 = R"sql(
-- Cada producto tiene su unidad y sus cantidades se guardan en la unidad más chica:
-- unidades, o gramos para lo que se vende por kilo (con precio por kilo). Los productos
-- que ya existen se venden por unidad, así que sus datos no cambian.
ALTER TABLE productos ADD COLUMN unidad TEXT NOT NULL DEFAULT 'u' CHECK (unidad IN ('u', 'kg'));
-- La unidad en que se vendió la línea, para devoluciones, boletas y la nube.
ALTER TABLE venta_lineas ADD COLUMN unidad TEXT NOT NULL DEFAULT 'u';
)sql";

// The default of 0 makes every event recorded before this migration count as not yet sent. With
// enviado first and id second, the index returns the pending events together and in the order they
// were inserted, since AUTOINCREMENT ids only grow. Marking an event as counted is an UPDATE,
// which works because eventos_uso has no append-only trigger.
constexpr std::string_view kMigracion23 = R"sql(
-- Los eventos de uso suben agrupados por día en uso.resumen: solo conteos de nombres
-- del catálogo de eventos, nunca datos personales ni montos. enviado = 1 cuando el
-- evento ya se contó en un resumen.
ALTER TABLE eventos_uso ADD COLUMN enviado INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_eventos_uso_pendientes ON eventos_uso (enviado, id);
)sql";

// Column order is what makes these indexes work: first the column searched by equality or range,
// then those only read, so SQLite need not visit the table. A query that asks for one more column
// goes back to the rows and loses the gain. An index starting with venta_id still serves a search
// by venta_id alone, which is why the narrower ones can go. On the atypical quantities: each
// normal one is at most 2^31 in size, so a 64-bit sum would need about 2^32 rows, over four
// thousand million, to overflow. A query uses that partial index only if it repeats its condition.
constexpr std::string_view kMigracion24 = R"sql(
-- Solo índices, para que la caja siga rápida con años de historia; ninguna tabla, columna
-- ni trigger cambia, así que un programa que conoce solo la versión 23 abre el archivo igual.
-- Los documentos más recientes primero, sin ordenar todas las ventas.
CREATE INDEX idx_ventas_recientes ON ventas (creada_en DESC, numero DESC);
-- El stock de un producto se suma solo desde el índice, sin leer cada fila del libro, y en
-- el orden del tiempo, como antes (SUM falla en la primera suma parcial que no cabe en 64
-- bits, así que el orden importa); el índice de la migración 1 (solo producto_id) queda de más.
CREATE INDEX idx_movimientos_producto_fecha ON movimientos_stock (producto_id, ocurrido_en, cantidad);
DROP INDEX idx_movimientos_producto;
-- Los productos activos de cada categoría se cuentan sin leer los productos.
CREATE INDEX idx_productos_categoria_activo ON productos (categoria_id, activo);
DROP INDEX idx_productos_categoria;
-- El saldo de cada cliente se suma solo desde el índice, en el orden del tiempo como antes;
-- reemplaza al de la migración 15.
CREATE INDEX idx_cuenta_corriente_saldo ON cuenta_corriente (cliente_id, ocurrido_en, tipo, monto);
DROP INDEX idx_cuenta_corriente_cliente;
-- Los movimientos con una cantidad que no es un entero de 32 bits: casi nunca hay alguno.
-- Mientras no haya, ninguna suma de stock puede desbordarse y la suma guardada en memoria
-- es exacta.
CREATE INDEX idx_movimientos_atipicos ON movimientos_stock (cantidad)
    WHERE typeof(cantidad) <> 'integer' OR cantidad NOT BETWEEN -2147483648 AND 2147483647;
-- Lo que las capas de un producto aún valen, para el kardex.
CREATE INDEX idx_capas_producto ON capas_costo (producto_id, cantidad_restante, costo_restante);
-- Las líneas de una compra, y el último proveedor de cada producto: sin ellos los pedidos
-- sugeridos y las mermas recientes recorren la tabla entera por cada fila.
CREATE INDEX idx_compra_lineas_compra ON compra_lineas (compra_id);
CREATE INDEX idx_compra_lineas_producto ON compra_lineas (producto_id);
CREATE INDEX idx_mermas_creada ON mermas (creada_en);
CREATE INDEX idx_merma_lineas_merma ON merma_lineas (merma_id);
-- Los gastos de caja chica y los faltantes de inventario de un rango de días.
CREATE INDEX idx_caja_chica_ocurrido ON caja_chica (ocurrido_en);
CREATE INDEX idx_inventarios_cerrado ON inventarios (cerrado_en);
-- El último envío a la nube, sin recorrer toda la bandeja.
CREATE INDEX idx_outbox_enviado ON outbox (enviado_en);
-- Los documentos de un rango de días con lo que los informes leen de ellos, y sus líneas
-- con lo que se suma de cada una, sin leer las filas: los informes recorren solo índices.
-- Reemplaza al índice de la migración 1 (solo venta_id), que sigue sirviendo sus búsquedas.
CREATE INDEX idx_ventas_fecha ON ventas (creada_en, tipo, tasa_iva_pb, total, id);
CREATE INDEX idx_venta_lineas_documento ON venta_lineas (venta_id, producto_id, cantidad, subtotal, costo);
DROP INDEX idx_venta_lineas_venta;
-- Las compras más recientes primero, sin ordenar todas.
CREATE INDEX idx_compras_creada ON compras (creada_en);
)sql";

// A migration's position is its version: the entry at index 0 takes a file to version 1 and the
// one at index 23 to version 24. Reordering or removing an entry would give files that already ran
// it a different history from new ones. Raise the size together with the list: one entry too many
// does not compile, while a larger size without its entry would leave an empty text at the end.
// The views point to string literals, which live as long as the program.
constexpr std::array<std::string_view, 24> kMigraciones = {
    kMigracion01, kMigracion02, kMigracion03, kMigracion04, kMigracion05, kMigracion06,
    kMigracion07, kMigracion08, kMigracion09, kMigracion10, kMigracion11, kMigracion12,
    kMigracion13, kMigracion14, kMigracion15, kMigracion16, kMigracion17, kMigracion18,
    kMigracion19, kMigracion20, kMigracion21, kMigracion22, kMigracion23, kMigracion24,
};
// Ties the list to the schema version the rest of the program declares: adding a migration 25
// without raising kVersionEsquema to 25, or the reverse, stops the build. Without this check the
// program could expect a version that its migrations never reach, or carry one that it does not
// count.
static_assert(kMigraciones.size() == kVersionEsquema);

}  // namespace

// The only way to reach the texts from outside, as the array sits in the unnamed namespace. The
// span copies nothing and stays valid for the whole program, since the array has static storage.
// It carries its own length, so a caller can walk the list without knowing the number 24: a file
// at version 22 still needs the elements at index 22 and 23, in that order.
std::span<const std::string_view> migraciones() { return kMigraciones; }

}  // namespace pos::almacen
