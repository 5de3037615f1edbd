#pragma once
// The record framework: each record is declared once, as an ordered table of keys, and
// its reader, its reply writer and its JSON-value writer all come from that table.
//
// Declaring a record (inside namespace pos, with the record's unqualified name):
//
//     struct Linea {
//         std::string id;                  // text, required
//         std::int64_t descuento = 0;      // integer with a default
//         std::optional<std::string> nota; // optional: none when absent or null
//         std::string unidad = "u";
//     };
//     POS_REGISTRO(Linea,
//         campo("id", &Linea::id),
//         con_defecto("descuento", &Linea::descuento, std::int64_t{0}),
//         campo("nota", &Linea::nota, fuera_del_arreglo),
//         con_defecto("unidad", &Linea::unidad, "u"));
//
// The name given is the record's name in its "struct Linea" expecting texts.
//
// The member's C++ type is the key's kind: std::string (text), std::int64_t, std::uint32_t,
// std::uint8_t, bool, std::vector<K> (list), another declared record, Json (a JSON object
// when read; any value when written), double (written only). std::optional<K> makes the key
// "none when absent or null"; any other key is required unless it has a default. Marks:
// `fuera_del_arreglo` lets an optional key be left off the end of the array form (keys with
// a default always may); `omitir_si_vacio` leaves the key out of both writers when it is
// none, false or an empty list.
//
// Using it:
//
//     Resultado<Venta> v = registros::leer<Venta>(json);          // from a JSON value
//     Resultado<std::vector<Conteo>> c = registros::leer<std::vector<Conteo>>(json);
//     Resultado<RespuestaApi> r = registros::leer_de_texto<RespuestaApi>(texto);
//     registros::escribir_respuesta(destino, usuario);            // appends compact text
//     std::string s = registros::respuesta(std::vector<Usuario>{...});
//     Json cuerpo = registros::a_json(venta);                     // keys in byte order
//
// `leer<T>` also reads the plain argument kinds (std::string, std::int64_t, bool,
// std::optional<std::string>, std::vector<std::string>...) with the same failure texts.
// A failure is one text ("missing field `id`", "invalid type: null, expected a string",
// ...); the command layer wraps it in its own "invalid args ..." message.
//
// `leer_de_texto` reads JSON text (terminal.json, the cloud's replies): keys are taken in
// the order they stand in the text, a known key given twice fails with "duplicate field
// `k`", the text must be one value with only white space around it, nesting deeper than
// 128 levels is refused, and every failure ends with " at line L column C".

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_texto.hpp"
#include "resultado.hpp"

namespace pos::registros {

using Json = nlohmann::json;

// Marks of a key.
inline constexpr unsigned fuera_del_arreglo = 1u;  // may be left off the end of the array form
inline constexpr unsigned omitir_si_vacio = 2u;    // written only when it holds something

struct SinDefecto {};

template <class R, class M, class D = SinDefecto>
struct Campo {
    std::string_view clave;
    M R::*miembro;
    unsigned marcas = 0;
    D defecto{};
};

template <class R, class M>
constexpr Campo<R, M> campo(std::string_view clave, M R::*miembro, unsigned marcas = 0) {
    return {clave, miembro, marcas, {}};
}

template <class R, class M, class D>
constexpr Campo<R, M, D> con_defecto(std::string_view clave, M R::*miembro, D defecto,
                                     unsigned marcas = 0) {
    return {clave, miembro, marcas, defecto};
}

// Specialised by POS_REGISTRO: `nombre` and the tuple `campos` in declared order.
template <class X>
struct Declaracion;

template <class X>
concept Registro = requires {
    Declaracion<X>::nombre;
    Declaracion<X>::campos;
};

// Reading from a JSON value.
template <class T>
Resultado<T> leer(const Json& valor);

// Reading from JSON text.
template <class T>
Resultado<T> leer_de_texto(std::string_view texto);

// Writing: compact reply text in declared order, or a JSON value (objects are byte-ordered maps).
template <class T>
void escribir_respuesta(std::string& destino, const T& valor);
template <class T>
std::string respuesta(const T& valor);
template <class T>
Json a_json(const T& valor);

// The "expected ..." text of a record: "struct Venta" and "struct Venta with 8 elements".
template <Registro X>
std::string esperado_registro();
template <Registro X>
std::string esperado_arreglo();

}  // namespace pos::registros

