// The table of commands. Each area declares its command functions in its own header
// under src/comandos/ and adds its rows here.

#include "comandos/ajustes_terminal.hpp"
#include "comandos/catalogo.hpp"
#include "comandos/compras.hpp"
#include "comandos/despacho.hpp"
#include "comandos/dispositivos.hpp"
#include "comandos/inventario.hpp"
#include "comandos/nube.hpp"
#include "comandos/reportes.hpp"
#include "comandos/usuarios_sesion.hpp"
#include "comandos/ventas.hpp"

namespace pos::comandos {
namespace {

// Each row pairs the name of a command with its function. A synchronous command fills the second
// field; an asynchronous one puts nullptr there and its function in the third, as
// `solicitudes_nube`, `ayuda_remota`, `imprimir_ticket` and `leer_peso_balanza` do. The two kinds
// have different signatures, so a function put in the wrong field does not compile. A misspelt
// text does compile, and the command would then be listed under the wrong name. The rows are not
// in alphabetical order, so a search by name cannot halve the table.
constexpr Comando kTabla[] = {
    {"hay_usuarios", &hay_usuarios},
    {"listar_usuarios", &listar_usuarios},
    {"crear_usuario", &crear_usuario},
    {"modificar_usuario", &modificar_usuario},
    {"iniciar_sesion", &iniciar_sesion},
    {"cerrar_sesion", &cerrar_sesion},
    {"autorizar", &autorizar},
    {"registrar_evento", &registrar_evento},
    {"estado_sincronizacion", &estado_sincronizacion},
    {"crear_solicitud", &crear_solicitud},
    {"listar_solicitudes", &listar_solicitudes},
    {"progreso_primeros_pasos", &progreso_primeros_pasos},
    {"ocultar_primeros_pasos", &ocultar_primeros_pasos},
    {"solicitudes_nube", nullptr, &solicitudes_nube},
    {"ayuda_remota", nullptr, &ayuda_remota},
    {"crear_producto", &crear_producto},
    {"modificar_producto", &modificar_producto},
    {"sugerir_codigo", &sugerir_codigo},
    {"guardar_departamento", &guardar_departamento},
    {"listar_departamentos", &listar_departamentos},
    {"listar_categorias", &listar_categorias},
    {"guardar_categoria", &guardar_categoria},
    {"guardar_precios_especiales", &guardar_precios_especiales},
    {"listar_promociones", &listar_promociones},
    {"guardar_promocion", &guardar_promocion},
    {"componentes_pack", &componentes_pack},
    {"guardar_pack", &guardar_pack},
    {"buscar_productos", &buscar_productos},
    {"buscar_por_codigo", &buscar_por_codigo},
    {"registrar_venta", &registrar_venta},
    {"obtener_venta", &obtener_venta},
    {"ventas_recientes", &ventas_recientes},
    {"resumen_turno", &resumen_turno},
    {"registrar_devolucion", &registrar_devolucion},
    {"cerrar_turno", &cerrar_turno},
    {"registrar_movimiento_caja", &registrar_movimiento_caja},
    {"crear_cliente", &crear_cliente},
    {"buscar_clientes", &buscar_clientes},
    {"estado_cuenta", &estado_cuenta},
    {"abonar_cliente", &abonar_cliente},
    {"listar_proveedores", &listar_proveedores},
    {"crear_proveedor", &crear_proveedor},
    {"ajustar_proveedor", &ajustar_proveedor},
    {"registrar_compra", &registrar_compra},
    {"compras_recientes", &compras_recientes},
    {"cuentas_por_pagar", &cuentas_por_pagar},
    {"pagar_proveedor", &pagar_proveedor},
    {"estado_caja_chica", &estado_caja_chica},
    {"operar_caja_chica", &operar_caja_chica},
    {"pedidos_sugeridos", &pedidos_sugeridos},
    {"iniciar_inventario", &iniciar_inventario},
    {"inventario_abierto", &inventario_abierto},
    {"contar_inventario", &contar_inventario},
    {"cerrar_inventario", &cerrar_inventario},
    {"registrar_merma", &registrar_merma},
    {"mermas_recientes", &mermas_recientes},
    {"productos_criticos", &productos_criticos},
    {"kardex", &kardex},
    {"resumen_dia", &resumen_dia},
    {"ganancias", &ganancias},
    {"configuracion_balanza", &configuracion_balanza},
    {"imprimir_ticket", nullptr, &imprimir_ticket},
    {"leer_peso_balanza", nullptr, &leer_peso_balanza},
};

}  // namespace

// The span points at the array itself, which lives as long as the program, so a caller may keep it
// without copying. Its length comes from the array's type: a row added above is included with no
// count to update. The array is private to this file, which makes this function the one way to
// reach the rows from elsewhere.
std::span<const Comando> tabla_comandos() { return kTabla; }

}  // namespace pos::comandos
