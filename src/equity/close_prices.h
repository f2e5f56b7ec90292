#pragma once

// Closing prices of one security over a date window, from one time-series query.

#include <cstddef>
#include <string>
#include <vector>

#include "tessal/TessalDataAPI.h"

namespace tessal::binding {
class AnswerBook;
}

namespace tessal::equity {

// Appends the window's dates with a close and their closes (both vectors grow alike).
// kOk, or kClosePriceFailed with both vectors emptied when the query fails or its record is
// inconsistent.
int getEquityCloseData(const std::string& startDate, const std::string& endDate,
                       const std::string& codes, std::vector<::Date>& dates,
                       std::vector<double>& closes);

// Replaces `closes` with one close per requested date: the close of the latest window date
// on or before it, 0.0 outside the window. kOk, or kClosePriceFailed with `closes`
// emptied.
int getSpecificEquityCloseData(const std::string& startDate, const std::string& endDate,
                               const std::string& codes, const std::vector<::Date>& requestedDates,
                               std::vector<double>& closes);

// For a session's call: asks ahead the window's closes of each of `codes`, up to
// `chunkSize` codes per request, into `book`: what both functions above ask.
void askClosesAhead(binding::AnswerBook& book, const std::string& startDate,
                    const std::string& endDate, const std::vector<std::string>& codes,
                    std::size_t chunkSize);

}  // namespace tessal::equity
