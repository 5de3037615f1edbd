// `AlmacenamientoDemo`, the in-memory storage of a page that runs without the shell (in an
// ordinary browser): the till's side of the core, closely enough for every screen to work,
// but simpler — no cost layers, no outbox, no lock-out, no total checks — and forgotten on
// reload. Nothing is sent anywhere.

import type { Almacenamiento, OfertaActualizacion } from './almacenamiento';
import { tienePermiso, type Accion } from '../navegacion/permisos';
import type * as R from '../registros';
import { sumarConteo, validarMovimientoCaja } from '../reglas/arqueo';
import { comoDevolvible, dentroDelLimite } from '../reglas/calculo';
import { categoriasGasto, origenesPago } from '../reglas/compras';
import { calcularSugerido, coberturaPorDefecto, plazoPorDefecto, sinProveedorConocido } from '../reglas/pedidos';
import { validarComponentesPack, validarNombreCategoria, validarPrecioEspecial, validarProducto } from '../reglas/productos';
import { validarPromocion } from '../reglas/promociones';
import { fechaLocal, instanteUtc, montoLinea } from '../reglas/regionales';
import { validarNombreUsuario, validarPin } from '../reglas/usuarios';

// An in-store code with a valid check digit, shared by the two colas: one scan, two products.
export const codigoBarrasDemo = '2000000000015';

const catalogoInicial: [nombre: string, precio: number, stock: number][] = [
  ['Bebida cola 1,5 L', 1890, 24],
  ['Leche entera 1 L', 1150, 36],
  ['Arroz grado 1 1 kg', 1490, 18],
  ['Aceite vegetal 1 L', 2990, 12],
  ['Fideos spaghetti 400 g', 890, 40],
  ['Galletas de vino', 650, 30],
  ['Chicle', 135, 100],
  ['Caramelo', 25, 200],
  ['Agua mineral 1,6 L', 990, 3],
  ['Bebida cola zero 1,5 L', 1890, 12],
];

export const productosDemo: readonly R.Producto[] = catalogoInicial.map(([nombre, precioUnitario, stock], i) => {
  const n = i + 1;
  return {
    id: `demo-${n}`,
    codigo: String(1000 + n),
    codigoBarras: n === 1 || n === 10 ? codigoBarrasDemo : null,
    nombre,
    precioUnitario,
    stock,
    unidad: 'u',
  };
});

export interface OpcionesDemo {
  usuarios?: readonly R.NuevoUsuario[];
  ayudaRemota?: R.AyudaRemota;
  balanza?: R.ConfigBalanza | null;
  tramaBalanza?: string | null;
  actualizacion?: OfertaActualizacion | null;
  solicitudesNube?: readonly R.SolicitudNube[];
}

interface UsuarioDemo extends R.Usuario {
  pin: string;
}

interface MovimientoStock {
  productoId: string;
  fecha: string;
  tipo: string;
  documento: string | null;
  cantidad: number;
  costo: number | null;
}

interface ProveedorDemo extends R.Proveedor {
  plazoEntrega: number;
  diasCobertura: number;
}

