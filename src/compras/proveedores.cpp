/*
 * Creates, lists and adjusts suppliers, each with a single SQL statement and no explicit
 * transaction. crear_proveedor fills the record before inserting it and returns that same record,
 * so the caller gets the trimmed texts and the new id without reading them back.
 */
#include "compras/proveedores.hpp"

#include "texto.hpp"
#include "uuid.hpp"

namespace pos {

Resultado<Proveedor> crear_proveedor(almacen::Base& base, std::string_view nombre,
                                     const std::optional<std::string>& rut, std::string_view instante) {
    Proveedor proveedor;
    proveedor.nombre = std::string(recortar_espacios(nombre));
    // Counted after trimming, so a single letter between spaces is one character and is refused.
    if (contar_caracteres(proveedor.nombre) < 2) return fallo("Escribe el nombre del proveedor");
    proveedor.id = nuevo_uuid_v7();
    if (rut) {
        const std::string_view recortado = recortar_espacios(*rut);
        // A RUT of only spaces leaves the field unset, the same as when none is given.
        if (!recortado.empty()) proveedor.rut = std::string(recortado);
    }
    POS_PROPAGAR(base.ejecutar("INSERT INTO proveedores (id, nombre, rut, creado_en) VALUES (?1, ?2, ?3, ?4)",
                               proveedor.id, proveedor.nombre, proveedor.rut, instante));
    return proveedor;
}

Resultado<std::vector<Proveedor>> listar_proveedores(almacen::Base& base) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::optional<std::string>>(
                                "SELECT id, nombre, rut FROM proveedores WHERE activo = 1 ORDER BY nombre")));
    std::vector<Proveedor> proveedores;
    proveedores.reserve(filas.size());
    for (auto& [id, nombre, rut] : filas) proveedores.push_back({std::move(id), std::move(nombre), std::move(rut)});
    return proveedores;
}

Hecho ajustar_proveedor(almacen::Base& base, std::string_view proveedor_id, std::int64_t plazo_entrega,
                        std::int64_t dias_cobertura) {
    // Checked before the update, so a bad pair of values gets this answer even for an unknown
    // supplier.
    if (plazo_entrega < 0 || dias_cobertura < 1) return fallo("Plazo de 0 o más días y cobertura de al menos 1 día");
    // A matched row counts as changed even when both values stay the same.
    POS_ASIGNAR(const std::int64_t cambiados,
                base.ejecutar("UPDATE proveedores SET plazo_entrega = ?2, dias_cobertura = ?3 WHERE id = ?1",
                              proveedor_id, plazo_entrega, dias_cobertura));
    // Zero can then only mean that no supplier has this id.
    if (cambiados == 0) return fallo("El proveedor no existe");
    return {};
}

}  // namespace pos
