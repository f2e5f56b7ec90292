#include "convertible/coupon_rates.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace tessal::convertible {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The longest run of digits with at most one decimal point that ends just before `end`,
// e.g. "12.5" in "rate 12.5%"; in "1.2.5" the second point ends the run, giving "2.5".
std::string_view numberEndingAt(std::string_view text, std::size_t end) {
    std::size_t start = end;
    bool pointSeen = false;
    while (start > 0) {
        const char c = text[start - 1];
        if (c == '.' && !pointSeen) {
            pointSeen = true;
        } else if (!isDigit(c)) {
            break;
        }
        --start;
    }
    return text.substr(start, end - start);
}

// The run's value as strtod gives it in the "C" locale, whatever locale the host has set:
// a run beyond the range of a double gives infinity, one too small for it gives 0.
double decimalValue(std::string_view run) {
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

}  // namespace

std::vector<double> couponRatesFromExplanation(std::string_view explanation, double term) {
    if (term != 5.0 && term != 6.0) return {};
    const auto years = static_cast<std::size_t>(term);

    std::vector<double> rates;
    rates.reserve(years);
    for (std::size_t percent = explanation.find('%');
         percent != std::string_view::npos && rates.size() < years;
         percent = explanation.find('%', percent + 1)) {
        const std::string_view number = numberEndingAt(explanation, percent);
        const bool hasDigit = number.find_first_of("0123456789") != std::string_view::npos;
        if (!hasDigit) continue;
        rates.push_back(decimalValue(number) / 100.0);
    }
    if (rates.size() != years) rates.clear();
    return rates;
}

}  // namespace tessal::convertible
