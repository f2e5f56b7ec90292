#pragma once

// Closing prices of one security over a date window, from one time-series query.

#include <string>
#include <vector>

#include "binding/asker.h"
#include "binding/record.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::equity {

// Appends the window's dates with a close and their closes (both vectors grow alike).
// kOk, or kClosePriceFailed with both vectors emptied when the query fails or its record is
// inconsistent.
int getEquityCloseData(binding::Asker& asker, const std::string& startDate,
                       const std::string& endDate, const std::string& codes,
                       std::vector<::Date>& dates, std::vector<double>& closes);

// Replaces `closes` with one close per requested date: the close of the latest window date
// on or before it, 0.0 outside the window. kOk, or kClosePriceFailed with `closes`
// emptied.
int getSpecificEquityCloseData(binding::Asker& asker, const std::string& startDate,
                               const std::string& endDate, const std::string& codes,
                               const std::vector<::Date>& requestedDates,
                               std::vector<double>& closes);

// The window's closes of `codes`: the one query both functions above ask, `asker` its
// answerer.
binding::Query closesQuery(const std::string& codes, const std::string& startDate,
                           const std::string& endDate);

}  // namespace tessal::equity
