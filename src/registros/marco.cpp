/*
 * Parses JSON text into a tree that records where values end, and words the messages for values
 * that do not fit. analizar_texto feeds the text to nlohmann's SAX parser through a Cursor that
 * publishes the read position, and Constructor turns the parser's events into ArbolTexto nodes
 * using that position. A syntax error is stored in the tree beside whatever was built before it.
 * a_json_texto turns a node into plain Json, and the remaining functions put together error texts.
 */
#include "registros/marco.hpp"

#include <cstdio>
#include <iterator>

namespace pos::registros::detalle {

namespace {

// Decodes one UTF-8 sequence at `i`; false (and one byte) when it is not well formed.
bool decodificar(std::string_view t, std::size_t& i, char32_t& cp) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass the ASCII test
    // below, hence the cast.
    const auto b = static_cast<unsigned char>(t[i]);
    std::size_t largo = 0;
    if (b < 0x80) {
        cp = b;
        largo = 1;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        largo = 2;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        largo = 3;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        largo = 4;
    } else {
        // A stray continuation byte, or one from 0xF8 up, cannot start a sequence. Stepping past
        // it keeps the caller's loop moving.
        ++i;
        return false;
    }
    // Checked before the loop so that t[i + k] stays inside the text when a sequence is cut short.
    if (i + largo > t.size()) {
        ++i;
        return false;
    }
    for (std::size_t k = 1; k < largo; ++k) {
        const auto c = static_cast<unsigned char>(t[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Skips only the lead byte, so the byte that broke the sequence is decoded afresh: in
            // C3 41 the C3 fails and the 41 is then read as A.
            ++i;
            return false;
        }
        // Each continuation byte adds six bits: for C3 B1, cp starts at 3 and becomes (3 << 6) |
        // 0x31 = 0xF1.
        cp = (cp << 6) | (c & 0x3F);
    }
    i += largo;
    return true;
}

bool es_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string describir_texto(std::string_view t) {
    std::string d = "string \"";
    std::size_t i = 0;
    while (i < t.size()) {
        // Marks where the sequence began, so its original bytes can be copied without encoding cp
        // again.
        const std::size_t inicio = i;
        char32_t cp = 0;
        if (!decodificar(t, i, cp)) {
            d.append(t.substr(inicio, i - inicio));
            continue;
        }
        switch (cp) {
            case U'"': d += "\\\""; break;
            case U'\\': d += "\\\\"; break;
            case U'\n': d += "\\n"; break;
            case U'\r': d += "\\r"; break;
            case U'\t': d += "\\t"; break;
            case U'\0': d += "\\0"; break;
            default:
                if (es_control(cp)) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
                    d += buf;
                } else {
                    d.append(t.substr(inicio, i - inicio));
                }
        }
    }
    d.push_back('"');
    return d;
}

std::string describir_entero(std::int64_t v) { return "integer `" + std::to_string(v) + "`"; }
std::string describir_entero(std::uint64_t v) { return "integer `" + std::to_string(v) + "`"; }
// Takes the digits as text, the form in which an entero_grande node keeps an integer too wide for
// the other two overloads.
std::string describir_entero(std::string_view digitos) { return "integer `" + std::string(digitos) + "`"; }
std::string describir_flotante(double v) { return "floating point `" + formatear_float(v) + "`"; }

// The description comes ready made from a describir_ function: describir_texto("x") with "a
// boolean" gives: invalid type: string "x", expected a boolean.
std::string tipo_invalido(std::string_view descripcion, std::string_view esperado) {
    return "invalid type: " + std::string(descripcion) + ", expected " + std::string(esperado);
}

std::string valor_invalido(std::string_view descripcion, std::string_view esperado) {
    return "invalid value: " + std::string(descripcion) + ", expected " + std::string(esperado);
}

std::string largo_invalido(std::size_t n, std::string_view esperado) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(esperado);
}

std::string campo_faltante(std::string_view clave) { return "missing field `" + std::string(clave) + "`"; }
std::string campo_duplicado(std::string_view clave) { return "duplicate field `" + std::string(clave) + "`"; }


