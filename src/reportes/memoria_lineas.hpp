#pragma once
// The sale lines of the last weeks, kept in memory with the command connection for the reports
// that sum them (profit, critical products, suggested orders): every line of every document
// (sale or return) from an instant on, with what those reports read of it. Sales and their
// lines are append-only, so the lines this connection inserts are read again by rowid before
// the next answer; another connection's write drops it whole, and a value of a kind the
// reports' queries would treat otherwise keeps it from answering: they then ask SQL.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos {

struct LineaReciente {
    std::int64_t rowid = 0;
    std::uint32_t producto = 0;  // index into LineasRecientes::productos
    std::int64_t cantidad = 0, subtotal = 0;  // both within ±2^31
    std::optional<std::int64_t> costo;
    double neto = 0;  // ROUND(subtotal * 10000.0 / (10000 + tasa_iva_pb)), as SQLite takes it
};

struct DocumentoReciente {
    std::string creada_en;
    std::int64_t rowid = 0;
    bool devolucion = false;
    std::vector<LineaReciente> lineas;
};

struct LineasRecientes {
    std::uint64_t generacion = 0;              // one for each reading of the tables: the same
                                               // product index means the same product
    std::string desde;                         // every document from this instant on is here
    std::vector<DocumentoReciente> documentos;  // by instant, then rowid
    std::vector<std::string> productos;        // the products' identifiers, as they came
};

// What one product of the memo sold: subtotal with returns deducted, units with returns
// counted negative.
struct VendidoReciente {
    std::uint32_t producto = 0;
    std::int64_t subtotal = 0, unidades = 0;
};
// Every product with a line in the documents from `inicio` on, in no particular order. The
// memo's values are all under 2^31: no sum of its lines can leave 64 bits.
std::vector<VendidoReciente> vendidos_recientes(const LineasRecientes& memo, const std::string& inicio);

// What another memory keyed by product id holds for each product of the lines memo (an entry
// of its map, null when it has none), looked up once for as long as neither memory reads its
// tables again; `version` is the other's, which changes whenever its entries may have moved. A
// memory of the command connection, like the two it joins.
template <class T>
class HalladosRecientes : public almacen::Derivado {
public:
    explicit HalladosRecientes(sqlite3*) {}
    void fila_cambiada(int, std::string_view, std::int64_t) override {}
    void transaccion_deshecha() override {}

    template <class Mapa>
    const T* de(const LineasRecientes& memo, std::uint64_t version, const Mapa& mapa, std::uint32_t i) {
        if (memo.generacion != generacion_ || version != version_) instalar(memo.generacion, version, {});
        if (i >= hallados_.size()) hallados_.resize(std::max(memo.productos.size(), std::size_t{i} + 1), &kSinBuscar);
        if (hallados_[i] == &kSinBuscar) {
            const auto it = mapa.find(memo.productos[i]);
            hallados_[i] = it == mapa.end() ? nullptr : &it->second;
        }
        return hallados_[i];
    }

    // Entries found beforehand, on another connection in the map now adopted (moving a map
    // keeps its entries where they are).
    void instalar(std::uint64_t generacion, std::uint64_t version, std::vector<const T*> hallados) {
        generacion_ = generacion;
        version_ = version;
        hallados_ = std::move(hallados);
    }

private:
    static inline const T kSinBuscar{};
    std::uint64_t generacion_ = 0, version_ = 0;
    std::vector<const T*> hallados_;
};

// The memo when it can answer for the documents from `inicio` on, brought up to date; null
// otherwise.
const LineasRecientes* lineas_recientes(almacen::Base& base, std::string_view inicio);

// The lines of the last 70 days before the newest document, read on `otra` for the command
// connection's memo; `junto` sees them as read and answers what to adopt right after them.
Resultado<almacen::Adopcion> precargar_lineas_recientes(
    almacen::Base& otra, const std::function<almacen::Adopcion(const LineasRecientes&)>& junto);

}  // namespace pos
