#pragma once

#include <string>

namespace tessal::option {

// The vendor's sector code of the options listed on `underlying` (a vendor code such as
// "510050.SH"), or "" when the library knows no option chain for it. Only an exact,
// case-sensitive match of the whole code counts; nothing is trimmed.
std::string get_OptionSectorCode(std::string underlying);

}  // namespace tessal::option
