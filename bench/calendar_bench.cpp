// Date conversions, parsing and the trading-day test, with the standard library's calendar
// conversions measured in the same run for scale.
//
//   cmake --workflow --preset bench
//   build-bench/bin/calendar_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/cycled_inputs.h"
#include "calendar/date.h"
#include "calendar/holidays.h"

namespace {

using tessal::bench::MeasureOverInputs;
namespace chr = std::chrono;

constexpr int32_t kSerialOfChronoEpoch = 25569;  // 1 January 1970

// Inputs cycle through a spread of days so that nothing can be folded at compile time.
constexpr std::size_t kInputCount = 4096;  // a power of two (MeasureOverInputs)

// Days from 2018 to 2032, scattered: weekends, holidays and plain days all occur.
std::vector<int32_t> SpreadSerials() {
    constexpr int32_t kFirst = 43101;  // 1 January 2018
    constexpr int32_t kSpan = 5479;    // to 31 December 2032
    std::vector<int32_t> serials(kInputCount);
    for (std::size_t i = 0; i < kInputCount; ++i) {
        serials[i] = kFirst + static_cast<int32_t>((i * 7919) % kSpan);
    }
    return serials;
}

std::vector<chr::year_month_day> SpreadDates() {
    std::vector<chr::year_month_day> dates;
    for (const int32_t serial : SpreadSerials()) {
        dates.emplace_back(chr::sys_days{chr::days{serial - kSerialOfChronoEpoch}});
    }
    return dates;
}

void BM_YmdToSerial(benchmark::State& state) {
    MeasureOverInputs(state, SpreadDates(), [](const chr::year_month_day& d) {
        return tessal::YmdToSerial(static_cast<int>(d.year()),
                                   static_cast<int32_t>(static_cast<unsigned>(d.month())),
                                   static_cast<int32_t>(static_cast<unsigned>(d.day())));
    });
}
BENCHMARK(BM_YmdToSerial);

void BM_ChronoYmdToSerial(benchmark::State& state) {
    MeasureOverInputs(state, SpreadDates(), [](const chr::year_month_day& d) {
        return static_cast<int32_t>(chr::sys_days{d}.time_since_epoch().count() +
                                    kSerialOfChronoEpoch);
    });
}
BENCHMARK(BM_ChronoYmdToSerial);

void BM_SerialToYmd(benchmark::State& state) {
    MeasureOverInputs(state, SpreadSerials(),
                      [](int32_t serial) { return tessal::SerialToYmd(serial); });
}
BENCHMARK(BM_SerialToYmd);

void BM_ChronoSerialToYmd(benchmark::State& state) {
    MeasureOverInputs(state, SpreadSerials(), [](int32_t serial) {
        return chr::year_month_day{chr::sys_days{chr::days{serial - kSerialOfChronoEpoch}}};
    });
}
BENCHMARK(BM_ChronoSerialToYmd);

// One live Date keeps the holiday cache built, so these measure the parse alone.
void BM_ParseDateText(benchmark::State& state, const char* form) {
    const tessal::Date keepsCacheBuilt(2024);
    const std::string text = form;
    for (auto _ : state) {
        tessal::Date date(text);
        benchmark::DoNotOptimize(date);
    }
}
BENCHMARK_CAPTURE(BM_ParseDateText, separated_10, "2024-03-15");
// Ten characters whose pieces hold blanks: read piece by piece like every other form.
BENCHMARK_CAPTURE(BM_ParseDateText, separated_10_blanks, "2024- 3- 5");
BENCHMARK_CAPTURE(BM_ParseDateText, separated_9, "2024/3/15");
BENCHMARK_CAPTURE(BM_ParseDateText, separated_8, "2024-3-5");
BENCHMARK_CAPTURE(BM_ParseDateText, compact_8, "20240315");
BENCHMARK_CAPTURE(BM_ParseDateText, separated_other_length, "2024-03-015");

// A row's date parsed with no other Date alive, as a loop over vendor dates would without
// a Date held: the cache is built and released with each parse.
void BM_ParseDateTextAlone(benchmark::State& state) {
    if (tessal::LiveDateCount() != 0) {
        state.SkipWithError("another Date is alive, so the cache would not be rebuilt");
        return;
    }
    const std::string text = "2024-03-15";
    for (auto _ : state) {
        tessal::Date date(text);
        benchmark::DoNotOptimize(date);
    }
}
BENCHMARK(BM_ParseDateTextAlone);

void BM_ToString(benchmark::State& state) {
    const tessal::Date date(2024);
    for (auto _ : state) {
        std::string text = date.ToString();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ToString);

void BM_ParseRejectedText(benchmark::State& state) {
    const tessal::Date keepsCacheBuilt(2024);
    const std::string text = "2024.03.15";
    for (auto _ : state) {
        try {
            tessal::Date date(text);
            benchmark::DoNotOptimize(date);
        } catch (const tessal::DateError& error) {
            const char* message = error.what();
            benchmark::DoNotOptimize(message);
        }
    }
}
BENCHMARK(BM_ParseRejectedText);

void BM_IsNonTradingDay(benchmark::State& state) {
    const tessal::Date keepsCacheBuilt(2024);
    MeasureOverInputs(state, SpreadSerials(),
                      [](int32_t serial) { return tessal::IsNonTradingDay(serial); });
}
BENCHMARK(BM_IsNonTradingDay);

// With no other Date alive, every construction builds the cache and every destruction
// releases it.
void BM_ConstructDestroySingleDate(benchmark::State& state) {
    if (tessal::LiveDateCount() != 0) {
        state.SkipWithError("another Date is alive, so the cache would not be rebuilt");
        return;
    }
    for (auto _ : state) {
        tessal::Date date(2024);
        benchmark::DoNotOptimize(date);
    }
}
BENCHMARK(BM_ConstructDestroySingleDate);

void BM_AddPeriod(benchmark::State& state, char unit, bool roll) {
    const tessal::Date from(2024);
    for (auto _ : state) {
        tessal::Date moved = from.AddPeriod(2, unit, roll);
        benchmark::DoNotOptimize(moved);
    }
}
BENCHMARK_CAPTURE(BM_AddPeriod, months, 'M', false);
BENCHMARK_CAPTURE(BM_AddPeriod, weeks_rolled, 'W', true);

}  // namespace
