/*
 * Seeds a till's database, starts the program over it, and lets a test send commands and then
 * check the stored rows. The constructor fixes the order: migrate, insert, and only then launch.
 * Commands go through the process while queries go through the separate connection, which stays
 * open beside it, so what a query sees is what was committed to the file.
 */
#pragma once
// pos.db with rice sold by the unit ("p1") and cheese by the kilo ("k1"), pos-ipc on it with
// the environment given (TZ, for one), and a second connection that reads what the till wrote.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/base.hpp"
#include "almacen/preparar.hpp"
#include "apoyo/ipc.hpp"
#include "apoyo/temporal.hpp"

namespace pos::prueba {

class TiendaIpc {
public:
    using json = nlohmann::json;

    explicit TiendaIpc(const std::string& sql = "", std::map<std::string, std::string> entorno = {}) {
        std::filesystem::create_directories(ruta().parent_path());
        auto b = almacen::Base::abrir(ruta().string());
        if (!b) throw std::runtime_error(b.error());
        base.emplace(std::move(*b));
        exigir(almacen::preparar_base(*base));
        // The caller's SQL comes last in the batch, so it may refer to both products.
        exigir(base->ejecutar_lote(
            "INSERT INTO productos (id, codigo, nombre, precio_unitario) VALUES ('p1', '780100', 'Arroz', 1290);"
            "INSERT INTO productos (id, codigo, nombre, precio_unitario, unidad)"
            " VALUES ('k1', '200001', 'Queso gauda', 9990, 'kg');" +
            sql));
        ipc.emplace(OpcionesIpc{xdg.ruta(), std::move(entorno), {}, false});
    }

    json ok(const std::string& cmd, const json& args = json::object()) {
        const json r = ipc->pedir(cmd, args);
        // A refusal marks the test as failed without stopping it, and the caller gets a null JSON
        // value.
        EXPECT_TRUE(r.contains("ok")) << cmd << ": " << r.dump();
        return r.value("ok", json());
    }
    std::string err(const std::string& cmd, const json& args) {
        const json r = ipc->pedir(cmd, args);
        // An unexpected success comes back as "answered " plus the reply, so comparing it with the
        // expected error fails and shows what was said.
        return r.value("err", "answered " + r.dump());
    }

    template <class... C>
    std::vector<std::tuple<C...>> filas(const std::string& sql) {
        auto f = base->filas<C...>(sql);
        if (!f) throw std::runtime_error(f.error() + ": " + sql);
        return *f;
    }
    // Reads the first row only; at(0) throws when the query returns none.
    std::int64_t numero(const std::string& sql) { return std::get<0>(filas<std::int64_t>(sql).at(0)); }
    std::string texto(const std::string& sql) { return std::get<0>(filas<std::string>(sql).at(0)); }
    std::vector<std::string> cuerpos(const std::string& tipo) {
        std::vector<std::string> v;
        for (auto& [c] : filas<std::string>("SELECT cuerpo FROM outbox WHERE tipo = '" + tipo + "' ORDER BY rowid")) {
            v.push_back(c);
        }
        return v;
    }
    std::vector<std::string> tipos_de_eventos() {
        std::vector<std::string> v;
        for (auto& [t] : filas<std::string>("SELECT tipo FROM outbox ORDER BY rowid")) v.push_back(t);
        return v;
    }

    // Members are destroyed in reverse order: the process handle first, then the connection, and
    // the directory last.
    DirectorioTemporal xdg;
    std::optional<almacen::Base> base;
    std::optional<ProcesoIpc> ipc;

private:
    std::filesystem::path ruta() const { return xdg.ruta() / "com.mercavanti.pos" / "pos.db"; }
    template <class R>
    static void exigir(const R& r) {
        if (!r) throw std::runtime_error(r.error());
    }
};

}  // namespace pos::prueba