namespace {

// An input iterator over the text that publishes how far the parser has read, so that
// every event of the parser can be given its place in the text.
class Cursor {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // leido points at a variable owned by the caller and shared by copies of the cursor, so the
    // position survives however the parser copies its iterators.
    Cursor(const char* p, const char** leido) : p_(p), leido_(leido) {}
    reference operator*() const { return *p_; }
    Cursor& operator++() {
        ++p_;
        *leido_ = p_;
        return *this;
    }
    Cursor operator++(int) {
        Cursor previo = *this;
        ++*this;
        return previo;
    }
    // Compares positions only, so the loop ends when the moving cursor reaches the end cursor.
    bool operator==(const Cursor& o) const { return p_ == o.p_; }
    bool operator!=(const Cursor& o) const { return p_ != o.p_; }

private:
    const char* p_;
    const char** leido_;
};

// The deepest nesting accepted: the 128th open container passes and the 129th stops the parse.
constexpr std::size_t kProfundidadMaxima = 128;

// Builds the tree of the text out of the parser's events. A key opens a pending place
// for its value; containers stay marked incomplete until their end is parsed, so that a
// syntax error is met by the reader exactly where the parsing stopped.
class Constructor {
public:
    Constructor(ArbolTexto& arbol, const char* inicio, const char* const* leido)
        : arbol_(arbol), inicio_(inicio), leido_(leido) {}

    bool null() { return hoja(Clase::nulo); }
    bool boolean(bool v) {
        NodoTexto& n = lugar();
        n.clase = Clase::booleano;
        n.booleano = v;
        n.fin = leido();
        return true;
    }
    // A signed event can carry a value that is not negative, such as the 0 of the text -0. It is
    // filed as sin_signo, so con_signo here means below zero.
    bool number_integer(Json::number_integer_t v) {
        NodoTexto& n = lugar();
        if (v < 0) {
            n.clase = Clase::con_signo;
            n.con_signo = v;
        } else {
            n.clase = Clase::sin_signo;
            n.sin_signo = static_cast<std::uint64_t>(v);
        }
        n.fin = fin_de_numero();
        return true;
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        NodoTexto& n = lugar();
        n.clase = Clase::sin_signo;
        n.sin_signo = v;
        n.fin = fin_de_numero();
        return true;
    }
    bool number_float(Json::number_float_t v, const std::string& crudo) {
        NodoTexto& n = lugar();
        // An integer past 64 bits reaches here too: it keeps its digits.
        n.clase = es_entero_json(crudo) ? Clase::entero_grande : Clase::flotante;
        if (n.clase == Clase::entero_grande) n.texto = crudo;
        // Set for entero_grande too, since a_json_texto returns this approximation for it.
        n.flotante = v;
        n.fin = fin_de_numero();
        return true;
    }
    bool string(std::string& v) {
        NodoTexto& n = lugar();
        n.clase = Clase::texto;
        n.texto = std::move(v);
        n.fin = leido();
        return true;
    }
    bool binary(Json::binary_t&) { return hoja(Clase::nulo); }
    bool start_object(std::size_t) { return abrir(Clase::objeto); }
    bool start_array(std::size_t) { return abrir(Clase::arreglo); }
    bool end_object() { return cerrar(); }
    bool end_array() { return cerrar(); }
    // Grows claves, fin_claves and hijos together, so one index serves all three. A repeated key
    // gets a second entry and does not replace the first.
    bool key(std::string& k) {
        NodoTexto& o = *pila_.back();
        o.claves.push_back(std::move(k));
        o.fin_claves.push_back(leido());
        o.hijos.emplace_back();
        o.hijos.back().fin = leido();
        return true;
    }
    bool parse_error(std::size_t posicion, const std::string&, const nlohmann::detail::exception& ex) {
        if (arbol_.error_sintaxis) return false;
        // With the root placed and no container open, the value was already complete, so the error
        // comes from what follows it, as in {} x.
        if (raiz_puesta_ && pila_.empty()) {
            arbol_.error_sintaxis = "trailing characters" + ubicacion_json(arbol_.texto, posicion);
            return false;
        }
        // nlohmann's text is "[json.exception...] parse error at line L, column C: <why>".
        std::string why = ex.what();
        const auto columna = why.find("column ");
        // Searching from the column number skips any earlier colon; if no colon is found, the
        // whole message is kept.
        const auto dos_puntos = why.find(": ", columna == std::string::npos ? 0 : columna);
        if (dos_puntos != std::string::npos) why = why.substr(dos_puntos + 2);
        arbol_.error_sintaxis = why + ubicacion_json(arbol_.texto, posicion);
        return false;
    }

private:
    std::size_t leido() const { return static_cast<std::size_t>(*leido_ - inicio_); }

