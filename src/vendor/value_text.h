#pragma once

#include <string>

#include "vendor/eq_types.h"

namespace tessal::vendor {

// The text of one vendor value, read as its type code says: numbers right-aligned in at
// least 10 columns (a double in 14) with three decimals for float and double, "        --"
// for an empty value, "true"/"false" for a boolean, a text value unchanged and whole.
// Gives "" for a null pointer, an unknown type code, the byte and byte-array codes, and a
// text value without text.
std::string valueToText(const EQVARIENT* value);

}  // namespace tessal::vendor
