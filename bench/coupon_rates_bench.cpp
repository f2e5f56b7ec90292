// The coupon reader on the explanations the vendor writes, beside strtod of the same
// numbers (what reading the rates alone costs).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "convertible/coupon_rates.h"

namespace {

using tessal::convertible::CouponRates;
using tessal::convertible::couponRatesFromExplanation;

// "第一年0.30%、第二年0.50%、...、第六年2.00%".
// clang-format off
const std::string kSixYears =
    "\xB5\xDA\xD2\xBB\xC4\xEA" "0.30%\xA1\xA2\xB5\xDA\xB6\xFE\xC4\xEA" "0.50%\xA1\xA2"
    "\xB5\xDA\xC8\xFD\xC4\xEA" "1.00%\xA1\xA2\xB5\xDA\xCB\xC4\xC4\xEA" "1.50%\xA1\xA2"
    "\xB5\xDA\xCE\xE5\xC4\xEA" "1.80%\xA1\xA2\xB5\xDA\xC1\xF9\xC4\xEA" "2.00%";

// "第一年为0.4%，第二年为0.6%，...，第五年为2.0%", with full-width commas.
const std::string kFiveYears =
    "\xB5\xDA\xD2\xBB\xC4\xEA\xCE\xAA" "0.4%\xA3\xAC\xB5\xDA\xB6\xFE\xC4\xEA\xCE\xAA" "0.6%\xA3\xAC"
    "\xB5\xDA\xC8\xFD\xC4\xEA\xCE\xAA" "1.0%\xA3\xAC\xB5\xDA\xCB\xC4\xC4\xEA\xCE\xAA" "1.5%\xA3\xAC"
    "\xB5\xDA\xCE\xE5\xC4\xEA\xCE\xAA" "2.0%";
// clang-format on

// A long explanation: the six rates followed by a clause on the redemption, 4 KB of GBK.
std::string LongExplanation() {
    std::string text = kSixYears;
    while (text.size() < 4096) text += "\xB5\xBD\xC6\xDA\xCA\xEA\xBB\xD8";  // 到期赎回
    return text;
}

void BM_CouponRates(benchmark::State& state, const std::string& text, double term) {
    for (auto _ : state) {
        CouponRates rates = couponRatesFromExplanation(text, term);
        benchmark::DoNotOptimize(rates);
    }
}
BENCHMARK_CAPTURE(BM_CouponRates, six_years, kSixYears, 6.0);
BENCHMARK_CAPTURE(BM_CouponRates, five_years, kFiveYears, 5.0);
BENCHMARK_CAPTURE(BM_CouponRates, six_years_in_4KB, LongExplanation(), 6.0);
BENCHMARK_CAPTURE(BM_CouponRates, term_not_read, kSixYears, 4.0);

// The six numbers alone through strtod.
void BM_StrtodSixRates(benchmark::State& state) {
    const char* const numbers[] = {"0.30", "0.50", "1.00", "1.50", "1.80", "2.00"};
    for (auto _ : state) {
        double sum = 0.0;
        for (const char* number : numbers) sum += std::strtod(number, nullptr) / 100.0;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StrtodSixRates);

}  // namespace
