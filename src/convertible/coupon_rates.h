#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "tessal/common.h"

namespace tessal::convertible {

// The years whose rates are read for a bond of `term` years: only terms of exactly 5.0 or
// 6.0 years are read, one rate a year; none for any other term.
constexpr std::size_t yearsReadFor(double term) {
    return term == 5.0 || term == 6.0 ? static_cast<std::size_t>(term) : 0;
}

// How many coupon slots of a bondTerms row of `count` numbers the reader wrote, from the
// row alone: the first years of the term when the term is read, else none. The reader
// writes every year of the term or nothing, and a row it wrote nothing into holds zeros
// there; a row whose read years are all 0.0 cannot be told from one it wrote nothing into,
// so it counts as none read: a missing rate is safer to show than a zero coupon nobody
// read. A row too short to hold the slots (or none) has none read.
constexpr std::size_t couponYearsRead(const double* row, std::size_t count) {
    if (row == nullptr || count < kBondTermsSize) return 0;
    const std::size_t years = yearsReadFor(row[kBondTermYears]);
    for (std::size_t year = 0; year < years; ++year)
        if (row[kBondCouponYear1 + year] != 0.0) return years;
    return 0;
}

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
// Only terms of exactly 5.0 or 6.0 years are read (yearsReadFor); the result holds exactly one rate
// per year of the term, or is empty when the term is any other value or the text holds fewer rates.
// Rates after the last year are ignored. Never throws for any text.
//
// The text is scanned byte by byte, so GBK words are passed over: no byte of a GBK
// character equals "%", "." or an ASCII digit.
CouponRates couponRatesFromExplanation(std::string_view explanation, double term);

}  // namespace tessal::convertible
