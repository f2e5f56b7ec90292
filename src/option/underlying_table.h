#pragma once

#include <string>
#include <string_view>

namespace tessal::option {

struct UnderlyingSector {
    std::string_view underlying;  // the vendor's code of the underlying
    std::string_view sector;      // the vendor's sector of the options listed on it
};

// The underlyings the library knows an option chain for: the one place that lists them (the
// public header and the README refer here; the C interface serves the codes to hosts, the
// tool and the Python package as tessal_option_underlyings).
inline constexpr UnderlyingSector kUnderlyingSectors[] = {
    {"510050.SH", "121005001"}, {"510300.SH", "121007001"}, {"510500.SH", "121008001"},
    {"588000.SH", "121010001"}, {"588080.SH", "121009001"}, {"159901.SZ", "126011002"},
    {"159915.SZ", "126010001"}, {"159919.SZ", "126002001"}, {"159922.SZ", "126009001"},
    {"000016.SH", "122005001"}, {"000300.SH", "122002001"}, {"000852.SH", "122004001"},
};

// The vendor's sector code of the options listed on `underlying` (a vendor code such as
// "510050.SH"), or "" when the library knows no option chain for it. Only an exact,
// case-sensitive match of the whole code counts; nothing is trimmed.
std::string get_OptionSectorCode(std::string underlying);

}  // namespace tessal::option
