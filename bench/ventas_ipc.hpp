#pragma once
// Sales as the sale screen sends them, for the benches that sell through pos-ipc on a copy of a
// history file.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "registros/venta.hpp"
#include "uuid.hpp"

namespace pos::bench {

namespace fs = std::filesystem;

struct Producto {
    std::string id, codigo, nombre;
    std::int64_t precio = 0;
};

inline std::string ahora_utc() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (ts.tv_nsec / 1000000) % 1000);
    return buf;
}

// Identifiers are UUIDs version 7, as the page makes them, so every key grows at its end.
inline Venta venta_de_10_lineas(const std::vector<Producto>& productos, std::string creada_en) {
    Venta v;
    v.id = nuevo_uuid_v7();
    v.terminal = "CAJA01";
    v.creadaEn = std::move(creada_en);
    v.pais = "CL";
    std::int64_t total = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const Producto& p = productos[i];
        Linea l;
        l.id = nuevo_uuid_v7();
        l.productoId = p.id;
        l.codigo = p.codigo;
        l.nombre = p.nombre;
        l.precioUnitario = p.precio;
        l.cantidad = 1 + static_cast<std::int64_t>(i % 3);
        l.subtotal = l.precioUnitario * l.cantidad;
        l.lote = "sin lote";
        l.ubicacion = "bodega principal";
        total += l.subtotal;
        v.lineas.push_back(std::move(l));
    }
    const std::int64_t neto = (total * 20000 + 11900) / 23800;
    v.totales = Totales{total, neto, total - neto, 1900};
    v.pagos.push_back(Pago{nuevo_uuid_v7(), "efectivo", total, 0, total, total + 10, 10});
    return v;
}

// The same sale made now, as the page sends it.
inline nlohmann::json venta_json_de_10_lineas(const std::vector<Producto>& productos) {
    return registros::a_json(venta_de_10_lineas(productos, ahora_utc()));
}

// Products sold lately, by the unit and not packs: the popular ones, with long ledgers.
inline std::vector<Producto> productos_vendidos(const std::string& ruta) {
    auto base = almacen::Base::abrir(ruta);
    if (!base) throw std::runtime_error(base.error());
    auto filas = base->filas<std::string, std::string, std::string, std::int64_t>(
        "SELECT p.id, p.codigo, p.nombre, p.precio_unitario FROM productos p"
        " WHERE p.activo = 1 AND p.unidad = 'u'"
        " AND NOT EXISTS (SELECT 1 FROM pack_componentes c WHERE c.pack_id = p.id)"
        " AND p.id IN (SELECT producto_id FROM venta_lineas ORDER BY rowid DESC LIMIT 2000) LIMIT 10");
    if (!filas) throw std::runtime_error(filas.error());
    std::vector<Producto> lista;
    for (auto& [id, codigo, nombre, precio] : *filas) lista.push_back({id, codigo, nombre, precio});
    if (lista.size() < 10) throw std::runtime_error("la historia tiene menos de 10 productos vendidos");
    return lista;
}

// The copy on disk before the first sale, as a till's file is: a checkpoint's flush would
// otherwise write out gigabytes the copy left in the page cache.
inline void copiar_asentado(const fs::path& desde, const fs::path& hacia) {
    fs::copy_file(desde, hacia, fs::copy_options::overwrite_existing);
    const int fd = ::open(hacia.c_str(), O_RDONLY);
    const bool bien = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!bien) throw std::runtime_error("no se pudo asentar la copia");
}

}  // namespace pos::bench
