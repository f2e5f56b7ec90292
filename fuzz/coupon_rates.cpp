// Coupon explanations: whatever the text, a term of exactly 5 or 6 years gives that many
// rates or none, any other term none, every rate a number of no sign; nothing throws.

#include "convertible/coupon_rates.h"

#include <cmath>
#include <string>

#include "fuzz_input.h"

using tessal::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::FuzzInput in(data, size);
    double term = 0.0;
    switch (in.byte() % 4) {
        case 0: term = 5.0; break;
        case 1: term = 6.0; break;
        case 2: term = in.number<double>(); break;
        default: term = static_cast<double>(in.byte() % 10); break;
    }
    const std::string explanation = in.rest();
    const tessal::convertible::CouponRates rates =
        tessal::convertible::couponRatesFromExplanation(explanation, term);
    if (term == 5.0 || term == 6.0)
        check(rates.empty() || rates.size() == static_cast<size_t>(term), "one rate per year");
    else
        check(rates.empty(), "no rates for another term");
    for (double rate : rates) check(rate >= 0.0, "a rate is a number of no sign");
    return 0;
}