#define POS_REGISTRO(Tipo, ...)                                             \
    template <>                                                             \
    struct pos::registros::Declaracion<Tipo> {                              \
        static constexpr std::string_view nombre = #Tipo;                   \
        static constexpr auto campos = std::tuple{__VA_ARGS__};             \
    }

// ---------------------------------------------------------------------------------------
// Implementation.

namespace pos::registros::detalle {

// Failure texts.
std::string describir_texto(std::string_view texto);  // string "..." with our escapes
std::string describir_entero(std::int64_t v);
std::string describir_entero(std::uint64_t v);
std::string describir_entero(std::string_view digitos);
std::string describir_flotante(double v);
std::string tipo_invalido(std::string_view descripcion, std::string_view esperado);
std::string valor_invalido(std::string_view descripcion, std::string_view esperado);
std::string largo_invalido(std::size_t n, std::string_view esperado);
std::string campo_faltante(std::string_view clave);
std::string campo_duplicado(std::string_view clave);

template <class T> struct EsOpcional : std::false_type {};
template <class T> struct EsOpcional<std::optional<T>> : std::true_type { using Interno = T; };
template <class T> struct EsLista : std::false_type {};
template <class T> struct EsLista<std::vector<T>> : std::true_type { using Elemento = T; };

// What a node is, as the readers see it. `entero_grande` is an integer that no 64-bit kind
// holds, known by its digits. `pendiente` is a place of JSON text that never parsed (the
// reader meets the syntax error there).
enum class Clase : std::uint8_t {
    nulo, booleano, sin_signo, con_signo, entero_grande, flotante, texto, arreglo, objeto, pendiente
};

// --- Value mode: a nlohmann value, object keys visited in ascending byte order.
struct VistaValor {
    using Nodo = Json;
    static constexpr bool detecta_duplicados = false;

    static Clase clase(const Json& n) {
        switch (n.type()) {
            case Json::value_t::null: return Clase::nulo;
            case Json::value_t::boolean: return Clase::booleano;
            case Json::value_t::number_unsigned: return Clase::sin_signo;
            case Json::value_t::number_integer:
                return n.get<std::int64_t>() < 0 ? Clase::con_signo : Clase::sin_signo;
            case Json::value_t::number_float: return Clase::flotante;
            case Json::value_t::string: return Clase::texto;
            case Json::value_t::array: return Clase::arreglo;
            case Json::value_t::object: return Clase::objeto;
            case Json::value_t::binary:
                return digitos_entero_grande(n) ? Clase::entero_grande : Clase::nulo;
            default: return Clase::nulo;
        }
    }
    static bool booleano(const Json& n) { return n.get<bool>(); }
    static std::uint64_t sin_signo(const Json& n) {
        return n.is_number_unsigned() ? n.get<std::uint64_t>()
                                      : static_cast<std::uint64_t>(n.get<std::int64_t>());
    }
    static std::int64_t con_signo(const Json& n) { return n.get<std::int64_t>(); }
    static double flotante(const Json& n) { return n.get<double>(); }
    static std::string_view digitos(const Json& n) { return *digitos_entero_grande(n); }
    static const std::string& texto(const Json& n) { return n.get_ref<const std::string&>(); }
    static std::size_t tamano(const Json& n) { return n.size(); }
    static const Json& elemento(const Json& n, std::size_t i) { return n[i]; }
    static bool incompleto(const Json&) { return false; }
    static Json como_json(const Json& n) { return con_flotantes(n); }
    // Calls f(key, child, place) in ascending byte order while f returns true.
    template <class F>
    static void recorrer(const Json& n, F&& f) {
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (!f(std::string_view(it.key()), *it, std::size_t{0})) return;
        }
    }
    static Error fallo(const Json&, std::string texto) { return Error{std::move(texto)}; }
    static Error fallo_en(std::size_t, std::string texto) { return Error{std::move(texto)}; }
    static Error sintaxis() { return Error{"unexpected end of input"}; }
};

