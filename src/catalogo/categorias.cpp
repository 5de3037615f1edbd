/*
 * Validates, stores and lists two levels of grouping, departments and the categories that may
 * belong to one. A save trims and measures the name first, then inside one transaction looks for a
 * clash, writes the row and queues the matching event. Both saves share the same name rule and
 * duplicate check, with the table passed in as text. The listings add a count to the row:
 * categories for a department, active products for a category.
 */
#include "catalogo/categorias.hpp"

#include <nlohmann/json.hpp>

#include "almacen/bandeja.hpp"
#include "texto.hpp"

namespace pos {
namespace {

// A name ICU cannot read compares as it is.
std::string en_minusculas(std::string_view texto) {
    auto r = minusculas(texto);
    // Falling back to the raw text keeps one unreadable stored name from failing the duplicate
    // check for the other rows.
    return r ? std::move(*r) : std::string(texto);
}

// An absent value becomes an explicit JSON null, so the key is still present in the event body.
nlohmann::json opcional_json(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

// Length is measured after trimming, so "  Pan " counts 3 and comes back as "Pan", while " a "
// counts 1 and fails. Callers must store the returned text, not their input.
Resultado<std::string> validar_nombre(std::string_view nombre) {
    const std::string_view recortado = recortar_espacios(nombre);
    const std::size_t largo = contar_caracteres(recortado);
    if (largo < 2 || largo > 40) return fallo("El nombre debe tener entre 2 y 40 letras");
    return std::string(recortado);
}

// Names are compared here rather than in SQL, because SQLite's built-in case folding covers ASCII
// letters only. Leaving out the row with `id` lets a record be saved again under its own name.
Resultado<bool> nombre_repetido(almacen::Base& base, std::string_view tabla, std::string_view id,
                                std::string_view nombre) {
    // `tabla` is one of our two table names, never input.
    POS_ASIGNAR(const auto filas, base.filas<std::string>("SELECT nombre FROM " + std::string(tabla) +
                                                          " WHERE id <> ?1", id));
    const std::string buscado = en_minusculas(nombre);
    for (const auto& [guardado] : filas) {
        if (en_minusculas(guardado) == buscado) return true;
    }
    return false;
}

// EXISTS yields one row holding 0 or 1, so an unknown identifier reads as false and not as a
// missing row.
Resultado<bool> departamento_existe(almacen::Base& base, std::string_view id) {
    return base.valor<bool>("SELECT EXISTS (SELECT 1 FROM departamentos WHERE id = ?1)", id);
}

// Counting in a subquery keeps departments without categories in the list, with a count of 0.
Resultado<std::vector<Departamento>> listar_departamentos(almacen::Base& base) {
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::int64_t>(
                                "SELECT d.id, d.nombre,"
                                " (SELECT COUNT(*) FROM categorias c WHERE c.departamento_id = d.id)"
                                " FROM departamentos d ORDER BY d.nombre")));
    std::vector<Departamento> lista;
    lista.reserve(filas.size());
    for (auto& [id, nombre, categorias] : filas) lista.push_back({std::move(id), std::move(nombre), categorias});
    return lista;
}

// The LEFT JOIN keeps categories that have no department; their department name comes back as
// none. Inactive products are left out of the count.
Resultado<std::vector<Categoria>> listar_categorias(almacen::Base& base) {
    POS_ASIGNAR(auto filas,
                (base.filas<std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                            std::int64_t>(
                    "SELECT c.id, c.nombre, c.departamento_id, d.nombre,"
                    " (SELECT COUNT(*) FROM productos p WHERE p.categoria_id = c.id AND p.activo = 1)"
                    " FROM categorias c LEFT JOIN departamentos d ON d.id = c.departamento_id ORDER BY c.nombre")));
    std::vector<Categoria> lista;
    lista.reserve(filas.size());
    for (auto& [id, nombre, departamento_id, departamento, productos] : filas) {
        lista.push_back(
            {std::move(id), std::move(nombre), std::move(departamento_id), std::move(departamento), productos});
    }
    return lista;
}

Hecho guardar_departamento(almacen::Base& base, std::string_view terminal, const DatosDepartamento& departamento,
                           std::string_view instante) {
    POS_ASIGNAR(const std::string nombre, validar_nombre(departamento.nombre));
    return almacen::transaccion(base, [&]() -> Hecho {
        POS_ASIGNAR(const bool repetido, nombre_repetido(base, "departamentos", departamento.id, nombre));
        if (repetido) return fallo("Ya existe un departamento con ese nombre");
        // The upsert renames an existing row in place, so categories pointing at its identifier
        // stay attached.
        POS_PROPAGAR(base.ejecutar("INSERT INTO departamentos (id, nombre) VALUES (?1, ?2)"
                                   " ON CONFLICT (id) DO UPDATE SET nombre = excluded.nombre",
                                   departamento.id, nombre));
        const nlohmann::json cuerpo = {{"id", departamento.id}, {"nombre", nombre}};
        return almacen::encolar_evento(base, "departamento.guardado", 1, terminal, instante, cuerpo);
    });
}

Hecho guardar_categoria(almacen::Base& base, std::string_view terminal, const DatosCategoria& categoria,
                        std::string_view instante) {
    POS_ASIGNAR(const std::string nombre, validar_nombre(categoria.nombre));
    return almacen::transaccion(base, [&]() -> Hecho {
        POS_ASIGNAR(const bool repetido, nombre_repetido(base, "categorias", categoria.id, nombre));
        if (repetido) return fallo("Ya existe una categoría con ese nombre");
        // Having no department is valid and skips the lookup; a given one must exist before the
        // row is written.
        if (categoria.departamentoId) {
            POS_ASIGNAR(const bool existe, departamento_existe(base, *categoria.departamentoId));
            if (!existe) return fallo("El departamento elegido no existe");
        }
        // The department is overwritten along with the name, so saving without one detaches the
        // category from its earlier department.
        POS_PROPAGAR(base.ejecutar("INSERT INTO categorias (id, nombre, departamento_id) VALUES (?1, ?2, ?3)"
                                   " ON CONFLICT (id) DO UPDATE SET nombre = excluded.nombre,"
                                   " departamento_id = excluded.departamento_id",
                                   categoria.id, nombre, categoria.departamentoId));
        const nlohmann::json cuerpo = {
            {"id", categoria.id}, {"nombre", nombre}, {"departamentoId", opcional_json(categoria.departamentoId)}};
        return almacen::encolar_evento(base, "categoria.guardada", 1, terminal, instante, cuerpo);
    });
}

}  // namespace pos
