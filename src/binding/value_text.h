#pragma once

#include <string>
#include <string_view>

#include "binding/eq_types.h"

namespace tessal::binding {

// The text of one vendor value, read as its type code says: numbers right-aligned in at
// least 10 columns (a double in 14) with three decimals for float and double, as printf
// writes them in the "C" locale whatever locale the host has set, "        --"
// for an empty value, "true"/"false" for a boolean, a text value unchanged and whole.
// Gives "" for a null pointer, an unknown type code, the byte and byte-array codes, and a
// text value without text.
std::string valueToText(const EQVARIENT* value);

// valueToText(&value) as a view: a text value's own text, not copied; any other value's
// text printed into `scratch`, which the view then shows.
std::string_view valueTextView(const EQVARIENT& value, std::string& scratch);

// The number std::stod reads from valueToText(&value) in the "C" locale, whatever locale
// the host has set: a float or double rounded to three
// decimals, an integer as its decimal text reads. Numbers are rounded without printing
// their text, which is most of the cost of the bond exports; other types are printed and
// read. Throws std::invalid_argument, as std::stod does, when the text holds no number.
double valueToNumber(const EQVARIENT& value);

}  // namespace tessal::binding