// --- Text mode: a tree built from the text, keys in text order, repeats kept.
struct NodoTexto {
    Clase clase = Clase::pendiente;
    bool incompleto = false;  // a container whose end was never parsed
    bool booleano = false;
    std::uint64_t sin_signo = 0;
    std::int64_t con_signo = 0;
    double flotante = 0;     // also the value of an `entero_grande`, as nlohmann reads it
    std::string texto;       // also the digits of an `entero_grande`
    std::vector<std::string> claves;     // objects: keys in text order, repeats included
    std::vector<std::size_t> fin_claves; // objects: offset just past each key
    std::vector<NodoTexto> hijos;        // objects: the values of `claves`; arrays: elements
    std::size_t fin = 0;                 // offset just past the value (or where it stopped)
};

struct ArbolTexto {
    std::string_view texto;
    NodoTexto raiz;
    std::optional<std::string> error_sintaxis;  // already carries its " at line L column C"
};

ArbolTexto analizar_texto(std::string_view texto);
Json a_json_texto(const NodoTexto& n);

struct VistaTexto {
    using Nodo = NodoTexto;
    static constexpr bool detecta_duplicados = true;
    const ArbolTexto* arbol;

    static Clase clase(const NodoTexto& n) { return n.clase; }
    static bool booleano(const NodoTexto& n) { return n.booleano; }
    static std::uint64_t sin_signo(const NodoTexto& n) { return n.sin_signo; }
    static std::int64_t con_signo(const NodoTexto& n) { return n.con_signo; }
    static double flotante(const NodoTexto& n) { return n.flotante; }
    static std::string_view digitos(const NodoTexto& n) { return n.texto; }
    static const std::string& texto(const NodoTexto& n) { return n.texto; }
    static std::size_t tamano(const NodoTexto& n) { return n.hijos.size(); }
    static const NodoTexto& elemento(const NodoTexto& n, std::size_t i) { return n.hijos[i]; }
    static bool incompleto(const NodoTexto& n) {
        return n.incompleto || n.clase == Clase::pendiente;
    }
    static Json como_json(const NodoTexto& n) { return a_json_texto(n); }
    template <class F>
    static void recorrer(const NodoTexto& n, F&& f) {
        for (std::size_t i = 0; i < n.claves.size(); ++i) {
            if (!f(std::string_view(n.claves[i]), n.hijos[i], n.fin_claves[i])) return;
        }
    }
    Error fallo(const NodoTexto& n, std::string texto) const { return fallo_en(n.fin, std::move(texto)); }
    Error fallo_en(std::size_t fin, std::string texto) const {
        return Error{std::move(texto) + ubicacion_json(arbol->texto, fin)};
    }
    Error sintaxis() const {
        return Error{arbol->error_sintaxis ? *arbol->error_sintaxis : std::string("EOF while parsing")};
    }
};

template <class V>
std::string describir(const typename V::Nodo& n) {
    switch (V::clase(n)) {
        case Clase::nulo: return "null";
        case Clase::booleano: return V::booleano(n) ? "boolean `true`" : "boolean `false`";
        case Clase::sin_signo: return describir_entero(V::sin_signo(n));
        case Clase::con_signo: return describir_entero(V::con_signo(n));
        case Clase::entero_grande: return describir_entero(V::digitos(n));
        case Clase::flotante: return describir_flotante(V::flotante(n));
        case Clase::texto: return describir_texto(V::texto(n));
        case Clase::arreglo: return "sequence";
        case Clase::objeto: return "map";
        case Clase::pendiente: return "";
    }
    return "";
}

