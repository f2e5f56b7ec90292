/*
 * Looks up option sectors by scanning the header's table linearly.
 */
#include "option/underlying_table.h"

namespace tessal::option {

std::string get_OptionSectorCode(std::string underlying) {
    for (const UnderlyingSector& row : kUnderlyingSectors) {
        if (underlying == row.underlying) return std::string(row.sector);
    }
    // Empty makes getOptionData skip the option queries.
    return {};
}

}  // namespace tessal::option
