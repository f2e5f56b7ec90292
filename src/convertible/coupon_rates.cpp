#include "convertible/coupon_rates.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

namespace tessal::convertible {

namespace {

// The run's value as strtod gives it in the "C" locale, whatever locale the host has set:
// a run beyond the range of a double gives infinity, one too small for it gives 0.
double parsedDecimal(std::string_view run) {
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(run.data(), run.data() + run.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Only digits and a point: the run is too large when its integer part is not zero.
        const std::size_t firstNonZero = run.find_first_not_of('0');
        const bool integerPartIsZero =
            firstNonZero == std::string_view::npos || run[firstNonZero] == '.';
        value = integerPartIsZero ? 0.0 : HUGE_VAL;
    }
    return value;
}

// The number written directly before `end`: the longest run of digits with at most one
// point that ends there ("12.5" in "rate 12.5%"; in "1.2.5" the second point ends the run,
// giving "2.5"), as strtod reads it; nothing when the run holds no digit.
//
// The run is read backwards in one pass. A run of up to 15 significant digits and 22
// decimals, as every rate is, is its digits as a whole number over a power of ten: both
// are exact doubles, so the one division rounds correctly, as strtod does. Longer runs
// are read by parsedDecimal.
std::optional<double> numberEndingAt(std::string_view text, std::size_t end) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kExactDigits = 15;
    uint64_t digitsValue = 0;
    uint64_t place = 1;
    int digits = 0;
    int decimals = 0;
    bool pointSeen = false;
    bool exact = true;  // digitsValue holds the run's digits exactly
    std::size_t start = end;
    for (; start > 0; --start) {
        const char c = text[start - 1];
        if (c == '.') {
            if (pointSeen) break;
            pointSeen = true;
            decimals = digits;
            continue;
        }
        const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(c)) - uint32_t{'0'};
        if (digit > 9) break;
        // A nonzero digit beyond the 15th from the right cannot be held exactly; zeros
        // in front of the run's significant digits add nothing.
        if (digits >= kExactDigits) {
            exact = exact && digit == 0;
        } else {
            digitsValue += digit * place;
            place *= 10;
        }
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (!exact || decimals >= static_cast<int>(std::size(kPowersOfTen)))
        return parsedDecimal(text.substr(start, end - start));
    return static_cast<double>(digitsValue) / kPowersOfTen[decimals];
}

}  // namespace

CouponRates couponRatesFromExplanation(std::string_view explanation, double term) {
    CouponRates rates;
    const std::size_t years = yearsReadFor(term);
    if (years == 0) return rates;

    for (std::size_t percent = explanation.find('%');
         percent != std::string_view::npos && rates.size() < years;
         percent = explanation.find('%', percent + 1)) {
        const std::optional<double> number = numberEndingAt(explanation, percent);
        if (number) rates.push_back(*number / 100.0);
    }
    if (rates.size() != years) rates.clear();
    return rates;
}

}  // namespace tessal::convertible