template <class T>
std::string esperado() {
    if constexpr (EsOpcional<T>::value) {
        return esperado<typename EsOpcional<T>::Interno>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "a boolean";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "i64";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "u32";
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return "u8";
    } else if constexpr (EsLista<T>::value) {
        return "a sequence";
    } else if constexpr (std::is_same_v<T, Json>) {
        return "a map";
    } else if constexpr (Registro<T>) {
        return esperado_registro<T>();
    } else {
        static_assert(sizeof(T) == 0, "kind that is never read");
    }
}

template <class X, class F>
constexpr void por_campo(F&& f) {
    constexpr auto& cs = Declaracion<X>::campos;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<std::size_t, I>{}, std::get<I>(cs)), ...);
    }(std::make_index_sequence<std::tuple_size_v<std::decay_t<decltype(cs)>>>{});
}

template <class X>
constexpr std::size_t num_campos() {
    return std::tuple_size_v<std::decay_t<decltype(Declaracion<X>::campos)>>;
}

template <class C>
constexpr bool tiene_defecto() {
    return !std::is_same_v<std::decay_t<decltype(std::declval<C>().defecto)>, SinDefecto>;
}

template <class T, class V>
Resultado<T> leer_valor(const V& vista, const typename V::Nodo& n);

template <class I, class V>
Resultado<I> leer_entero(const V& vista, const typename V::Nodo& n) {
    switch (V::clase(n)) {
        case Clase::sin_signo: {
            const std::uint64_t u = V::sin_signo(n);
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
                return vista.fallo(n, valor_invalido(describir_entero(u), esperado<I>()));
            }
            return static_cast<I>(u);
        }
        case Clase::con_signo: {
            const std::int64_t s = V::con_signo(n);
            if constexpr (std::is_signed_v<I>) {
                return static_cast<I>(s);
            } else {
                return vista.fallo(n, valor_invalido(describir_entero(s), esperado<I>()));
            }
        }
        case Clase::entero_grande:
            return vista.fallo(n, valor_invalido(describir<V>(n), esperado<I>()));
        default:
            return vista.fallo(n, tipo_invalido(describir<V>(n), esperado<I>()));
    }
}

template <class X, class C>
void poner_defecto(X& x, const C& c) {
    using M = std::decay_t<decltype(x.*(c.miembro))>;
    x.*(c.miembro) = M(c.defecto);
}

template <class X, class V>
Resultado<X> leer_objeto(const V& vista, const typename V::Nodo& n) {
    constexpr std::size_t N = num_campos<X>();
    X x{};
    std::array<bool, N> visto{};
    std::optional<Error> error;
    V::recorrer(n, [&](std::string_view clave, const typename V::Nodo& hijo, std::size_t fin_clave) {
        bool conocida = false;
        por_campo<X>([&](auto idx, const auto& c) {
            if (conocida || error || c.clave != clave) return;
            conocida = true;
            if constexpr (V::detecta_duplicados) {
                if (visto[idx]) {
                    error = vista.fallo_en(fin_clave, campo_duplicado(clave));
                    return;
                }
            }
            visto[idx] = true;
            using M = std::decay_t<decltype(x.*(c.miembro))>;
            auto r = leer_valor<M>(vista, hijo);
            if (!r) {
                error = r.error_obj();
                return;
            }
            x.*(c.miembro) = std::move(*r);
        });
        // An unknown key's value is not looked at; in text mode it still has to parse.
        if (!conocida && V::incompleto(hijo)) error = vista.sintaxis();
        return !error;
    });
    if (error) return *error;
    if (V::incompleto(n)) return vista.sintaxis();
    por_campo<X>([&](auto idx, const auto& c) {
        if (error || visto[idx]) return;
        using M = std::decay_t<decltype(x.*(c.miembro))>;
        if constexpr (tiene_defecto<decltype(c)>()) {
            poner_defecto(x, c);
        } else if constexpr (!EsOpcional<M>::value) {
            error = vista.fallo(n, campo_faltante(c.clave));
        }
    });
    if (error) return *error;
    return x;
}

