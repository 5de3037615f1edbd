#include "nube/primeros_pasos.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "almacen/configuracion_local.hpp"

namespace pos {
namespace {

constexpr const char* kClaveOculto = "primeros_pasos_oculto";

// The tables whose rows grow with the history, counted from memory.
constexpr std::array<std::string_view, 2> kTablas = {"productos", "ventas"};

// The rows below a rowid bound, counted once; the rows from the bound on are counted at each
// call with a range of the rowid, and the bound then moves past them.
struct Conteo {
    std::int64_t cota = 0;
    std::int64_t debajo = 0;
};
using Conteos = std::array<std::optional<Conteo>, kTablas.size()>;

constexpr std::array<std::string_view, kTablas.size()> kEnteros = {
    "SELECT (SELECT COUNT(*) FROM productos), (SELECT COALESCE(MAX(rowid), 0) + 1 FROM productos)",
    "SELECT (SELECT COUNT(*) FROM ventas), (SELECT COALESCE(MAX(rowid), 0) + 1 FROM ventas)",
};
constexpr std::array<std::string_view, kTablas.size()> kDesde = {
    "SELECT COUNT(*), COALESCE(MAX(rowid) + 1, ?1) FROM productos WHERE rowid >= ?1",
    "SELECT COUNT(*), COALESCE(MAX(rowid) + 1, ?1) FROM ventas WHERE rowid >= ?1",
};

Resultado<Conteo> contar_entera(sqlite3* db, std::optional<almacen::Sentencia>& st, std::size_t tabla) {
    POS_ASIGNAR(almacen::Sentencia* s, almacen::preparar_una_vez(db, st, kEnteros[tabla]));
    POS_ASIGNAR(const bool hay, s->paso());
    if (!hay) return fallo(almacen::kSinFilas);
    POS_ASIGNAR(const std::int64_t filas, s->columna<std::int64_t>(0));
    POS_ASIGNAR(const std::int64_t cota, s->columna<std::int64_t>(1));
    s->reiniciar();
    return Conteo{cota, filas};
}

// Products and documents are never deleted and their rowids grow, so the rows below the bound
// stay as counted: only a delete, or a row inserted below the bound, changes them, and either
// drops that count. A rolled-back insert lies above the bound and is never counted before it
// is there. Another connection's write drops both.
class ConteosFilas : public almacen::Derivado {
public:
    explicit ConteosFilas(sqlite3* db) : db_(db), version_(db) {}

    void fila_cambiada(int operacion, std::string_view tabla, std::int64_t rowid) override {
        for (std::size_t k = 0; k < kTablas.size(); ++k) {
            if (tabla != kTablas[k] || !conteos_[k]) continue;
            if (operacion == SQLITE_DELETE || (operacion == SQLITE_INSERT && rowid < conteos_[k]->cota)) {
                conteos_[k].reset();
            }
        }
    }
    void transaccion_deshecha() override {}

    // The rows of each table now; none when the memo cannot answer now (a transaction open).
    Resultado<std::optional<std::array<std::int64_t, kTablas.size()>>> contar() {
        using Respuesta = std::optional<std::array<std::int64_t, kTablas.size()>>;
        if (!almacen::lectura_estable(db_)) return Respuesta{};
        auto otra = version_.cambio();
        if (!otra) return Respuesta{};
        if (*otra) conteos_ = {};
        std::array<std::int64_t, kTablas.size()> filas{};
        for (std::size_t k = 0; k < kTablas.size(); ++k) {
            std::optional<Conteo>& c = conteos_[k];
            if (!c) {
                auto entera = contar_entera(db_, st_enteros_[k], k);
                if (!entera) return entera.error_obj();
                c = *entera;
            }
            auto st = almacen::preparar_una_vez(db_, st_desde_[k], kDesde[k]);
            if (!st) return st.error_obj();
            almacen::Sentencia& s = **st;
            POS_PROPAGAR(s.ligar(1, c->cota));
            POS_ASIGNAR(const bool hay, s.paso());
            if (!hay) return fallo(almacen::kSinFilas);
            POS_ASIGNAR(const std::int64_t nuevas, s.columna<std::int64_t>(0));
            POS_ASIGNAR(const std::int64_t cota, s.columna<std::int64_t>(1));
            s.reiniciar();
            c = Conteo{cota, c->debajo + nuevas};
            filas[k] = c->debajo;
        }
        return Respuesta(filas);
    }

    void adoptar(const Conteos& conteos) {
        conteos_ = {};
        if (auto v = version_.cambio(); v) conteos_ = conteos;
    }

private:
    sqlite3* db_;
    almacen::VersionDatos version_;
    Conteos conteos_;
    std::array<std::optional<almacen::Sentencia>, kTablas.size()> st_enteros_, st_desde_;
};

}  // namespace

Resultado<ProgresoPrimerosPasos> progreso_primeros_pasos(almacen::Base& base) {
    POS_ASIGNAR(const auto valor, almacen::leer_configuracion_local(base, kClaveOculto));
    ProgresoPrimerosPasos p;
    p.oculto = valor && *valor == "1";
    POS_ASIGNAR(const auto filas, base.derivado<ConteosFilas>().contar());
    if (!filas) {
        POS_ASIGNAR(std::tie(p.productos, p.ventas, p.turnosCerrados, p.usuarios),
                    (base.fila<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
                        "SELECT (SELECT COUNT(*) FROM productos), (SELECT COUNT(*) FROM ventas),"
                        " (SELECT COUNT(*) FROM turnos WHERE cerrado_en IS NOT NULL), (SELECT COUNT(*) FROM usuarios)")));
        return p;
    }
    p.productos = (*filas)[0];
    p.ventas = (*filas)[1];
    POS_ASIGNAR(std::tie(p.turnosCerrados, p.usuarios),
                (base.fila<std::int64_t, std::int64_t>(
                    "SELECT (SELECT COUNT(*) FROM turnos WHERE cerrado_en IS NOT NULL), (SELECT COUNT(*) FROM usuarios)")));
    return p;
}

Resultado<almacen::Adopcion> precargar_primeros_pasos(almacen::Base& otra) {
    Conteos conteos;
    std::array<std::optional<almacen::Sentencia>, kTablas.size()> st;
    for (std::size_t k = 0; k < kTablas.size(); ++k) {
        POS_ASIGNAR(const Conteo c, contar_entera(otra.crudo(), st[k], k));
        conteos[k] = c;
    }
    return almacen::Adopcion([conteos](almacen::Base& base) { auto& memo = base.derivado<ConteosFilas>();
        memo.adoptar(conteos);
        base.repetir_diario(memo);
    });
}

Hecho ocultar_primeros_pasos(almacen::Base& base, bool oculto) {
    POS_PROPAGAR(base.ejecutar("INSERT INTO configuracion_local (clave, valor) VALUES (?1, ?2)"
                               " ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor",
                               kClaveOculto, oculto ? "1" : "0"));
    return {};
}

}  // namespace pos
