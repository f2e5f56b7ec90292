#pragma once

// The simulator's market mode: the vendor queries answered from the simulated market
// (sim/market_model.h), in the vendor's record shapes and encodings.

#include "sim/builders.h"
#include "sim/market_size.h"

namespace sim::market {

Reply csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
          const char* options);
Reply css(const char* codes, const char* indicators, const char* options);
Reply sector(const char* sectorCode, const char* date, const char* options);

// Why the market's size settings (the environment) cannot be used; null when they can.
// Every call then fails with statuses::kMarketBadSetting.
const char* unusableSettings();

// What a failure status of the market means; null for a status it never returns.
const char* errorText(int status);

}  // namespace sim::market
