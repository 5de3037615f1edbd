// The free-text search from the catalogue's folded names in memory, against its own query
// on random catalogues: accents and capitals, "%", "_" and "\", inner and repeated
// white space, a NUL inside a name, names that tie, inactive products and codes with
// spaces; while products are created, renamed, switched off and on, changed by a second
// connection, changed in transactions that roll back and in statements undone halfway.

#include "ventas/busqueda.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "almacen/preparar.hpp"
#include "apoyo/catalogo.hpp"
#include "apoyo/referencia.hpp"
#include "apoyo/tienda.hpp"
#include "catalogo/productos.hpp"

namespace pos {
namespace {

using namespace std::string_literals;

template <class R>
void exigir(const R& r) {
    if (!r) throw std::runtime_error(r.error());
}

const std::string kTrozos[] = {
    "Leche", "LECHE", "léche", "Café", "cafe", "CAFÉ", "Ñandú", "ñandu", "Über", "jugo", "Jugo", "té", "TÉ",
    "50%",   "5_0",   "50",    "a\\b", "ab",   "Vino_tinto", "vinoxtinto", "100%", "%",  "_",   "\\", "pan",
    "Pan",   "PAN",   "pan-de-molde", "Ñ", "ü", "x\0y"s, "x", "y",
};
const std::string kEspacios[] = {" ", "  ", "\t", " \u00a0 "};
const std::string kCodigos[] = {"780", "7801", "ABC", "abc", "Coca Cola", "Ñu", "%1", "_2", "\\3", "cafe", "Café"};

class CatalogoAlAzar : public ::testing::Test {
protected:
    std::int64_t al_azar(std::int64_t desde, std::int64_t hasta) {
        return std::uniform_int_distribution<std::int64_t>(desde, hasta)(rng);
    }
    template <class T, std::size_t N>
    const T& uno_de(const T (&lista)[N]) {
        return lista[al_azar(0, N - 1)];
    }

    std::string nombre_al_azar() {
        std::string nombre = uno_de(kTrozos);
        for (std::int64_t k = al_azar(0, 2); k > 0; --k) nombre += uno_de(kEspacios) + uno_de(kTrozos);
        return nombre;
    }

    // Written straight into the table: names and codes the product form would refuse too.
    void agregar(bool activo) {
        const std::string id = "p" + std::to_string(++contador);
        std::string codigo = uno_de(kCodigos) + (al_azar(0, 3) == 0 ? "" : std::to_string(contador));
        if (al_azar(0, 5) == 0) codigo = "x" + std::to_string(contador);
        auto r = tienda.base().ejecutar(
            "INSERT INTO productos (id, codigo, nombre, precio_unitario, activo) VALUES (?1, ?2, ?3, 1000, ?4)", id,
            codigo, nombre_al_azar(), std::int64_t{activo ? 1 : 0});
        if (!r) return;  // a code taken already
        ids.push_back(id);
        if (al_azar(0, 3) == 0) tienda.movimiento(id, al_azar(-5, 30));
    }

    std::string id_al_azar() { return ids[static_cast<std::size_t>(al_azar(0, static_cast<std::int64_t>(ids.size()) - 1))]; }

    std::string texto_al_azar() {
        switch (al_azar(0, 5)) {
            case 0: return uno_de(kTrozos);
            case 1: return uno_de(kTrozos) + uno_de(kEspacios) + uno_de(kTrozos);
            case 2: return uno_de(kEspacios) + uno_de(kCodigos) + uno_de(kEspacios);
            case 3: return uno_de(kCodigos).substr(0, static_cast<std::size_t>(al_azar(1, 3)));
            case 4: return uno_de(kTrozos).substr(0, static_cast<std::size_t>(al_azar(1, 2)));
            default: return nombre_al_azar();
        }
    }

    void cambiar() {
        const std::string id = id_al_azar();
        switch (al_azar(0, 6)) {
            case 0: agregar(al_azar(0, 4) > 0); break;
            case 1:
                exigir(tienda.base().ejecutar("UPDATE productos SET nombre = ?2 WHERE id = ?1", id, nombre_al_azar()));
                break;
            case 2:
                exigir(tienda.base().ejecutar("UPDATE productos SET activo = 1 - activo WHERE id = ?1", id));
                break;
            case 3: {
                // Through the product form, which trims and checks what it writes.
                CambiosProducto c;
                c.codigo = "f" + std::to_string(++contador);
                c.nombre = nombre_al_azar() + " ok";
                c.precioUnitario = 500;
                c.activo = al_azar(0, 3) > 0;
                exigir(modificar_producto(tienda.base(), "CAJA01", id, c, "2025-03-07T12:00:00.000Z"));
                break;
            }
            case 4:
                exigir(otra->ejecutar("UPDATE productos SET nombre = ?2, activo = ?3 WHERE id = ?1", id,
                                      nombre_al_azar(), al_azar(0, 1)));
                break;
            case 5: {
                // Inside the transaction the search runs its query; after the rollback the
                // memory must not keep what it did.
                exigir(tienda.base().ejecutar_lote("BEGIN DEFERRED"));
                exigir(tienda.base().ejecutar("UPDATE productos SET nombre = ?2, activo = 1 WHERE id = ?1", id,
                                              nombre_al_azar()));
                comparar(texto_al_azar(), 8);
                exigir(tienda.base().ejecutar_lote("ROLLBACK"));
                break;
            }
            default: {
                // The first row takes the code, the second one's UNIQUE fails: the statement
                // is undone after the first row was reported changed.
                const std::string otro = id_al_azar();
                if (otro == id) break;
                auto r = tienda.base().ejecutar(
                    "UPDATE productos SET codigo = 'repetido', nombre = 'Cambiado' WHERE id IN (?1, ?2)", id, otro);
                EXPECT_FALSE(r);
                break;
            }
        }
    }

    void comparar(const std::string& texto, std::int64_t limite) {
        EXPECT_EQ(prueba::como_respuesta(buscar_productos(tienda.base(), texto, limite)),
                  prueba::como_respuesta(prueba::buscar_productos_directo(tienda.base(), texto, limite)))
            << "texto «" << texto << "», límite " << limite;
    }

    prueba::Tienda tienda;
    std::unique_ptr<almacen::Base> otra;
    std::mt19937 rng;
    std::vector<std::string> ids;
    int contador = 0;
};

TEST_F(CatalogoAlAzar, LaBusquedaDesdeMemoriaDaLasFilasDeSuConsulta) {
    auto segunda = almacen::Base::abrir(tienda.ruta());
    ASSERT_TRUE(segunda);
    ASSERT_TRUE(almacen::preparar_base(*segunda));
    otra = std::make_unique<almacen::Base>(std::move(*segunda));
    const std::int64_t limites[] = {8, 8, 1, 3, 0, -1, 100};
    for (const unsigned semilla : {11u, 12u, 13u}) {
        rng.seed(semilla);
        for (int k = 0; k < 60; ++k) agregar(al_azar(0, 4) > 0);
        for (int paso = 0; paso < 120; ++paso) {
            if (al_azar(0, 2) == 0) cambiar();
            comparar(texto_al_azar(), uno_de(limites));
            if (HasFailure()) return;
        }
    }
}

TEST_F(CatalogoAlAzar, UnPatronMasLargoQueElLimiteDeLikeFallaIgual) {
    agregar(true);
    const std::string largo(60000, 'a');
    ASSERT_FALSE(prueba::buscar_productos_directo(tienda.base(), largo, 8));
    comparar(largo, 8);
    comparar("a " + largo, 8);
}

}  // namespace
}  // namespace pos
