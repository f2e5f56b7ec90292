#include "convertible/coupon_rates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tessal::convertible {
namespace {

// Explanations as the vendor writes them, in GBK.

// "Year one 0.30%, year two 0.50%, ... year six 2.00%".
// clang-format off
const std::string kSixYears =
    "\xB5\xDA\xD2\xBB\xC4\xEA" "0.30%\xA1\xA2\xB5\xDA\xB6\xFE\xC4\xEA" "0.50%\xA1\xA2"
    "\xB5\xDA\xC8\xFD\xC4\xEA" "1.00%\xA1\xA2\xB5\xDA\xCB\xC4\xC4\xEA" "1.50%\xA1\xA2"
    "\xB5\xDA\xCE\xE5\xC4\xEA" "1.80%\xA1\xA2\xB5\xDA\xC1\xF9\xC4\xEA" "2.00%";
const std::vector<std::string> kSixYearsNumbers = {"0.30", "0.50", "1.00", "1.50", "1.80", "2.00"};

// "Year one is 0.4%, year two is 0.6%, ... year five is 2.0%", with full-width commas.
const std::string kFiveYears =
    "\xB5\xDA\xD2\xBB\xC4\xEA\xCE\xAA" "0.4%\xA3\xAC\xB5\xDA\xB6\xFE\xC4\xEA\xCE\xAA" "0.6%\xA3\xAC"
    "\xB5\xDA\xC8\xFD\xC4\xEA\xCE\xAA" "1.0%\xA3\xAC\xB5\xDA\xCB\xC4\xC4\xEA\xCE\xAA" "1.5%\xA3\xAC"
    "\xB5\xDA\xCE\xE5\xC4\xEA\xCE\xAA" "2.0%";
const std::vector<std::string> kFiveYearsNumbers = {"0.4", "0.6", "1.0", "1.5", "2.0"};
// clang-format on

// The dividing mark between rates.
const std::string kComma = "\xA1\xA2";

std::vector<std::string> prepended(std::string first, const std::vector<std::string>& rest) {
    std::vector<std::string> numbers = {std::move(first)};
    numbers.insert(numbers.end(), rest.begin(), rest.end());
    return numbers;
}

std::vector<std::string> firstOf(const std::vector<std::string>& numbers, std::size_t count) {
    return {numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Each expected rate is the written number as the C library reads it, divided by 100.
void expectRates(const CouponRates& rates, const std::vector<std::string>& numbers) {
    ASSERT_EQ(rates.size(), numbers.size());
    for (std::size_t i = 0; i < rates.size(); ++i) {
        EXPECT_DOUBLE_EQ(rates[i], std::strtod(numbers[i].c_str(), nullptr) / 100) << numbers[i];
    }
}

struct Case {
    const char* label;
    std::string text;
    double term;
    std::vector<std::string> numbers;  // the rates expected, as written before each "%"
};

TEST(CouponRates, ReadsOneRatePerYearOrNone) {
    // clang-format off
    const Case cases[] = {
        {"six rates, term 6", kSixYears, 6.0, kSixYearsNumbers},
        {"five rates, term 5", kFiveYears, 5.0, kFiveYearsNumbers},
        {"more rates than years: the first five", kSixYears, 5.0, firstOf(kSixYearsNumbers, 5)},
        {"fewer rates than years: none", kFiveYears, 6.0, {}},
        {"no per-cent sign", "\xC6\xB1\xC3\xE6\xC0\xFB\xC2\xCA\xA3\xBA\xCE\xDE", 5.0, {}},
        {"empty text", "", 6.0, {}},
        {"year numbers written as digits are not part of the rate",
         "\xB5\xDA" "1\xC4\xEA" "0.3%\xA1\xA2\xB5\xDA" "2\xC4\xEA" "0.5%\xA1\xA2\xB5\xDA"
         "3\xC4\xEA" "1.0%\xA1\xA2\xB5\xDA" "4\xC4\xEA" "1.5%\xA1\xA2\xB5\xDA" "5\xC4\xEA" "2.0%",
         5.0, {"0.3", "0.5", "1.0", "1.5", "2.0"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectRates(couponRatesFromExplanation(c.text, c.term), c.numbers);
    }
}

TEST(CouponRates, ReadsTheWholeNumberInFrontOfEachSign) {
    // "Year one 12%, year two 12.5%, year three 3.%, year four 1.875%, year five 2%,
    // year six 0.5%".
    // clang-format off
    const std::string text =
        "\xB5\xDA\xD2\xBB\xC4\xEA" "12%\xA1\xA2\xB5\xDA\xB6\xFE\xC4\xEA" "12.5%\xA1\xA2"
        "\xB5\xDA\xC8\xFD\xC4\xEA" "3.%\xA1\xA2\xB5\xDA\xCB\xC4\xC4\xEA" "1.875%\xA1\xA2"
        "\xB5\xDA\xCE\xE5\xC4\xEA" "2%\xA1\xA2\xB5\xDA\xC1\xF9\xC4\xEA" "0.5%";
    // clang-format on
    const CouponRates rates = couponRatesFromExplanation(text, 6.0);
    expectRates(rates, {"12", "12.5", "3.", "1.875", "2", "0.5"});
    ASSERT_EQ(rates.size(), 6u);
    EXPECT_DOUBLE_EQ(rates[0], 0.12);
    EXPECT_DOUBLE_EQ(rates[1], 0.125);
}

TEST(CouponRates, SignWithoutANumberInFrontIsNotARate) {
    const Case cases[] = {
        {"sign at index 0", "%" + kSixYears, 6.0, kSixYearsNumbers},
        {"sign at index 1 after a letter", "A%" + kSixYears, 6.0, kSixYearsNumbers},
        {"sign at index 2 after a GBK character", "\xC2\xCA%" + kSixYears, 6.0, kSixYearsNumbers},
        // "Rates are given in %," before the rates.
        {"word directly in front", "\xC0\xFB\xC2\xCA\xB5\xA5\xCE\xBB\xCE\xAA%\xA3\xAC" + kFiveYears,
         5.0, kFiveYearsNumbers},
        {"a point alone", "\xB5\xDA\xD2\xBB\xC4\xEA.%" + kComma + kFiveYears, 5.0,
         kFiveYearsNumbers},
        {"two signs in a row", "1.5%%" + kComma + kFiveYears, 6.0,
         prepended("1.5", kFiveYearsNumbers)},
        {"only signs", "%%%%%%%", 5.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectRates(couponRatesFromExplanation(c.text, c.term), c.numbers);
    }
}

TEST(CouponRates, NumbersNearTheStartOfTheText) {
    const Case cases[] = {
        {"one digit at index 0", "5%" + kFiveYears, 6.0, prepended("5", kFiveYearsNumbers)},
        {"two digits before index 2", "12%" + kFiveYears, 6.0, prepended("12", kFiveYearsNumbers)},
        {"a text that begins with 1.5%", "1.5%" + kFiveYears, 6.0,
         prepended("1.5", kFiveYearsNumbers)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectRates(couponRatesFromExplanation(c.text, c.term), c.numbers);
    }
}

TEST(CouponRates, OddlyWrittenNumbers) {
    const std::string huge(400, '9');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const Case cases[] = {
        {"a leading point", ".5%" + kFiveYears, 6.0, prepended(".5", kFiveYearsNumbers)},
        {"a second point ends the number", "1.2.5%" + kFiveYears, 6.0,
         prepended("2.5", kFiveYearsNumbers)},
        {"two points in a row", "1..5%" + kFiveYears, 6.0, prepended(".5", kFiveYearsNumbers)},
        {"a sign is not part of the number", "-0.5%" + kFiveYears, 6.0,
         prepended("0.5", kFiveYearsNumbers)},
        {"leading zeros", "007%" + kFiveYears, 6.0, prepended("7", kFiveYearsNumbers)},
        {"beyond the range of a double: infinity", huge + "%" + kFiveYears, 6.0,
         prepended(huge, kFiveYearsNumbers)},
        {"below the range of a double: zero", tiny + "%" + kFiveYears, 6.0,
         prepended(tiny, kFiveYearsNumbers)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expectRates(couponRatesFromExplanation(c.text, c.term), c.numbers);
    }
    EXPECT_EQ(couponRatesFromExplanation(huge + "%" + kFiveYears, 6.0)[0],
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(couponRatesFromExplanation(tiny + "%" + kFiveYears, 6.0)[0], 0.0);
}

TEST(CouponRates, OnlyTermsOfFiveAndSixYearsAreRead) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const double otherTerms[] = {4.0, 7.0, 0.0, -5.0, 5.5, 5.000000001, 3.0, 12.0, nan, infinity};
    for (double term : otherTerms) {
        SCOPED_TRACE(term);
        EXPECT_TRUE(couponRatesFromExplanation(kSixYears + kComma + kSixYears, term).empty());
    }
}

// The row a bond's terms come back in, as the universe fills it: zeros, its term, then the
// rates read from `text` copied into the coupon slots.
std::vector<double> bondRow(const std::string& text, double term) {
    std::vector<double> row(kBondTermsSize, 0.0);
    row[kBondTermYears] = term;
    const CouponRates rates = couponRatesFromExplanation(text, term);
    std::copy(rates.begin(), rates.end(), row.begin() + kBondCouponYear1);
    return row;
}

// The slots the row says were read are exactly the reader's rates, over texts that give
// too few, enough and more rates than any term, for read terms and others; rates that are
// all zero cannot be told from none written and count as none.
TEST(CouponYearsRead, AreTheYearsTheReaderWrote) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::string texts[] = {kSixYears,
                                 kFiveYears,
                                 kSixYears + kComma + kSixYears,
                                 "",
                                 "1%2%3%",
                                 "0%0.5%1%1.5%2%2.5%",
                                 "0%0%0.0%0%0%0%"};
    const double terms[] = {5.0, 6.0, 3.0, 4.0, 7.0, 0.0, 5.5, 5.000000001, -5.0, nan, infinity};
    for (const std::string& text : texts) {
        for (double term : terms) {
            SCOPED_TRACE(text + " for " + std::to_string(term));
            const CouponRates rates = couponRatesFromExplanation(text, term);
            const bool allZero =
                std::all_of(rates.begin(), rates.end(), [](double rate) { return rate == 0.0; });
            const std::vector<double> row = bondRow(text, term);
            EXPECT_EQ(couponYearsRead(row.data(), row.size()), allZero ? 0u : rates.size());
        }
    }
}

TEST(CouponYearsRead, NoneForARowTooShortToHoldTheSlots) {
    const std::vector<double> row = bondRow(kSixYears, 6.0);
    EXPECT_EQ(couponYearsRead(row.data(), row.size()), 6u);
    EXPECT_EQ(couponYearsRead(row.data(), row.size() - 1), 0u);
    EXPECT_EQ(couponYearsRead(row.data(), 0), 0u);
    EXPECT_EQ(couponYearsRead(nullptr, row.size()), 0u);
}

// Every short start over the bytes that matter, followed by plenty of plain rates: the
// result always holds one finite rate per year, whatever the start looks like.
TEST(CouponRates, AnyStartGivesOneFiniteRatePerYearWhenEnoughRatesFollow) {
    const char alphabet[] = {'%', '.', '7', '\xB5'};
    const std::size_t letters = std::size(alphabet);
    const std::string plainRates = "1%1%1%1%1%1%";
    std::size_t combinations = 1;
    for (std::size_t length = 0; length <= 7; ++length, combinations *= letters) {
        for (std::size_t code = 0; code < combinations; ++code) {
            std::string start;
            for (std::size_t k = 0, rest = code; k < length; ++k, rest /= letters) {
                start += alphabet[rest % letters];
            }
            for (double term : {5.0, 6.0}) {
                const CouponRates rates = couponRatesFromExplanation(start + plainRates, term);
                ASSERT_EQ(rates.size(), static_cast<std::size_t>(term)) << start;
                for (double rate : rates) ASSERT_TRUE(std::isfinite(rate) && rate >= 0.0) << start;
            }
        }
    }
}

// Each rate is, bit for bit, the number strtod reads from its digits, divided by 100: over
// runs of every length up to 30 characters, with and without a point, leading zeros,
// more than 15 significant digits and more than 22 decimals.
TEST(CouponRates, EachRateIsExactlyWhatStrtodReads) {
    std::mt19937 random(17);
    for (int i = 0; i < 200000; ++i) {
        const std::size_t length = 1 + random() % 30;
        std::string run;
        for (std::size_t k = 0; k < length; ++k) run += static_cast<char>('0' + random() % 10);
        if (random() % 8 != 0) run.insert(random() % (length + 1), ".");
        if (random() % 4 == 0) run.insert(0, std::string(random() % 25, '0'));
        if (run.find_first_of("0123456789") == std::string::npos) continue;
        const CouponRates rates = couponRatesFromExplanation(
            run + "%" + run + "%" + run + "%" + run + "%" + run + "%", 5.0);
        const double expected = std::strtod(run.c_str(), nullptr) / 100;
        ASSERT_EQ(rates.size(), 5u) << run;
        for (const double& rate : rates)
            ASSERT_EQ(std::memcmp(&rate, &expected, sizeof expected), 0)
                << run << ": " << rate << " instead of " << expected;
    }
}

}  // namespace
}  // namespace tessal::convertible
