// valueToText by type code, beside the C library's formatted print of the same number
// into a small buffer (the format alone); and the number the convertible exports store
// for a double, by the round trip through its three-decimal text and by valueToNumber.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/cycled_inputs.h"
#include "binding/value_text.h"

namespace {

using tessal::bench::MeasureOverInputs;
using tessal::binding::valueToText;
namespace binding = tessal::binding;

constexpr std::size_t kInputCount = 1024;  // a power of two (MeasureOverInputs)

// Prices with four decimals, as the vendor sends closes and conversion prices.
std::vector<double> Prices() {
    std::vector<double> prices(kInputCount);
    for (std::size_t i = 0; i < kInputCount; ++i) prices[i] = 5.0 + (i % 997) * 0.0123 + 0.00046;
    return prices;
}

std::vector<EQVARIENT> Doubles() {
    std::vector<EQVARIENT> values;
    for (const double price : Prices()) {
        EQVARIENT value{};
        value.type = binding::kDouble;
        value.payload.asDouble = price;
        values.push_back(value);
    }
    return values;
}

void BM_ValueToText_Double(benchmark::State& state) {
    MeasureOverInputs(state, Doubles(), [](const EQVARIENT& value) { return valueToText(&value); });
}
BENCHMARK(BM_ValueToText_Double);

// The format alone: "%14.3lf" into a small buffer.
void BM_SnprintfDouble(benchmark::State& state) {
    MeasureOverInputs(state, Prices(), [](double price) {
        char buffer[32];
        const int length = std::snprintf(buffer, sizeof buffer, "%14.3lf", price);
        benchmark::DoNotOptimize(buffer);
        return length;
    });
}
BENCHMARK(BM_SnprintfDouble);

// What the bond universe and the update store for a double, made the long way: its text,
// then back to a number.
void BM_ValueToText_DoubleRoundTrip(benchmark::State& state) {
    MeasureOverInputs(state, Doubles(),
                      [](const EQVARIENT& value) { return std::stod(valueToText(&value)); });
}
BENCHMARK(BM_ValueToText_DoubleRoundTrip);

// The same number as the convertible exports make it.
void BM_ValueToNumber_Double(benchmark::State& state) {
    MeasureOverInputs(state, Doubles(),
                      [](const EQVARIENT& value) { return binding::valueToNumber(value); });
}
BENCHMARK(BM_ValueToNumber_Double);

EQVARIENT Value(int32_t type) {
    EQVARIENT value{};
    value.type = type;
    return value;
}

void BM_ValueToText_Of(benchmark::State& state, EQVARIENT value) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        std::string text = valueToText(&value);
        benchmark::DoNotOptimize(text);
    }
}

// A value of `type` whose payload holds `content`'s bytes.
template <class T>
EQVARIENT Holding(int32_t type, T content) {
    static_assert(sizeof content <= sizeof(EQVARIENT{}.payload), "a payload is 8 bytes");
    EQVARIENT value = Value(type);
    std::memcpy(&value.payload, &content, sizeof content);
    return value;
}
EQVARIENT Text(const char* content) {
    EQVARIENT value = Value(binding::kText);
    value.text.text = const_cast<char*>(content);
    value.text.length = static_cast<int32_t>(std::char_traits<char>::length(content));
    return value;
}

// "第一年0.30%、第二年0.50%、...、第六年2.00%": a coupon explanation, past the short-string size.
// clang-format off
constexpr char kCouponText[] =
    "\xB5\xDA\xD2\xBB\xC4\xEA" "0.30%\xA1\xA2\xB5\xDA\xB6\xFE\xC4\xEA" "0.50%\xA1\xA2"
    "\xB5\xDA\xC8\xFD\xC4\xEA" "1.00%\xA1\xA2\xB5\xDA\xCB\xC4\xC4\xEA" "1.50%\xA1\xA2"
    "\xB5\xDA\xCE\xE5\xC4\xEA" "1.80%\xA1\xA2\xB5\xDA\xC1\xF9\xC4\xEA" "2.00%";
// clang-format on

BENCHMARK_CAPTURE(BM_ValueToText_Of, float, Holding(binding::kFloat, 2.5f));
BENCHMARK_CAPTURE(BM_ValueToText_Of, int32, Holding(binding::kInt32, int32_t{-42}));
BENCHMARK_CAPTURE(BM_ValueToText_Of, int64, Holding(binding::kInt64, int64_t{12345678901}));
BENCHMARK_CAPTURE(BM_ValueToText_Of, empty, Value(binding::kEmpty));
BENCHMARK_CAPTURE(BM_ValueToText_Of, date_text, Text("2024-03-15"));
BENCHMARK_CAPTURE(BM_ValueToText_Of, coupon_text, Text(kCouponText));

}  // namespace
