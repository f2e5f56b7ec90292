#pragma once

#include <string_view>
#include <vector>

namespace tessal::convertible {

// The yearly coupon rates of a bond, as fractions, read from the vendor's free-text
// coupon explanation: the number written directly in front of each "%" in turn ("12.5%"
// gives 0.125). A "%" with no number in front of it is not a rate and is passed over.
//
// Only terms of exactly 5.0 or 6.0 years are read; the result holds exactly one rate per
// year of the term, or is empty when the term is any other value or the text holds fewer
// rates. Rates after the last year are ignored. Never throws for any text.
//
// The text is scanned byte by byte, so GBK words are passed over: no byte of a GBK
// character equals "%", "." or an ASCII digit.
std::vector<double> couponRatesFromExplanation(std::string_view explanation, double term);

}  // namespace tessal::convertible