// Byte order of two texts (identifiers, YYYY-MM-DD dates).
function textoAntes(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

interface TurnoDemo {
  turnoId: string;
  numero: number;
  abiertoEn: string;
  fondoInicial: number;
  ventas: number;
  porMedio: Map<string, number>;
  entradas: number;
  salidas: number;
}

interface ClienteDemo {
  id: string;
  nombre: string;
  rut: string | null;
  telefono: string | null;
  limiteCredito: number;
  cuenta: R.MovimientoCuenta[]; // newest first
}

interface LineaReporte {
  productoId: string;
  codigo: string;
  nombre: string;
  cantidad: number;
  subtotal: number;
  costo: number | null;
  tasaIvaPb: number;
}

interface DocumentoReporte {
  tipo: 'venta' | 'devolucion';
  creadaEn: string;
  total: number;
  neto: number;
  iva: number;
  pagos: { medio: string; totalCobrado: number }[];
  lineas: LineaReporte[];
}

const espanol = new Intl.Collator('es');

// Lower case without marks: "Ñ" and "ñ" become "n", "Á" becomes "a".
export function normalizarTexto(texto: string): string {
  return texto.toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');
}

export function coincideProducto(producto: Pick<R.Producto, 'nombre' | 'codigo'>, texto: string): boolean {
  const palabras = normalizarTexto(texto).split(/\s+/).filter(Boolean);
  if (palabras.length === 0) return false;
  const nombre = normalizarTexto(producto.nombre);
  return (
    palabras.every((p) => nombre.includes(p)) || normalizarTexto(producto.codigo).startsWith(normalizarTexto(texto.trim()))
  );
}

export function validarFondoSiguiente(contado: number, fondo: number): string | undefined {
  if (!Number.isInteger(fondo) || fondo < 0) return 'El fondo para el próximo turno debe ser un monto positivo';
  if (fondo > contado) return 'El fondo para el próximo turno no puede ser mayor que lo contado';
  return undefined;
}

export function calcularEfectivoEsperado(turno: {
  fondoInicial: number;
  porMedio: ReadonlyMap<string, number>;
  entradas: number;
  salidas: number;
}): number {
  return turno.fondoInicial + (turno.porMedio.get('efectivo') ?? 0) + turno.entradas - turno.salidas;
}

function copia<T>(valor: T): T {
  return structuredClone(valor);
}

function ahora(): string {
  return instanteUtc(new Date());
}

function sumaCobrada(pagos: readonly { totalCobrado: number }[]): number {
  return pagos.reduce((s, p) => s + p.totalCobrado, 0);
}

export class AlmacenamientoDemo implements Almacenamiento {
  // Every usage event received and every receipt "printed", for whoever shows the demo.
  readonly eventos: R.Evento[] = [];
  readonly tickets: { lineas: string[]; abrirCajon: boolean }[] = [];

  readonly #opciones: OpcionesDemo;
  readonly #catalogo = new Map<string, R.Producto>();
  readonly #categorias = new Map<string, { id: string; nombre: string; departamentoId: string | null }>();
  readonly #departamentos = new Map<string, { id: string; nombre: string }>();
  readonly #promociones = new Map<string, R.Promocion>();
  readonly #libro: MovimientoStock[] = [];
  readonly #recetas = new Map<string, { productoId: string; cantidad: number }[]>();
  readonly #ultimoCosto = new Map<string, number>();
  readonly #ultimoProveedor = new Map<string, string>(); // product → supplier of its last purchase
  readonly #proveedores: ProveedorDemo[] = [];
  readonly #compras: R.CompraReciente[] = []; // newest first
  readonly #cuentas = new Map<string, R.CuentaPorPagar>(); // purchase id → payable, in order of purchase
  readonly #cajaChica: R.MovimientoCajaChica[] = []; // newest first
  readonly #mermas: (R.MermaReciente & { fecha: string })[] = []; // newest first, with the local date
  #inventario: R.InventarioAbierto | null = null;
  readonly #faltantes: { fecha: string; valor: number }[] = []; // shortage value of each closed count
  readonly #recientes: R.VentaReciente[] = [];
  readonly #devolvibles = new Map<string, R.VentaDevolvible>();
  readonly #reporte: DocumentoReporte[] = [];
  readonly #folios = new Map<string, number>();
  readonly #turnos = new Map<string, TurnoDemo>();
  readonly #turnosAbiertos = new Map<string, number>(); // terminal → shifts opened
  readonly #clientes: ClienteDemo[] = [];
  readonly #clienteDeVenta = new Map<string, string>();
  readonly #solicitudes: R.ResumenSolicitud[] = [];
  #primerosPasosOcultos = false;
  readonly #usuarios: UsuarioDemo[] = [];
  #sesion: UsuarioDemo | null = null;

  constructor(productos: readonly R.Producto[] = productosDemo, opciones: OpcionesDemo = {}) {
    this.#opciones = opciones;
    const epoca = instanteUtc(new Date(0));
    for (const p of productos) {
      this.#catalogo.set(p.id, copia(p));
      this.#libro.push({ productoId: p.id, fecha: epoca, tipo: 'ajuste_inicial', documento: null, cantidad: p.stock, costo: null });
    }
    for (const u of opciones.usuarios ?? []) this.#agregarUsuario(u, false);
  }

  // --- Users and sign-in ----------------------------------------------------------------

  async hayUsuarios(): Promise<boolean> {
    return this.#usuarios.length > 0;
  }

  async listarUsuarios(): Promise<R.Usuario[]> {
    return [...this.#usuarios]
      .sort((a, b) => Number(b.activo) - Number(a.activo) || espanol.compare(a.nombre, b.nombre))
      .map(({ id, nombre, rol, activo }) => ({ id, nombre, rol, activo }));
  }

  async crearUsuario(usuario: R.NuevoUsuario): Promise<R.Usuario> {
    return this.#agregarUsuario(usuario, true);
  }

  #agregarUsuario(u: R.NuevoUsuario, comprobarAdministrador: boolean): R.Usuario {
    const fallo = validarNombreUsuario(u.nombre) ?? validarPin(u.pin);
    if (fallo) throw new Error(fallo);
    if (comprobarAdministrador && this.#usuarios.length > 0 && this.#sesion?.rol !== 'administrador') {
      throw new Error('Solo un administrador puede administrar usuarios');
    }
    if (this.#usuarios.length === 0 && u.rol !== 'administrador') throw new Error('El primer usuario debe ser administrador.');
    if (this.#usuarios.some((x) => x.activo && x.pin === u.pin)) throw new Error('Ese PIN no está disponible. Elige otro.');
    const nuevo: UsuarioDemo = {
      id: `usuario-${this.#usuarios.length + 1}`,
      nombre: u.nombre.trim(),
      rol: u.rol as R.Rol,
      activo: true,
      pin: u.pin,
    };
    this.#usuarios.push(nuevo);
    return { id: nuevo.id, nombre: nuevo.nombre, rol: nuevo.rol, activo: true };
  }

  async modificarUsuario(id: string, cambios: R.CambiosUsuario): Promise<R.Usuario> {
    const u = this.#usuarios.find((x) => x.id === id);
    if (!u) throw new Error('El usuario no existe');
    const pin = cambios.pin ?? undefined;
    const fallo = validarNombreUsuario(cambios.nombre) ?? (pin !== undefined ? validarPin(pin) : undefined);
    if (fallo) throw new Error(fallo);
    const dejaDeSerAdministrador = cambios.rol !== 'administrador' || !cambios.activo;
    if (
      u.activo &&
      u.rol === 'administrador' &&
      dejaDeSerAdministrador &&
      !this.#usuarios.some((x) => x !== u && x.activo && x.rol === 'administrador')
    ) {
      throw new Error('Debe quedar al menos un administrador activo.');
    }
    if (pin !== undefined && this.#usuarios.some((x) => x !== u && x.activo && x.pin === pin)) {
      throw new Error('Ese PIN no está disponible. Elige otro.');
    }
    u.nombre = cambios.nombre.trim();
    u.rol = cambios.rol as R.Rol;
    u.activo = cambios.activo;
    if (pin !== undefined) u.pin = pin;
    return { id: u.id, nombre: u.nombre, rol: u.rol, activo: u.activo };
  }

  async iniciarSesion(id: string, pin: string): Promise<R.Usuario> {
    const u = this.#usuarios.find((x) => x.id === id && x.activo && x.pin === pin);
    if (!u) throw new Error('PIN incorrecto');
    this.#sesion = u;
    return { id: u.id, nombre: u.nombre, rol: u.rol, activo: u.activo };
  }

  async cerrarSesion(): Promise<null> {
    this.#sesion = null;
    return null;
  }

  async autorizar(accion: string, pin: string): Promise<R.Usuario | null> {
    const u = this.#usuarios.find((x) => x.activo && x.pin === pin && tienePermiso(x.rol, accion as Accion));
    return u ? { id: u.id, nombre: u.nombre, rol: u.rol, activo: u.activo } : null;
  }

  // --- Synchronisation, support, usage and onboarding -----------------------------------

  async registrarEvento(evento: R.Evento): Promise<null> {
    this.eventos.push(copia(evento));
    return null;
  }

  async estadoSincronizacion(): Promise<R.EstadoSincronizacion> {
    return { configurada: false, pendientes: 0, rechazados: 0, ultimoError: null, ultimoEnvio: null };
  }

  async crearSolicitud(solicitud: R.Solicitud): Promise<null> {
    const asunto = solicitud.asunto.trim();
    if ([...asunto].length < 4) throw new Error('Falta el asunto');
    this.#solicitudes.unshift({
      id: solicitud.id,
      tipo: solicitud.tipo,
      asunto,
      creadaEn: solicitud.creadaEn,
      estado: 'por_enviar',
    });
    return null;
  }

  async listarSolicitudes(limite: number): Promise<R.ResumenSolicitud[]> {
    return copia(this.#solicitudes.slice(0, Math.max(0, limite)));
  }

  async solicitudesNube(): Promise<R.SolicitudNube[]> {
    return copia([...(this.#opciones.solicitudesNube ?? [])]);
  }

  async ayudaRemota(): Promise<R.AyudaRemota> {
    return copia(this.#opciones.ayudaRemota ?? { teamviewer: null, rustdesk: null });
  }

  async progresoPrimerosPasos(): Promise<R.ProgresoPrimerosPasos> {
    const abiertos = [...this.#turnosAbiertos.values()].reduce((s, n) => s + n, 0);
    return {
      productos: this.#catalogo.size,
      ventas: this.#reporte.length,
      turnosCerrados: abiertos - this.#turnos.size,
      usuarios: this.#usuarios.length,
      oculto: this.#primerosPasosOcultos,
    };
  }

  async ocultarPrimerosPasos(oculto: boolean): Promise<null> {
    this.#primerosPasosOcultos = oculto;
    return null;
  }

  // --- Catalogue, purchasing, stock and reports: with the back office's screens ---------

  async sugerirCodigo(): Promise<string> {
    let mayor = 0;
    for (const p of this.#catalogo.values()) {
      if (/^[0-9]{1,9}$/.test(p.codigo)) mayor = Math.max(mayor, Number(p.codigo));
    }
    return String(mayor + 1);
  }

  #revisarProducto(datos: R.NuevoProducto | R.CambiosProducto): { codigo: string; categoriaId: string | null } {
    const categoriaId = datos.categoriaId ?? null;
    const fallo = validarProducto({
      codigo: datos.codigo,
      codigoBarras: datos.codigoBarras ?? null,
      nombre: datos.nombre,
      precioUnitario: datos.precioUnitario,
      categoriaId,
      unidad: datos.unidad ?? 'u',
    });
    if (fallo) throw new Error(fallo);
    if (categoriaId !== null && !this.#categorias.has(categoriaId)) throw new Error('La categoría elegida no existe');
    return { codigo: datos.codigo.trim(), categoriaId };
  }

  // The product as creating and changing answer it: read back, without its special prices.
  #comoGuardado(p: R.Producto): R.Producto {
    const r = this.#comoProducto(p);
    delete r.preciosEspeciales;
    return r;
  }

  #fijarDatos(p: R.Producto, datos: R.NuevoProducto | R.CambiosProducto, codigo: string, categoriaId: string | null) {
    p.codigo = codigo;
    p.codigoBarras = datos.codigoBarras?.trim() || null;
    p.nombre = datos.nombre.trim();
    p.precioUnitario = datos.precioUnitario;
    p.unidad = datos.unidad === 'kg' ? 'kg' : 'u';
    if (categoriaId === null) delete p.categoriaId;
    else p.categoriaId = categoriaId;
  }

  async crearProducto(_terminal: string, producto: R.NuevoProducto): Promise<R.Producto> {
    const { codigo, categoriaId } = this.#revisarProducto(producto);
    if ([...this.#catalogo.values()].some((p) => p.codigo === codigo)) throw new Error(`Ya existe un producto con el código ${codigo}`);
    const nuevo: R.Producto = { id: producto.id, codigo, nombre: '', precioUnitario: 0, stock: 0, unidad: 'u' };
    this.#fijarDatos(nuevo, producto, codigo, categoriaId);
    this.#catalogo.set(nuevo.id, nuevo);
    if (producto.stockInicial > 0) {
      nuevo.stock = producto.stockInicial;
      this.#libro.push({
        productoId: nuevo.id,
        fecha: producto.creadoEn,
        tipo: 'ajuste_inicial',
        documento: null,
        cantidad: producto.stockInicial,
        costo: null,
      });
    }
    return this.#comoGuardado(nuevo);
  }

  async modificarProducto(_terminal: string, id: string, cambios: R.CambiosProducto): Promise<R.Producto> {
    const { codigo, categoriaId } = this.#revisarProducto(cambios);
    const p = this.#catalogo.get(id);
    if (!p) throw new Error('El producto no existe');
    if ([...this.#catalogo.values()].some((x) => x.id !== id && x.codigo === codigo)) {
      throw new Error(`Ya existe otro producto con el código ${codigo}`);
    }
    const unidad = cambios.unidad === 'kg' ? 'kg' : 'u';
    if (unidad !== (p.unidad ?? 'u') && this.#libro.some((m) => m.productoId === id)) {
      throw new Error('No se puede cambiar la unidad de un producto con stock o ventas: crea uno nuevo');
    }
    this.#fijarDatos(p, cambios, codigo, categoriaId);
    const respuesta = this.#comoGuardado(p);
    if (!cambios.activo) this.#catalogo.delete(id);
    return respuesta;
  }

  async guardarPreciosEspeciales(productoId: string, precios: R.PrecioEspecial[]): Promise<null> {
    const p = this.#catalogo.get(productoId);
    if (!p) throw new Error('El producto no existe');
    for (const precio of precios) {
      const fallo = validarPrecioEspecial(precio, p.precioUnitario);
      if (fallo) throw new Error(fallo);
    }
    if (precios.length === 0) delete p.preciosEspeciales;
    else p.preciosEspeciales = copia(precios);
    return null;
  }

  async listarCategorias(): Promise<R.Categoria[]> {
    const activos = new Map<string, number>();
    for (const p of this.#catalogo.values()) {
      if (p.categoriaId) activos.set(p.categoriaId, (activos.get(p.categoriaId) ?? 0) + 1);
    }
    return [...this.#categorias.values()]
      .sort((a, b) => espanol.compare(a.nombre, b.nombre))
      .map((c) => ({
        id: c.id,
        nombre: c.nombre,
        departamentoId: c.departamentoId,
        departamento: c.departamentoId === null ? null : (this.#departamentos.get(c.departamentoId)?.nombre ?? null),
        productos: activos.get(c.id) ?? 0,
      }));
  }

  async listarDepartamentos(): Promise<R.Departamento[]> {
    const categorias = [...this.#categorias.values()];
    return [...this.#departamentos.values()]
      .sort((a, b) => espanol.compare(a.nombre, b.nombre))
      .map((d) => ({ id: d.id, nombre: d.nombre, categorias: categorias.filter((c) => c.departamentoId === d.id).length }));
  }

  async guardarCategoria(_terminal: string, categoria: R.DatosCategoria): Promise<null> {
    const fallo = validarNombreCategoria(categoria.nombre);
    if (fallo) throw new Error(fallo);
    const nombre = categoria.nombre.trim();
    const igual = (x: { id: string; nombre: string }) => x.id !== categoria.id && x.nombre.toLowerCase() === nombre.toLowerCase();
    if ([...this.#categorias.values()].some(igual)) throw new Error('Ya existe una categoría con ese nombre');
    const departamentoId = categoria.departamentoId ?? null;
    if (departamentoId !== null && !this.#departamentos.has(departamentoId)) throw new Error('El departamento elegido no existe');
    this.#categorias.set(categoria.id, { id: categoria.id, nombre, departamentoId });
    return null;
  }

  async guardarDepartamento(_terminal: string, departamento: R.DatosDepartamento): Promise<null> {
    const fallo = validarNombreCategoria(departamento.nombre);
    if (fallo) throw new Error(fallo);
    const nombre = departamento.nombre.trim();
    const igual = (x: { id: string; nombre: string }) => x.id !== departamento.id && x.nombre.toLowerCase() === nombre.toLowerCase();
    if ([...this.#departamentos.values()].some(igual)) throw new Error('Ya existe un departamento con ese nombre');
    this.#departamentos.set(departamento.id, { id: departamento.id, nombre });
    return null;
  }

  async listarPromociones(): Promise<R.Promocion[]> {
    return copia([...this.#promociones.values()].sort((a, b) => espanol.compare(a.nombre, b.nombre)));
  }

  async guardarPromocion(_terminal: string, promocion: R.DatosPromocion): Promise<null> {
    const fallo = validarPromocion(promocion);
    if (fallo) throw new Error(fallo);
    const grupos = promocion.grupos.map((g) => {
      const productos = [...new Set(g.productoIds)].map((id) => {
        const p = this.#catalogo.get(id);
        if (!p) throw new Error('Uno de los productos de la promoción no existe');
        return { id: p.id, codigo: p.codigo, nombre: p.nombre };
      });
      productos.sort((a, b) => espanol.compare(a.nombre, b.nombre));
      return { nombre: g.nombre.trim(), cantidad: g.cantidad, productos };
    });
    this.#promociones.set(promocion.id, {
      id: promocion.id,
      nombre: promocion.nombre.trim(),
      precio: promocion.precio,
      activa: promocion.activa,
      desde: promocion.desde ?? null,
      hasta: promocion.hasta ?? null,
      grupos,
    });
    return null;
  }

  async componentesPack(packId: string): Promise<R.ComponentePack[]> {
    return (this.#recetas.get(packId) ?? [])
      .map((c) => {
        const p = this.#catalogo.get(c.productoId);
        return { productoId: c.productoId, codigo: p?.codigo ?? '', nombre: p?.nombre ?? '', cantidad: c.cantidad, stock: p?.stock ?? 0 };
      })
      .sort((a, b) => espanol.compare(a.nombre, b.nombre));
  }

  async guardarPack(_terminal: string, packId: string, componentes: R.ComponenteNuevo[]): Promise<null> {
    if (!this.#catalogo.has(packId)) throw new Error('El producto no existe');
    const fallo = validarComponentesPack(packId, componentes);
    if (fallo) throw new Error(fallo);
    for (const c of componentes) {
      if (!this.#catalogo.has(c.productoId)) throw new Error('Uno de los componentes no existe');
      if (this.#recetas.has(c.productoId)) throw new Error('Un componente no puede ser otro pack');
    }
    if (componentes.length === 0) {
      this.#recetas.delete(packId);
      return null;
    }
    // A pack inside a pack would move the inner pack's own stock, which nothing reads.
    for (const [otro, receta] of this.#recetas) {
      if (otro !== packId && receta.some((c) => c.productoId === packId)) {
        throw new Error('Este producto es componente de otro pack: no puede ser pack');
      }
    }
    this.#recetas.set(packId, componentes.map((c) => ({ productoId: c.productoId, cantidad: c.cantidad })));
    return null;
  }

  async kardex(productoId: string, limite: number): Promise<R.Kardex> {
    let saldo = 0;
    const movimientos: R.MovimientoKardex[] = [];
    for (const m of this.#libro) {
      if (m.productoId !== productoId) continue;
      saldo += m.cantidad;
      movimientos.push({ fecha: m.fecha, tipo: m.tipo, documento: m.documento, cantidad: m.cantidad, saldo, costo: m.costo });
    }
    const p = this.#catalogo.get(productoId);
    return {
      stock: p ? this.#comoProducto(p).stock : saldo,
      unidadesValorizadas: 0,
      valorInventario: 0,
      costoUnitarioPromedio: null,
      ultimoCosto: this.#ultimoCosto.get(productoId) ?? null,
      movimientos: movimientos.reverse().slice(0, Math.max(0, limite)),
    };
  }
  async listarProveedores(): Promise<R.Proveedor[]> {
    return [...this.#proveedores]
      .sort((a, b) => espanol.compare(a.nombre, b.nombre))
      .map(({ id, nombre, rut }) => ({ id, nombre, rut }));
  }

  async crearProveedor(nombre: string, rut: string | null): Promise<R.Proveedor> {
    const limpio = nombre.trim();
    if ([...limpio].length < 2) throw new Error('Escribe el nombre del proveedor');
    const nuevo: ProveedorDemo = {
      id: `proveedor-${this.#proveedores.length + 1}`,
      nombre: limpio,
      rut,
      plazoEntrega: plazoPorDefecto,
      diasCobertura: coberturaPorDefecto,
    };
    this.#proveedores.push(nuevo);
    return { id: nuevo.id, nombre: nuevo.nombre, rut: nuevo.rut };
  }

  async registrarCompra(compra: R.Compra): Promise<null> {
    const proveedor = this.#proveedores.find((p) => p.id === compra.proveedorId);
    if (!proveedor) throw new Error('El proveedor no existe');
    if (compra.lineas.length === 0) throw new Error('La compra no tiene productos');
    // A pack's stock is its components': buying one would move nothing that counts.
    if (compra.lineas.some((l) => this.#recetas.has(l.productoId))) {
      throw new Error('Los packs no se compran: registra la compra de sus componentes');
    }
    for (const l of compra.lineas) {
      const p = this.#catalogo.get(l.productoId);
      if (!p) continue;
      const costo = montoLinea(l.costoUnitario, l.cantidad, p.unidad ?? 'u');
      this.#moverStock(p.id, l.cantidad, compra.creadaEn, 'compra', proveedor.nombre, costo);
      this.#ultimoCosto.set(p.id, l.costoUnitario);
      this.#ultimoProveedor.set(p.id, proveedor.id);
    }
    const total = compra.totales.total;
    if (compra.pago === 'caja') {
      await this.registrarMovimientoCaja(compra.terminal, { tipo: 'salida', monto: total, motivo: `Compra a ${proveedor.nombre}` });
    } else {
      this.#cuentas.set(compra.id, {
        compraId: compra.id,
        proveedor: proveedor.nombre,
        tipoDocumento: compra.tipoDocumento,
        folioDocumento: compra.folioDocumento ?? null,
        total,
        pagado: 0,
        saldo: total,
        venceEn: compra.venceEn ?? null,
        creadaEn: compra.creadaEn,
      });
    }
    this.#compras.unshift({
      id: compra.id,
      proveedor: proveedor.nombre,
      tipoDocumento: compra.tipoDocumento,
      folioDocumento: compra.folioDocumento ?? null,
      total,
      pago: compra.pago,
      creadaEn: compra.creadaEn,
    });
    return null;
  }

  async comprasRecientes(limite: number): Promise<R.CompraReciente[]> {
    return copia(this.#compras.slice(0, Math.max(0, limite)));
  }

  async cuentasPorPagar(): Promise<R.CuentaPorPagar[]> {
    // By due date, those without one last; the sort is stable, so then by purchase.
    return copia(
      [...this.#cuentas.values()]
        .filter((c) => c.saldo > 0)
        .sort((a, b) => Number(a.venceEn === null) - Number(b.venceEn === null) || textoAntes(a.venceEn ?? '', b.venceEn ?? '')),
    );
  }

  #saldoCajaChica(): number {
    return this.#cajaChica.reduce((s, m) => s + (m.tipo === 'ingreso' ? m.monto : -m.monto), 0);
  }

  #moverCajaChica(tipo: 'ingreso' | 'egreso', monto: number, categoria: string, motivo: string): void {
    this.#cajaChica.unshift({ id: `cc-${this.#cajaChica.length + 1}`, tipo, monto, categoria, motivo, ocurridoEn: ahora() });
  }

  async pagarProveedor(terminal: string, pago: R.PagoProveedor): Promise<null> {
    if (!origenesPago.some((o) => o.clave === pago.origen)) throw new Error('Origen del pago desconocido');
    const cuenta = this.#cuentas.get(pago.compraId);
    if (!cuenta || cuenta.saldo <= 0) throw new Error('Esa compra no tiene saldo por pagar');
    if (!(pago.monto > 0)) throw new Error('El monto debe ser mayor que cero');
    if (pago.monto > cuenta.saldo) throw new Error(`El pago supera el saldo (${cuenta.saldo})`);
    const motivo = `Pago a ${cuenta.proveedor}`;
    if (pago.origen === 'caja_chica') {
      if (this.#saldoCajaChica() < pago.monto) throw new Error('La caja chica no tiene saldo suficiente');
      this.#moverCajaChica('egreso', pago.monto, 'proveedor', motivo);
    } else if (pago.origen === 'caja') {
      await this.registrarMovimientoCaja(terminal, { tipo: 'salida', monto: pago.monto, motivo });
    }
    cuenta.pagado += pago.monto;
    cuenta.saldo -= pago.monto;
    return null;
  }

  async estadoCajaChica(limite: number): Promise<R.EstadoCajaChica> {
    return { saldo: this.#saldoCajaChica(), movimientos: copia(this.#cajaChica.slice(0, Math.max(0, limite))) };
  }

  async operarCajaChica(terminal: string, operacion: R.OperacionCajaChica): Promise<null> {
    const { accion, monto } = operacion;
    const motivo = operacion.motivo.trim();
    if (!(monto > 0)) throw new Error('El monto debe ser mayor que cero');
    if ([...motivo].length < 3) throw new Error('Falta el motivo');
    if (accion === 'gasto') {
      const categoria = operacion.categoria ?? '';
      if (!categoriasGasto.some((c) => c.clave === categoria)) throw new Error('Elige la categoría del gasto');
      if (this.#saldoCajaChica() < monto) throw new Error('La caja chica no tiene saldo suficiente');
      this.#moverCajaChica('egreso', monto, categoria, motivo);
      return null;
    }
    if (accion === 'reponer_desde_caja') {
      await this.registrarMovimientoCaja(terminal, { tipo: 'salida', monto, motivo: `Reposición de caja chica: ${motivo}` });
    }
    this.#moverCajaChica('ingreso', monto, 'reposicion', motivo);
    return null;
  }

  async registrarMerma(merma: R.Merma): Promise<number> {
    if (merma.lineas.length === 0 || merma.lineas.some((l) => !(l.cantidad > 0))) {
      throw new Error('La merma necesita productos con cantidad');
    }
    if (merma.lineas.some((l) => this.#recetas.has(l.productoId))) {
      throw new Error('Los packs no tienen stock propio: registra la merma de sus componentes');
    }
    let costo = 0;
    for (const l of merma.lineas) {
      const costoLinea = this.#costoDe(l.productoId, l.cantidad);
      costo += costoLinea ?? 0;
      this.#anotarStock(l.productoId, -l.cantidad, merma.creadaEn, 'merma', costoLinea);
    }
    this.#mermas.unshift({
      id: merma.id,
      motivo: merma.motivo,
      productos: merma.lineas.length,
      unidades: merma.lineas.reduce((s, l) => s + l.cantidad, 0),
      costo,
      creadaEn: merma.creadaEn,
      fecha: fechaLocal(new Date(merma.creadaEn)),
    });
    return costo;
  }

  // A movement without a document label (shrinkage, count adjustments).
  #anotarStock(productoId: string, cantidad: number, fecha: string, tipo: string, costo: number | null): void {
    const p = this.#catalogo.get(productoId);
    if (!p) return;
    p.stock += cantidad;
    this.#libro.push({ productoId, fecha, tipo, documento: null, cantidad, costo });
  }

  async mermasRecientes(limite: number): Promise<R.MermaReciente[]> {
    return this.#mermas.slice(0, Math.max(0, limite)).map(({ fecha: _, ...m }) => m);
  }

  // Per product, a sum over the lines of the sales and returns from the local date `desde`.
  #sumasDesde(desde: string, valor: (l: LineaReporte) => number): Map<string, number> {
    const sumas = new Map<string, number>();
    for (const d of this.#reporte) {
      if (fechaLocal(new Date(d.creadaEn)) < desde) continue;
      for (const l of d.lineas) sumas.set(l.productoId, (sumas.get(l.productoId) ?? 0) + valor(l));
    }
    return sumas;
  }

  async productosCriticos(desde: string, limite: number): Promise<R.ProductoCritico[]> {
    const razones = new Map<string, string>();
    const vendidos = [...this.#sumasDesde(desde, (l) => l.subtotal)].sort(([a, x], [b, y]) => y - x || textoAntes(a, b));
    const total = vendidos.reduce((s, [, v]) => s + v, 0);
    let tomado = 0;
    for (const [id, suma] of vendidos) {
      if (suma <= 0 || tomado * 10 >= total * 8) break;
      razones.set(id, 'clase_a');
      tomado += suma;
    }
    for (const m of this.#libro) {
      if (m.tipo === 'merma' && !razones.has(m.productoId)) razones.set(m.productoId, 'mermas');
    }
    for (const p of this.#catalogo.values()) {
      if (p.stock < 0 && !razones.has(p.id)) razones.set(p.id, 'stock_negativo');
    }
    const criticos: R.ProductoCritico[] = [];
    for (const [id, razon] of razones) {
      const p = this.#catalogo.get(id);
      if (!p) continue;
      criticos.push({ productoId: id, codigo: p.codigo, nombre: p.nombre, stock: p.stock, razon, unidad: p.unidad ?? 'u' });
    }
    return criticos.slice(0, Math.max(0, limite));
  }

  async iniciarInventario(_terminal: string, alcance: string): Promise<string> {
    if (this.#inventario) throw new Error('Ya hay una toma de inventario abierta: termínala primero');
    const creado = new Date();
    this.#inventario = { id: `inventario-${creado.getTime()}`, alcance, creadoEn: instanteUtc(creado), conteos: [] };
    return this.#inventario.id;
  }

  async inventarioAbierto(): Promise<R.InventarioAbierto | null> {
    return this.#inventario ? copia(this.#inventario) : null;
  }

  #inventarioAbierto(id: string): R.InventarioAbierto {
    if (!this.#inventario || this.#inventario.id !== id) throw new Error('La toma de inventario no está abierta');
    return this.#inventario;
  }

  async contarInventario(inventarioId: string, productoId: string, contado: number): Promise<null> {
    const inventario = this.#inventarioAbierto(inventarioId);
    if (contado < 0) throw new Error('La cantidad contada no puede ser negativa');
    const p = this.#catalogo.get(productoId);
    if (!p) throw new Error('El producto no existe');
    const conteo: R.ConteoInventario = {
      productoId,
      codigo: p.codigo,
      nombre: p.nombre,
      stockAlContar: p.stock,
      contado,
      unidad: p.unidad === 'kg' ? 'kg' : 'u',
    };
    inventario.conteos = [conteo, ...inventario.conteos.filter((c) => c.productoId !== productoId)];
    return null;
  }

  async cerrarInventario(_terminal: string, inventarioId: string): Promise<R.CierreInventario> {
    const inventario = this.#inventarioAbierto(inventarioId);
    const cierre: R.CierreInventario = {
      contados: inventario.conteos.length,
      conDiferencia: 0,
      unidadesFaltantes: 0,
      unidadesSobrantes: 0,
      valorFaltante: 0,
      valorSobrante: 0,
    };
    const instante = ahora();
    for (const c of inventario.conteos) {
      const d = c.contado - c.stockAlContar;
      if (d === 0) continue;
      const valor = this.#costoDe(c.productoId, Math.abs(d)) ?? 0;
      cierre.conDiferencia += 1;
      if (d < 0) {
        cierre.unidadesFaltantes += -d;
        cierre.valorFaltante += valor;
      } else {
        cierre.unidadesSobrantes += d;
        cierre.valorSobrante += valor;
      }
      this.#anotarStock(c.productoId, d, instante, 'ajuste_inventario', d < 0 ? -valor : valor);
    }
    this.#faltantes.push({ fecha: fechaLocal(new Date()), valor: cierre.valorFaltante });
    this.#inventario = null;
    return cierre;
  }

  async pedidosSugeridos(desde: string): Promise<R.PedidoSugerido[]> {
    const grupos = new Map<string | null, R.PedidoSugerido>();
    for (const [id, unidades] of this.#sumasDesde(desde, (l) => l.cantidad)) {
      const p = this.#catalogo.get(id);
      if (!p || unidades <= 0) continue;
      const proveedor = this.#proveedores.find((x) => x.id === this.#ultimoProveedor.get(id));
      const plazo = proveedor?.plazoEntrega ?? plazoPorDefecto;
      const cobertura = proveedor?.diasCobertura ?? coberturaPorDefecto;
      const stock = this.#comoProducto(p).stock;
      const s = calcularSugerido(unidades, stock, plazo, cobertura);
      if (s.sugerido === 0) continue;
      const clave = proveedor?.id ?? null;
      let grupo = grupos.get(clave);
      if (!grupo) {
        grupo = {
          proveedorId: clave,
          proveedor: proveedor?.nombre ?? sinProveedorConocido,
          plazoEntrega: plazo,
          diasCobertura: cobertura,
          lineas: [],
        };
        grupos.set(clave, grupo);
      }
      grupo.lineas.push({
        productoId: id,
        codigo: p.codigo,
        nombre: p.nombre,
        stock,
        costoUnitario: this.#ultimoCosto.get(id) ?? null,
        ...s,
      });
    }
    return [...grupos.values()];
  }

  async ajustarProveedor(proveedorId: string, plazoEntrega: number, diasCobertura: number): Promise<null> {
    // A day field that is not a number reaches here as NaN: refused like a day out of range.
    if (!Number.isInteger(plazoEntrega) || !Number.isInteger(diasCobertura) || plazoEntrega < 0 || diasCobertura < 1) {
      throw new Error('Plazo de 0 o más días y cobertura de al menos 1 día');
    }
    const proveedor = this.#proveedores.find((p) => p.id === proveedorId);
    if (!proveedor) throw new Error('El proveedor no existe');
    proveedor.plazoEntrega = plazoEntrega;
    proveedor.diasCobertura = diasCobertura;
    return null;
  }
  // --- Reports: the report documents chosen by the local date of `creadaEn` -------------

  #documentosDelDia(desde: string, hasta: string): DocumentoReporte[] {
    return this.#reporte.filter((d) => {
      const dia = fechaLocal(new Date(d.creadaEn));
      return dia >= desde && dia <= hasta;
    });
  }

  async resumenDia(fecha: string): Promise<R.ResumenDia> {
    const docs = this.#documentosDelDia(fecha, fecha);
    const porMedio = new Map<string, number>();
    const porHora = new Map<number, number>();
    const productos = new Map<string, R.ProductoVendido>();
    for (const d of docs) {
      for (const p of d.pagos) porMedio.set(p.medio, (porMedio.get(p.medio) ?? 0) + p.totalCobrado);
      const hora = new Date(d.creadaEn).getHours();
      porHora.set(hora, (porHora.get(hora) ?? 0) + d.total);
      for (const l of d.lineas) {
        const p = productos.get(l.productoId) ?? { codigo: l.codigo, nombre: l.nombre, cantidad: 0, total: 0 };
        p.cantidad += l.cantidad;
        p.total += l.subtotal;
        productos.set(l.productoId, p);
      }
    }
    const suma = (campo: 'total' | 'neto' | 'iva') => docs.reduce((s, d) => s + d[campo], 0);
    return {
      fecha,
      ventas: docs.filter((d) => d.tipo === 'venta').length,
      devoluciones: docs.filter((d) => d.tipo === 'devolucion').length,
      total: suma('total'),
      neto: suma('neto'),
      iva: suma('iva'),
      porMedio: [...porMedio].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([medio, total]) => ({ medio, total })),
      porHora: [...porHora].sort(([a], [b]) => a - b).map(([hora, total]) => ({ hora, total })),
      productos: [...productos.values()]
        .filter((p) => p.total > 0)
        .sort((a, b) => b.total - a.total)
        .slice(0, 20),
    };
  }

  // The category a product has now, as the profit report groups it.
  #categoriaDe(productoId: string): { categoria: string; departamento: string | null } {
    const idCategoria = this.#catalogo.get(productoId)?.categoriaId;
    const categoria = idCategoria ? this.#categorias.get(idCategoria) : undefined;
    if (!categoria) return { categoria: 'Sin categoría', departamento: null };
    const departamento = categoria.departamentoId ? this.#departamentos.get(categoria.departamentoId) : undefined;
    return { categoria: categoria.nombre, departamento: departamento?.nombre ?? null };
  }

  async ganancias(desde: string, hasta: string): Promise<R.Ganancias> {
    const docs = this.#documentosDelDia(desde, hasta);
    const enPeriodo = (dia: string) => dia >= desde && dia <= hasta;
    type Suma = { neto: number; costo: number };
    const sumar = (s: Suma, neto: number, costo: number) => {
      s.neto += neto;
      s.costo += costo;
    };
    const conCosto: Suma = { neto: 0, costo: 0 };
    const porDia = new Map<string, Suma>();
    const productos = new Map<string, Suma & { codigo: string; nombre: string; cantidad: number }>();
    let lineasSinCosto = 0;
    let netoSinCosto = 0;
    for (const d of docs) {
      const dia = fechaLocal(new Date(d.creadaEn));
      for (const l of d.lineas) {
        const neto = Math.round((l.subtotal * 10000) / (10000 + l.tasaIvaPb));
        if (l.costo === null) {
          lineasSinCosto += 1;
          netoSinCosto += neto;
          continue;
        }
        sumar(conCosto, neto, l.costo);
        if (!porDia.has(dia)) porDia.set(dia, { neto: 0, costo: 0 });
        sumar(porDia.get(dia)!, neto, l.costo);
        if (!productos.has(l.productoId)) {
          productos.set(l.productoId, { codigo: l.codigo, nombre: l.nombre, cantidad: 0, neto: 0, costo: 0 });
        }
        const p = productos.get(l.productoId)!;
        p.cantidad += l.cantidad;
        sumar(p, neto, l.costo);
      }
    }
    const categorias = new Map<string, Suma & { categoria: string; departamento: string | null }>();
    for (const [productoId, p] of productos) {
      const c = this.#categoriaDe(productoId);
      const clave = JSON.stringify([c.categoria, c.departamento]);
      if (!categorias.has(clave)) categorias.set(clave, { ...c, neto: 0, costo: 0 });
      sumar(categorias.get(clave)!, p.neto, p.costo);
    }
    const conUtilidad = <T extends Suma>(s: T) => ({ ...s, utilidad: s.neto - s.costo });
    return {
      desde,
      hasta,
      ventas: docs.filter((d) => d.tipo === 'venta').length,
      total: docs.reduce((s, d) => s + d.total, 0),
      neto: conCosto.neto,
      costo: conCosto.costo,
      utilidad: conCosto.neto - conCosto.costo,
      lineasSinCosto,
      netoSinCosto,
      // Payments to suppliers from petty cash are purchases, not expenses.
      gastos: this.#cajaChica
        .filter((m) => m.tipo === 'egreso' && m.categoria !== 'proveedor' && enPeriodo(fechaLocal(new Date(m.ocurridoEn))))
        .reduce((s, m) => s + m.monto, 0),
      mermas: this.#mermas.filter((m) => enPeriodo(m.fecha)).reduce((s, m) => s + m.costo, 0),
      faltantes: this.#faltantes.filter((f) => enPeriodo(f.fecha)).reduce((s, f) => s + f.valor, 0),
      porDia: [...porDia]
        .sort(([a], [b]) => (a < b ? -1 : 1))
        .map(([fecha, s]) => ({ fecha, ...conUtilidad(s) })),
      productos: [...productos.values()]
        .map(conUtilidad)
        .sort((a, b) => b.utilidad - a.utilidad)
        .slice(0, 10),
      porCategoria: [...categorias.values()].map(conUtilidad).sort((a, b) => b.utilidad - a.utilidad),
    };
  }

  // --- Sales and checkout ----------------------------------------------------------------

  // The product as searches answer it, with its pack data.
  #comoProducto(p: R.Producto): R.Producto {
    const r = copia(p);
    const receta = this.#recetas.get(p.id);
    if (!receta) return r;
    r.esPack = true;
    r.stock = Math.min(
      ...receta.map((c) => Math.trunc((this.#catalogo.get(c.productoId)?.stock ?? 0) / c.cantidad)),
    );
    return r;
  }

  async buscarPorCodigo(codigo: string): Promise<R.Producto[]> {
    const t = codigo.trim();
    return [...this.#catalogo.values()]
      .filter((p) => p.codigo === t || p.codigoBarras === t)
      .sort((a, b) => Number(b.codigo === t) - Number(a.codigo === t) || espanol.compare(a.nombre, b.nombre))
      .map((p) => this.#comoProducto(p));
  }

  async buscarProductos(texto: string, limite: number): Promise<R.Producto[]> {
    return [...this.#catalogo.values()]
      .filter((p) => coincideProducto(p, texto))
      .sort((a, b) => espanol.compare(a.nombre, b.nombre))
      .slice(0, Math.max(0, limite))
      .map((p) => this.#comoProducto(p));
  }

  // The last purchase cost applied to a quantity; null when never bought.
  #costoDe(productoId: string, cantidad: number): number | null {
    const costo = this.#ultimoCosto.get(productoId);
    if (costo === undefined) return null;
    return montoLinea(costo, cantidad, this.#catalogo.get(productoId)?.unidad ?? 'u');
  }

  #moverStock(productoId: string, cantidad: number, fecha: string, tipo: string, documento: string, costo: number | null) {
    const p = this.#catalogo.get(productoId);
    if (!p) return;
    p.stock += cantidad;
    this.#libro.push({ productoId, fecha, tipo, documento, cantidad, costo });
  }

  // Each stock movement of `cantidad` of a line's product: its components for a pack.
  #moverLinea(productoId: string, cantidad: number, fecha: string, tipo: string, documento: string, costear: boolean) {
    const receta = this.#recetas.get(productoId);
    const partes = receta ? receta.map((c) => ({ id: c.productoId, cantidad: c.cantidad * cantidad })) : [{ id: productoId, cantidad }];
    for (const parte of partes) {
      const costo = costear ? this.#costoDe(parte.id, Math.abs(parte.cantidad)) : null;
      this.#moverStock(parte.id, parte.cantidad, fecha, tipo, documento, costo);
    }
  }

  #siguienteFolio(terminal: string): string {
    const n = (this.#folios.get(terminal) ?? 0) + 1;
    this.#folios.set(terminal, n);
    return `${terminal}-${String(n).padStart(6, '0')}`;
  }

  #turno(terminal: string, instante: string, fondoInicial = 0): TurnoDemo {
    const abierto = this.#turnos.get(terminal);
    if (abierto) return abierto;
    const numero = (this.#turnosAbiertos.get(terminal) ?? 0) + 1;
    this.#turnosAbiertos.set(terminal, numero);
    const turno: TurnoDemo = {
      turnoId: `turno-${terminal}-${numero}`,
      numero,
      abiertoEn: instante,
      fondoInicial,
      ventas: 0,
      porMedio: new Map(),
      entradas: 0,
      salidas: 0,
    };
    this.#turnos.set(terminal, turno);
    return turno;
  }

  #saldo(c: ClienteDemo): number {
    return c.cuenta.reduce((s, m) => s + (m.tipo === 'cargo' ? m.monto : -m.monto), 0);
  }

  #comoCliente(c: ClienteDemo): R.Cliente {
    return { id: c.id, nombre: c.nombre, rut: c.rut, telefono: c.telefono, limiteCredito: c.limiteCredito, saldo: this.#saldo(c) };
  }

  async registrarVenta(venta: R.Venta): Promise<string> {
    for (const l of venta.lineas) {
      const p = this.#catalogo.get(l.productoId);
      if (p && (l.unidad ?? 'u') !== (p.unidad ?? 'u')) {
        throw new Error(`La unidad de la línea ${l.codigo} no corresponde al producto`);
      }
    }
    const fiado = venta.pagos.filter((p) => p.medio === 'fiado').reduce((s, p) => s + p.totalCobrado, 0);
    let cliente: ClienteDemo | undefined;
    if (fiado > 0) {
      cliente = this.#clientes.find((c) => c.id === venta.clienteId);
      if (!cliente) throw new Error('Elige el cliente para vender fiado');
      if (!dentroDelLimite(this.#comoCliente(cliente), fiado)) throw new Error(`${cliente.nombre} superaría su límite de fiado`);
    }

    const folio = this.#siguienteFolio(venta.terminal);
    if (cliente) {
      this.#clienteDeVenta.set(venta.id, cliente.id);
      cliente.cuenta.unshift({ tipo: 'cargo', monto: fiado, motivo: `Venta ${folio}`, ocurridoEn: venta.creadaEn });
    }
    for (const l of venta.lineas) this.#moverLinea(l.productoId, -l.cantidad, venta.creadaEn, 'venta', folio, true);
    const turno = this.#turno(venta.terminal, venta.creadaEn);
    turno.ventas += 1;
    for (const p of venta.pagos) turno.porMedio.set(p.medio, (turno.porMedio.get(p.medio) ?? 0) + p.totalCobrado);

    const cobrado = sumaCobrada(venta.pagos);
    this.#recientes.unshift({ id: venta.id, folio, creadaEn: venta.creadaEn, total: venta.totales.total, totalCobrado: cobrado, tipo: 'venta' });
    this.#reporte.push({
      tipo: 'venta',
      creadaEn: venta.creadaEn,
      total: venta.totales.total,
      neto: venta.totales.neto,
      iva: venta.totales.iva,
      pagos: venta.pagos.map((p) => ({ medio: p.medio, totalCobrado: p.totalCobrado })),
      lineas: venta.lineas.map((l) => ({
        productoId: l.productoId,
        codigo: l.codigo,
        nombre: l.nombre,
        cantidad: l.cantidad,
        subtotal: l.subtotal,
        costo: this.#costoDe(l.productoId, l.cantidad),
        tasaIvaPb: venta.totales.tasaIvaPb,
      })),
    });
    this.#devolvibles.set(venta.id, comoDevolvible(venta, folio));
    return folio;
  }

  async ventasRecientes(limite: number): Promise<R.VentaReciente[]> {
    return copia(this.#recientes.slice(0, Math.max(0, limite)));
  }

  async obtenerVenta(id: string): Promise<R.VentaDevolvible | null> {
    const v = this.#devolvibles.get(id);
    return v ? copia(v) : null;
  }

  async registrarDevolucion(devolucion: R.Devolucion): Promise<string> {
    const origen = this.#devolvibles.get(devolucion.ventaOrigenId);
    if (!origen) throw new Error('No existe la venta que se quiere devolver');
    // Two lines of one return against the same sale line count together.
    const pedidas = new Map<string, number>();
    for (const l of devolucion.lineas) {
      const o = origen.lineas.find((x) => x.id === l.lineaOrigenId);
      if (!o) throw new Error('Una línea no pertenece a la venta original');
      const total = (pedidas.get(o.id) ?? 0) + l.cantidad;
      if (total > o.cantidad - o.devuelta) throw new Error(`No se pueden devolver ${l.cantidad} de «${o.nombre}»`);
      pedidas.set(o.id, total);
    }
    const reembolso = devolucion.pago.totalCobrado;
    if (reembolso > origen.totalCobrado - origen.reembolsado) {
      throw new Error('El reembolso supera lo que queda por devolver de la venta');
    }

    const lineas = origen.lineas as R.LineaDevolvible[];
    const lineasReporte: LineaReporte[] = [];
    for (const l of devolucion.lineas) {
      const o = lineas.find((x) => x.id === l.lineaOrigenId)!;
      o.devuelta += l.cantidad;
      this.#moverLinea(o.productoId, l.cantidad, devolucion.creadaEn, 'devolucion', origen.folio, false);
      lineasReporte.push({
        productoId: o.productoId,
        codigo: o.codigo,
        nombre: o.nombre,
        cantidad: -l.cantidad,
        subtotal: -l.subtotal,
        costo: this.#costoDevuelto(o.productoId, l.cantidad),
        tasaIvaPb: devolucion.totales.tasaIvaPb,
      });
    }
    origen.reembolsado += reembolso;
    const medio = devolucion.pago.medio;
    const clienteId = this.#clienteDeVenta.get(origen.id);
    const cliente = this.#clientes.find((c) => c.id === clienteId);
    if (medio === 'fiado' && cliente) {
      cliente.cuenta.unshift({ tipo: 'abono', monto: reembolso, motivo: 'Devolución', ocurridoEn: devolucion.creadaEn });
    }
    this.#reporte.push({
      tipo: 'devolucion',
      creadaEn: devolucion.creadaEn,
      total: -devolucion.totales.total,
      neto: -devolucion.totales.neto,
      iva: -devolucion.totales.iva,
      pagos: [{ medio, totalCobrado: -reembolso }],
      lineas: lineasReporte,
    });

    const folio = this.#siguienteFolio(devolucion.terminal);
    const turno = this.#turno(devolucion.terminal, devolucion.creadaEn);
    turno.porMedio.set(medio, (turno.porMedio.get(medio) ?? 0) - reembolso);
    this.#recientes.unshift({
      id: devolucion.id,
      folio,
      creadaEn: devolucion.creadaEn,
      total: -devolucion.totales.total,
      totalCobrado: -reembolso,
      tipo: 'devolucion',
    });
    return folio;
  }

  // The cost a return takes back: the share of the product's first costed sale line.
  #costoDevuelto(productoId: string, cantidad: number): number | null {
    for (const d of this.#reporte) {
      if (d.tipo !== 'venta') continue;
      const l = d.lineas.find((x) => x.productoId === productoId && x.cantidad > 0);
      if (!l) continue;
      return l.costo === null ? null : -Math.round((l.costo * cantidad) / l.cantidad);
    }
    return null;
  }

  async resumenTurno(terminal: string): Promise<R.ResumenTurno | null> {
    const t = this.#turnos.get(terminal);
    if (!t) return null;
    return {
      turnoId: t.turnoId,
      numero: t.numero,
      abiertoEn: t.abiertoEn,
      fondoInicial: t.fondoInicial,
      ventas: t.ventas,
      porMedio: [...t.porMedio].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([medio, total]) => ({ medio, total })),
      entradas: t.entradas,
      salidas: t.salidas,
      efectivoEsperado: calcularEfectivoEsperado(t),
    };
  }

  async cerrarTurno(terminal: string, conteo: R.ConteoDenominacion[], fondoSiguiente: number): Promise<R.CierreTurno> {
    const t = this.#turnos.get(terminal);
    if (!t) throw new Error('No hay un turno abierto en esta caja');
    const contado = sumarConteo(conteo);
    const fallo = validarFondoSiguiente(contado, fondoSiguiente);
    if (fallo) throw new Error(fallo);
    const esperado = calcularEfectivoEsperado(t);
    this.#turnos.delete(terminal);
    this.#turno(terminal, ahora(), fondoSiguiente);
    return {
      turnoId: t.turnoId,
      numero: t.numero,
      efectivoEsperado: esperado,
      efectivoContado: contado,
      diferencia: contado - esperado,
      fondoSiguiente,
    };
  }

  async registrarMovimientoCaja(terminal: string, movimiento: R.MovimientoCaja): Promise<null> {
    const fallo = validarMovimientoCaja(movimiento);
    if (fallo) throw new Error(fallo);
    const t = this.#turno(terminal, ahora());
    if (movimiento.tipo === 'entrada') t.entradas += movimiento.monto;
    else t.salidas += movimiento.monto;
    return null;
  }

  async buscarClientes(texto: string, limite: number): Promise<R.Cliente[]> {
    const t = texto.trim();
    const buscado = normalizarTexto(t);
    return this.#clientes
      .filter((c) => t === '' || normalizarTexto(c.nombre).includes(buscado) || (c.rut ?? '').includes(texto))
      .map((c) => this.#comoCliente(c))
      .sort((a, b) => b.saldo - a.saldo || espanol.compare(a.nombre, b.nombre))
      .slice(0, Math.max(0, limite));
  }

  async crearCliente(cliente: R.NuevoCliente): Promise<R.Cliente> {
    const nombre = cliente.nombre.trim();
    if ([...nombre].length < 2) throw new Error('Escribe el nombre del cliente');
    const nuevo: ClienteDemo = {
      id: `cliente-${this.#clientes.length + 1}`,
      nombre,
      rut: cliente.rut?.trim() || null,
      telefono: cliente.telefono?.trim() || null,
      limiteCredito: cliente.limiteCredito,
      cuenta: [],
    };
    this.#clientes.push(nuevo);
    return this.#comoCliente(nuevo);
  }

  async estadoCuenta(clienteId: string, limite: number): Promise<R.EstadoCuenta> {
    const c = this.#clientes.find((x) => x.id === clienteId);
    if (!c) throw new Error('El cliente no existe');
    return { cliente: this.#comoCliente(c), movimientos: copia(c.cuenta.slice(0, Math.max(0, limite))) };
  }

  async abonarCliente(terminal: string, clienteId: string, monto: number): Promise<R.Cliente> {
    const c = this.#clientes.find((x) => x.id === clienteId);
    if (!c) throw new Error('El cliente no existe');
    if (!(monto > 0)) throw new Error('El monto debe ser mayor que cero');
    const saldo = this.#saldo(c);
    if (monto > saldo) throw new Error(`${c.nombre} debe ${saldo}: el abono no puede ser mayor`);
    c.cuenta.unshift({ tipo: 'abono', monto, motivo: 'Pago del cliente', ocurridoEn: ahora() });
    await this.registrarMovimientoCaja(terminal, { tipo: 'entrada', monto, motivo: `Abono de ${c.nombre}` });
    return this.#comoCliente(c);
  }

  async configuracionBalanza(): Promise<R.ConfigBalanza | null> {
    return copia(this.#opciones.balanza ?? null);
  }

  async imprimirTicket(lineas: string[], abrirCajon: boolean): Promise<boolean> {
    this.tickets.push({ lineas: [...lineas], abrirCajon });
    return true;
  }

  async leerPesoBalanza(): Promise<string> {
    const trama = this.#opciones.tramaBalanza;
    if (trama === undefined || trama === null) throw new Error('La balanza no respondió');
    return trama;
  }

  async buscarActualizacion(): Promise<OfertaActualizacion | null> {
    return this.#opciones.actualizacion ?? null;
  }
}
