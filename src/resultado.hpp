/*
 * Carries either a value or an error text through return values, so failures travel without
 * exceptions. Functions return a plain value or `fallo(...)`, both of which convert implicitly,
 * and callers test the result before dereferencing it. The two macros at the end do that test and
 * return early, so they only fit in functions whose return type can be built from Error.
 */
#pragma once
// Every operation of the core returns its value or one error text.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pos {

struct Error {
    std::string texto;
};

inline Error fallo(std::string texto) { return Error{std::move(texto)}; }

template <class T>
class [[nodiscard]] Resultado {
public:
    Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
    Resultado(Error e) : v_(std::in_place_index<1>, std::move(e)) {}
    // Lets a function return something T can be built from, such as a literal for a string. The
    // exclusions leave T, Error and Resultado itself to their own constructors; otherwise this
    // template could capture a copy of a non-const Resultado.
    template <class U,
              class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                       !std::is_same_v<std::decay_t<U>, T> &&
                                       !std::is_same_v<std::decay_t<U>, Error> &&
                                       !std::is_same_v<std::decay_t<U>, Resultado>>>
    Resultado(U&& u) : v_(std::in_place_index<0>, T(std::forward<U>(u))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& operator*() & { assert(ok()); return std::get<0>(v_); }
    const T& operator*() const& { assert(ok()); return std::get<0>(v_); }
    T&& operator*() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T* operator->() { assert(ok()); return &std::get<0>(v_); }
    const T* operator->() const { assert(ok()); return &std::get<0>(v_); }

    const std::string& error() const { assert(!ok()); return std::get<1>(v_).texto; }
    // On a success this throws std::bad_variant_access.
    Error error_obj() const { return std::get<1>(v_); }

private:
    // Index 0 is the value and 1 the error; ok() relies on that order.
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Resultado<void> {
public:
    Resultado() = default;
    Resultado(Error e) : e_(std::move(e.texto)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { assert(!ok()); return *e_; }
    Error error_obj() const { return Error{*e_}; }

private:
    // Empty means success, so `return {};` reports that all went well.
    std::optional<std::string> e_;
};

using Hecho = Resultado<void>;

}  // namespace pos

// Returns the failure of `expr` from the enclosing function.
#define POS_PROPAGAR(expr)                                      \
    do {                                                        \
        auto&& pos_r_ = (expr);                                 \
        if (!pos_r_) return ::pos::Error{pos_r_.error()};       \
    } while (0)

// The extra level makes __LINE__ expand before it is pasted.
#define POS_CONCAT_(a, b) a##b
#define POS_CONCAT(a, b) POS_CONCAT_(a, b)
// `POS_ASIGNAR(auto x, expr);` binds the value of `expr` or returns its failure.
#define POS_ASIGNAR(decl, expr) POS_ASIGNAR_(POS_CONCAT(pos_r_, __LINE__), decl, expr)
// Expands to several statements, so it cannot be the body of an `if` without braces. The temporary
// stays in scope, hence its name per line.
#define POS_ASIGNAR_(tmp, decl, expr)                           \
    auto tmp = (expr);                                          \
    if (!tmp) return ::pos::Error{tmp.error()};                 \
    decl = std::move(*tmp)
