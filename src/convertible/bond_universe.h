#pragma once

// The convertible-bond universe of a valuation date: the bonds of the Shanghai list, then
// those of the Shenzhen list, each with its underlying stock, its terms and its coupons.

#include <string>
#include <vector>

#include "binding/asker.h"

namespace tessal::convertible {

// Resizes `bondTerms` to one row of 17 numbers and `bondInfo` to one record of 4 texts
// (bond code, bond name, stock code, stock name) per bond of the universe; entries that
// the vendor gives no value for keep what they held. The row holds the stock's close, the
// conversion price, five dates as day serials, two trigger proportions, the redemption
// price at maturity, the term in years and the coupon rates of years 1 to 6.
//
// 0, or kBondListShFailed, kBondListSzFailed, kNoConvertibleBond (containers untouched in
// these three), or kBondDetailsFailed (rows resized, bond codes and names written).
// Throws DateError for a date text the calendar cannot read.
int getConvertibleBondData(binding::Asker& asker, const std::string& valuationDate,
                           std::vector<std::vector<double>>& bondTerms,
                           std::vector<std::vector<std::string>>& bondInfo);

}  // namespace tessal::convertible
