#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tessal::convertible {

// Up to six yearly rates, held in place: reading a bond's rates allocates nothing.
class CouponRates {
public:
    static constexpr std::size_t kMostYears = 6;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const double* begin() const { return rates_.data(); }
    const double* end() const { return rates_.data() + count_; }
    double operator[](std::size_t year) const { return rates_[year]; }

    void push_back(double rate) { rates_[count_++] = rate; }
    void clear() { count_ = 0; }

private:
    std::array<double, kMostYears> rates_{};
    std::size_t count_ = 0;
};

// The yearly coupon rates of a bond, as fractions, read from the vendor's free-text
// coupon explanation: the number written directly in front of each "%" in turn ("12.5%"
// gives 0.125), read as strtod reads it. A "%" with no number in front of it is not a
// rate and is passed over.
//
// Only terms of exactly 5.0 or 6.0 years are read; the result holds exactly one rate per
// year of the term, or is empty when the term is any other value or the text holds fewer
// rates. Rates after the last year are ignored. Never throws for any text.
//
// The text is scanned byte by byte, so GBK words are passed over: no byte of a GBK
// character equals "%", "." or an ASCII digit.
CouponRates couponRatesFromExplanation(std::string_view explanation, double term);

}  // namespace tessal::convertible