    // A number is only known to end when the parser has read the byte after it.
    std::size_t fin_de_numero() const {
        // In 12, the comma has been read, so 3 goes back to 2; when the text ends after 12 there
        // is no extra byte and 2 stands.
        std::size_t f = leido();
        if (f > 0) {
            const char c = arbol_.texto[f - 1];
            const bool de_numero = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' ||
                                   c == '+' || c == '-';
            if (!de_numero) --f;
        }
        return f;
    }

    NodoTexto& lugar() {
        if (pila_.empty()) {
            // An empty stack means either nothing yet or a finished root; this flag lets
            // parse_error tell them apart.
            raiz_puesta_ = true;
            return arbol_.raiz;
        }
        NodoTexto& padre = *pila_.back();
        // Appending may move the siblings in memory, but padre is the innermost open container, so
        // no pointer on pila_ refers to them.
        if (padre.clase == Clase::arreglo) padre.hijos.emplace_back();
        return padre.hijos.back();
    }

    bool hoja(Clase c) {
        NodoTexto& n = lugar();
        n.clase = c;
        n.fin = leido();
        return true;
    }

    bool abrir(Clase c) {
        NodoTexto& n = lugar();
        n.clase = c;
        n.incompleto = true;
        n.fin = leido();
        pila_.push_back(&n);
        // Tested after the push, so the refused container is already in the tree and stays
        // incomplete. Returning false stops the parser.
        if (pila_.size() > kProfundidadMaxima) {
            arbol_.error_sintaxis = "recursion limit exceeded" + ubicacion_json(arbol_.texto, leido());
            return false;
        }
        return true;
    }

    bool cerrar() {
        NodoTexto& n = *pila_.back();
        n.incompleto = false;
        n.fin = leido();
        pila_.pop_back();
        return true;
    }

    ArbolTexto& arbol_;
    const char* inicio_;
    const char* const* leido_;
    std::vector<NodoTexto*> pila_;
    bool raiz_puesta_ = false;
};

}  // namespace

ArbolTexto analizar_texto(std::string_view texto) {
    ArbolTexto arbol;
    // Must be set before parsing, because fin_de_numero and parse_error read the text through the
    // tree.
    arbol.texto = texto;
    // A byte-order mark is not white space (the parser would skip it silently).
    if (texto.substr(0, 3) == "\xEF\xBB\xBF") {
        arbol.error_sintaxis = "expected value" + ubicacion_json(texto, 1);
        return arbol;
    }
    const char* leido = texto.data();
    Constructor constructor(arbol, texto.data(), &leido);
    // The final true makes the parser demand the end of the text after the root, which is how
    // trailing content is noticed. The result is not needed, since errors are stored in arbol.
    Json::sax_parse(Cursor(texto.data(), &leido), Cursor(texto.data() + texto.size(), &leido),
                    &constructor, nlohmann::json::input_format_t::json, true);
    // The parser takes a NUL byte for the end of the text: a value that ends there still has
    // the rest of the text after it.
    if (const auto nul = texto.find('\0'); nul != std::string_view::npos && !arbol.error_sintaxis) {
        // An earlier error is kept. For a 5 followed by a NUL, the NUL is at index 1 and the error
        // is placed at 2.
        arbol.error_sintaxis = "trailing characters" + ubicacion_json(texto, nul + 1);
    }
    return arbol;
}

Json a_json_texto(const NodoTexto& n) {
    switch (n.clase) {
        case Clase::nulo:
        case Clase::pendiente: return nullptr;
        case Clase::booleano: return n.booleano;
        case Clase::sin_signo: return n.sin_signo;
        case Clase::con_signo: return n.con_signo;
        case Clase::entero_grande:
        case Clase::flotante: return n.flotante;
        case Clase::texto: return n.texto;
        case Clase::arreglo: {
            // Starts as an explicit array, so an empty one stays an array and does not become
            // null.
            Json a = Json::array();
            for (const auto& h : n.hijos) a.push_back(a_json_texto(h));
            return a;
        }
        case Clase::objeto: {
            Json o = Json::object();
            // Assignment by key makes the last duplicate win: {"a":1,"a":2} gives a the value 2.
            for (std::size_t i = 0; i < n.claves.size(); ++i) o[n.claves[i]] = a_json_texto(n.hijos[i]);
            return o;
        }
    }
    return nullptr;
}

}  // namespace pos::registros::detalle