template <class X, class V>
Resultado<X> leer_arreglo(const V& vista, const typename V::Nodo& n) {
    constexpr std::size_t N = num_campos<X>();
    const std::size_t largo = V::tamano(n);
    X x{};
    std::optional<Error> error;
    por_campo<X>([&](auto idx, const auto& c) {
        if (error) return;
        using M = std::decay_t<decltype(x.*(c.miembro))>;
        if (idx < largo) {
            auto r = leer_valor<M>(vista, V::elemento(n, idx));
            if (!r) {
                error = r.error_obj();
                return;
            }
            x.*(c.miembro) = std::move(*r);
            return;
        }
        if (V::incompleto(n)) {
            error = vista.sintaxis();
            return;
        }
        if constexpr (tiene_defecto<decltype(c)>()) {
            poner_defecto(x, c);
        } else if constexpr (EsOpcional<M>::value) {
            if (!(c.marcas & fuera_del_arreglo)) {
                error = vista.fallo(n, largo_invalido(idx, esperado_arreglo<X>()));
            }
        } else {
            error = vista.fallo(n, largo_invalido(idx, esperado_arreglo<X>()));
        }
    });
    if (error) return *error;
    if (V::incompleto(n)) return vista.sintaxis();
    if (largo > N) return vista.fallo(n, largo_invalido(largo, "fewer elements in array"));
    return x;
}

template <class T, class V>
Resultado<T> leer_valor(const V& vista, const typename V::Nodo& n) {
    const Clase clase = V::clase(n);
    if (clase == Clase::pendiente) return vista.sintaxis();
    if constexpr (EsOpcional<T>::value) {
        using I = typename EsOpcional<T>::Interno;
        if (clase == Clase::nulo) return T{};
        auto r = leer_valor<I>(vista, n);
        if (!r) return r.error_obj();
        return T{std::move(*r)};
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (clase != Clase::texto) return vista.fallo(n, tipo_invalido(describir<V>(n), esperado<T>()));
        return V::texto(n);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (clase != Clase::booleano) return vista.fallo(n, tipo_invalido(describir<V>(n), esperado<T>()));
        return V::booleano(n);
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint32_t> ||
                         std::is_same_v<T, std::uint8_t>) {
        return leer_entero<T>(vista, n);
    } else if constexpr (EsLista<T>::value) {
        using E = typename EsLista<T>::Elemento;
        if (clase != Clase::arreglo) return vista.fallo(n, tipo_invalido(describir<V>(n), esperado<T>()));
        T lista;
        const std::size_t largo = V::tamano(n);
        lista.reserve(largo);
        for (std::size_t i = 0; i < largo; ++i) {
            auto r = leer_valor<E>(vista, V::elemento(n, i));
            if (!r) return r.error_obj();
            lista.push_back(std::move(*r));
        }
        if (V::incompleto(n)) return vista.sintaxis();
        return lista;
    } else if constexpr (std::is_same_v<T, Json>) {
        if (clase != Clase::objeto) return vista.fallo(n, tipo_invalido(describir<V>(n), esperado<T>()));
        if (V::incompleto(n)) return vista.sintaxis();
        return V::como_json(n);
    } else if constexpr (Registro<T>) {
        if (clase == Clase::objeto) return leer_objeto<T>(vista, n);
        if (clase == Clase::arreglo) return leer_arreglo<T>(vista, n);
        return vista.fallo(n, tipo_invalido(describir<V>(n), esperado<T>()));
    } else {
        static_assert(sizeof(T) == 0, "kind that is never read");
    }
}

// --- Writers.

