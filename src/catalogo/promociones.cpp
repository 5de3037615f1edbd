/*
 * Saves promotions across three tables, promociones, promocion_grupos and promocion_productos, and
 * reads them back as nested records. A save validates the input first, then clears the old groups
 * and products, writes the new ones and queues the event, all inside one almacen::transaccion
 * call. A group has no id of its own: the promotion id plus its position in the list identify it,
 * and that position is also the order in which the listing returns it.
 */
#include "catalogo/promociones.hpp"

#include "almacen/bandeja.hpp"
#include "texto.hpp"

namespace pos {
namespace {

constexpr const char* kFechaInvalida = "Fecha inválida";

// Checks form alone: "2024-05-01" passes, while "2024-5-01" has 9 bytes and is refused. The size
// test must stay first, because it makes indexing positions 4 and 7 valid.
bool fecha_valida(std::string_view f) {
    if (f.size() != 10 || f[4] != '-' || f[7] != '-') return false;
    for (std::size_t idx = 0; idx < f.size(); ++idx) {
        if (idx == 4 || idx == 7) continue;
        if (f[idx] < '0' || f[idx] > '9') return false;
    }
    return true;
}

// Stops at the first broken rule and returns its text, so the order of the checks decides which
// message is shown.
Hecho validar_promocion(const DatosPromocion& p) {
    // The length is taken after trimming: " A " counts as 1 and is refused.
    if (contar_caracteres(recortar_espacios(p.nombre)) < 2) return fallo("Ponle un nombre a la promoción");
    if (p.precio < 1) return fallo("El precio debe ser mayor que cero");
    if (p.grupos.empty()) return fallo("Agrega al menos un grupo de productos");
    for (const DatosGrupo& g : p.grupos) {
        if (recortar_espacios(g.nombre).empty() || g.cantidad < 1 || g.productoIds.empty()) {
            return fallo("Cada grupo necesita nombre, cantidad y productos");
        }
    }
    // An absent end skips its check. Both forms are verified before the comparison below, which as
    // text needs equal widths. Equal dates pass, giving a one-day promotion.
    if (p.desde && !fecha_valida(*p.desde)) return fallo(kFechaInvalida);
    if (p.hasta && !fecha_valida(*p.hasta)) return fallo(kFechaInvalida);
    // Byte order of this form is calendar order.
    if (p.desde && p.hasta && *p.desde > *p.hasta) return fallo("La fecha de término es anterior al inicio");
    return {};
}

// Any failure to insert a group's product: in practice a product that does not exist.
Error error_producto_de_promocion() { return fallo("Uno de los productos de la promoción no existe"); }

// An absent date becomes an explicit null, so the event body has its "desde" and "hasta" keys
// either way.
nlohmann::json opcional_json(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

// Trims as the insert does, so the event carries the group names that were stored. A product
// listed twice stays twice here, though the table keeps it once.
nlohmann::json grupos_a_json(const std::vector<DatosGrupo>& grupos) {
    nlohmann::json lista = nlohmann::json::array();
    for (const DatosGrupo& g : grupos) {
        // The JSON library reads a list of pairs that start with a string as an object, so each
        // group is appended as one object.
        lista.push_back({{"nombre", std::string(recortar_espacios(g.nombre))},
                         {"cantidad", g.cantidad},
                         {"productoIds", g.productoIds}});
    }
    return lista;
}

// Runs one query for the promotions, one per promotion for its groups and one per group for its
// products. The first failure ends the listing without a partial result.
Resultado<std::vector<Promocion>> listar_promociones(almacen::Base& base) {
    // The extra parentheses keep the commas of the template arguments from splitting the macro's
    // arguments.
    POS_ASIGNAR(auto filas, (base.filas<std::string, std::string, std::int64_t, std::int64_t,
                                        std::optional<std::string>, std::optional<std::string>>(
                                "SELECT id, nombre, precio, activa, desde, hasta FROM promociones ORDER BY nombre")));
    std::vector<Promocion> promociones;
    promociones.reserve(filas.size());
    // The two statements below stay compiled in the connection's cache across the loops.
    for (auto& [id, nombre, precio, activa, desde, hasta] : filas) {
        // The row's strings are moved into p, so the queries below must bind p.id and not id.
        Promocion p{std::move(id), std::move(nombre), precio, activa != 0, std::move(desde), std::move(hasta), {}};
        POS_ASIGNAR(auto grupos, (base.filas<std::int64_t, std::string, std::int64_t>(
                                     "SELECT orden, nombre, cantidad FROM promocion_grupos"
                                     " WHERE promocion_id = ?1 ORDER BY orden",
                                     p.id)));
        // orden serves only to find the group's products; in the result the position in the vector
        // takes its place.
        for (auto& [orden, nombre_grupo, cantidad] : grupos) {
            GrupoPromocion g{std::move(nombre_grupo), cantidad, {}};
            // The rows saved for a group hold only keys, so the join supplies each product's
            // current code and name.
            POS_ASIGNAR(auto productos, (base.filas<std::string, std::string, std::string>(
                                            "SELECT p.id, p.codigo, p.nombre FROM promocion_productos pp"
                                            " JOIN productos p ON p.id = pp.producto_id"
                                            " WHERE pp.promocion_id = ?1 AND pp.orden = ?2 ORDER BY p.nombre",
                                            p.id, orden)));
            for (auto& [pid, codigo, pnombre] : productos) {
                g.productos.push_back({std::move(pid), std::move(codigo), std::move(pnombre)});
            }
            p.grupos.push_back(std::move(g));
        }
        promociones.push_back(std::move(p));
    }
    return promociones;
}

// New and existing promotions take the same path: for a new id the deletes match nothing and the
// upsert inserts.
Hecho guardar_promocion(almacen::Base& base, std::string_view terminal, const DatosPromocion& promocion,
                        std::string_view instante) {
    // Comes before the transaction, so refused input never reaches the tables.
    POS_PROPAGAR(validar_promocion(promocion));
    const std::string nombre(recortar_espacios(promocion.nombre));

    return almacen::transaccion(base, [&]() -> Hecho {
        // Products first: they reference their group.
        POS_PROPAGAR(base.ejecutar("DELETE FROM promocion_productos WHERE promocion_id = ?1", promocion.id));
        // Without this, a promotion cut from three groups to one would keep its old groups 1 and
        // 2.
        POS_PROPAGAR(base.ejecutar("DELETE FROM promocion_grupos WHERE promocion_id = ?1", promocion.id));
        POS_PROPAGAR(base.ejecutar(
            "INSERT INTO promociones (id, nombre, precio, activa, desde, hasta) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
            " ON CONFLICT (id) DO UPDATE SET nombre = excluded.nombre, precio = excluded.precio,"
            " activa = excluded.activa, desde = excluded.desde, hasta = excluded.hasta",
            promocion.id, nombre, promocion.precio, std::int64_t{promocion.activa ? 1 : 0}, promocion.desde,
            promocion.hasta));
        // Positions start at 0. Each group row goes in before its products, which refer to it.
        for (std::size_t orden = 0; orden < promocion.grupos.size(); ++orden) {
            const DatosGrupo& g = promocion.grupos[orden];
            const auto orden_sql = static_cast<std::int64_t>(orden);
            POS_PROPAGAR(base.ejecutar(
                "INSERT INTO promocion_grupos (promocion_id, orden, nombre, cantidad) VALUES (?1, ?2, ?3, ?4)",
                promocion.id, orden_sql, recortar_espacios(g.nombre), g.cantidad));
            for (const std::string& producto : g.productoIds) {
                // A product listed twice in a group is kept once; the ignore does not cover the foreign key.
                auto r = base.ejecutar(
                    "INSERT OR IGNORE INTO promocion_productos (promocion_id, orden, producto_id) VALUES (?1, ?2, ?3)",
                    promocion.id, orden_sql, producto);
                // Leaving here also skips the remaining groups and the event.
                if (!r) return error_producto_de_promocion();
            }
        }
        // Built from the input, not read back: "activa" is a JSON boolean here, while the column
        // holds 1 or 0.
        const nlohmann::json cuerpo = {
            {"id", promocion.id},
            {"nombre", nombre},
            {"precio", promocion.precio},
            {"activa", promocion.activa},
            {"desde", opcional_json(promocion.desde)},
            {"hasta", opcional_json(promocion.hasta)},
            {"grupos", grupos_a_json(promocion.grupos)},
        };
        // The last step decides the result, so failing to queue the event is reported as failing
        // to save.
        return almacen::encolar_evento(base, "promocion.guardada", 1, terminal, instante, cuerpo);
    });
}

}  // namespace pos
