#pragma once

// The start date an option chain's volatility window takes when none is given, one rule for
// the tool and the C interface (and through it the Python package).

#include <cstdint>

namespace tessal {

// A month before the trade date (the same calendar day, or the month's last day when it has
// none), moved back to the trading day on or before it; day serials. Throws DateError when
// the result leaves the supported years.
int32_t OptionStartDate(int32_t tradeDate);

}  // namespace tessal