template <class M>
bool vacio(const M& v) {
    if constexpr (EsOpcional<M>::value) {
        return !v.has_value();
    } else if constexpr (std::is_same_v<M, bool>) {
        return !v;
    } else if constexpr (EsLista<M>::value) {
        return v.empty();
    } else {
        return false;
    }
}

template <class T>
void escribir_valor(std::string& d, const T& v) {
    if constexpr (EsOpcional<T>::value) {
        if (!v) {
            d += "null";
        } else {
            escribir_valor(d, *v);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        escribir_texto_json(d, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        d += v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        d += std::to_string(static_cast<unsigned>(v));
    } else if constexpr (std::is_integral_v<T>) {
        d += std::to_string(v);
    } else if constexpr (std::is_same_v<T, double>) {
        escribir_float(d, v);
    } else if constexpr (std::is_same_v<T, Json>) {
        escribir_json(d, v);
    } else if constexpr (EsLista<T>::value) {
        d.push_back('[');
        bool primero = true;
        for (const auto& e : v) {
            if (!primero) d.push_back(',');
            primero = false;
            escribir_valor(d, e);
        }
        d.push_back(']');
    } else if constexpr (Registro<T>) {
        d.push_back('{');
        bool primero = true;
        por_campo<T>([&](auto, const auto& c) {
            const auto& m = v.*(c.miembro);
            if ((c.marcas & omitir_si_vacio) && vacio(m)) return;
            if (!primero) d.push_back(',');
            primero = false;
            escribir_texto_json(d, c.clave);
            d.push_back(':');
            escribir_valor(d, m);
        });
        d.push_back('}');
    } else {
        static_assert(sizeof(T) == 0, "kind that is never written");
    }
}

template <class T>
Json valor_json(const T& v) {
    if constexpr (EsOpcional<T>::value) {
        return v ? valor_json(*v) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                         std::is_same_v<T, double> || std::is_same_v<T, Json>) {
        return Json(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return Json(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_integral_v<T>) {
        return Json(static_cast<std::uint64_t>(v));
    } else if constexpr (EsLista<T>::value) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(valor_json(e));
        return a;
    } else if constexpr (Registro<T>) {
        Json o = Json::object();
        por_campo<T>([&](auto, const auto& c) {
            const auto& m = v.*(c.miembro);
            if ((c.marcas & omitir_si_vacio) && vacio(m)) return;
            o[std::string(c.clave)] = valor_json(m);
        });
        return o;
    } else {
        static_assert(sizeof(T) == 0, "kind that is never written");
    }
}

}  // namespace pos::registros::detalle

namespace pos::registros {

template <Registro X>
std::string esperado_registro() {
    return "struct " + std::string(Declaracion<X>::nombre);
}

template <Registro X>
std::string esperado_arreglo() {
    return esperado_registro<X>() + " with " + std::to_string(detalle::num_campos<X>()) + " elements";
}

template <class T>
Resultado<T> leer(const Json& valor) {
    return detalle::leer_valor<T>(detalle::VistaValor{}, valor);
}

template <class T>
Resultado<T> leer_de_texto(std::string_view texto) {
    const detalle::ArbolTexto arbol = detalle::analizar_texto(texto);
    const detalle::VistaTexto vista{&arbol};
    auto r = detalle::leer_valor<T>(vista, arbol.raiz);
    if (!r) return r;
    // What follows a well-read value (trailing characters) is still a fault of the text.
    if (arbol.error_sintaxis) return Error{*arbol.error_sintaxis};
    return r;
}

template <class T>
void escribir_respuesta(std::string& destino, const T& valor) {
    detalle::escribir_valor(destino, valor);
}

template <class T>
std::string respuesta(const T& valor) {
    std::string s;
    detalle::escribir_valor(s, valor);
    return s;
}

template <class T>
Json a_json(const T& valor) {
    return detalle::valor_json(valor);
}

}  // namespace pos::registros
