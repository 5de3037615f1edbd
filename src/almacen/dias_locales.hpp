#pragma once
// Local calendar days as ranges of stored instants. Reports pick documents by the local day
// of their UTC instant, as SQLite's date(x, 'localtime') gives it. Every instant is stored in
// the one form "YYYY-MM-DDTHH:MM:SS.mmmZ", so text order is time order and a run of local
// days is one range of texts [desde, hasta), which an index on the column can seek instead
// of turning every row into its day.
//
// The bounds are the days' local midnights found with the time-zone rules and then checked
// against SQLite's own date() on the connection, so both ways give the same rows wherever
// the local day never runs backwards (true of every zone that changes its clocks at or after
// midnight, Chile's included).

#include <string>
#include <string_view>

#include "almacen/base.hpp"
#include "resultado.hpp"

namespace pos::almacen {

struct RangoInstantes {
    std::string desde;  // the first instant inside, included
    std::string hasta;  // the first instant after, excluded
};

// The instants whose local day d, as text, lies BETWEEN `desde` AND `hasta`. The arguments
// are compared as texts, as the condition on date() does: any text is accepted, and a range
// that holds no day is empty.
Resultado<RangoInstantes> rango_dias_locales(Base& base, std::string_view desde, std::string_view hasta);

// The instants whose local day is `fecha`, written as date() writes days; empty for any
// other text.
Resultado<RangoInstantes> rango_dia_local(Base& base, std::string_view fecha);

// The first instant whose local day, as text, is `desde` or later.
Resultado<std::string> inicio_dias_locales(Base& base, std::string_view desde);

}  // namespace pos::almacen
