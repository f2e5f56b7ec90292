#include "bench/paired_timing.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

namespace tessal::bench {
namespace {

// The base side's block lasts at least this long: the clock's microsecond steps are then
// below a thousandth of it, and a block still fits in one time slice of the scheduler.
constexpr double kBlockNanoseconds = 2e6;

// CPU time per call of a block of `calls` calls. std::clock is the process's CPU time
// where the benchmarks run (Linux): time spent descheduled while others use the machine
// is not counted. `answered` turns false when a call fails.
double TimeBlock(const OneCall& call, long calls, bool& answered) {
    const std::clock_t start = std::clock();
    for (long i = 0; i < calls; ++i) answered = call() && answered;
    const std::clock_t end = std::clock();
    return static_cast<double>(end - start) * (1e9 / CLOCKS_PER_SEC) / static_cast<double>(calls);
}

double At(const std::vector<double>& sorted, double position) {
    const std::size_t below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

}  // namespace

Quartiles QuartilesOf(std::vector<double> sample) {
    if (sample.empty()) return {};
    std::sort(sample.begin(), sample.end());
    const double last = static_cast<double>(sample.size() - 1);
    return {At(sample, last * 0.25), At(sample, last * 0.5), At(sample, last * 0.75)};
}

void PairedTiming::Run(benchmark::State& state, const std::string& name, const OneCall& base,
                       const OneCall& measured) {
    bool answered = true;
    // The block size: doubled until the base side's block is long enough. The measured
    // side runs a block of the same size once, to warm up.
    long calls = 1;
    while (TimeBlock(base, calls, answered) * static_cast<double>(calls) < kBlockNanoseconds &&
           answered)
        calls *= 2;
    TimeBlock(measured, calls, answered);

    Pairs pairs;
    bool baseFirst = true;
    for (auto _ : state) {
        if (!answered) break;
        double baseTime, measuredTime;
        if (baseFirst) {
            baseTime = TimeBlock(base, calls, answered);
            measuredTime = TimeBlock(measured, calls, answered);
        } else {
            measuredTime = TimeBlock(measured, calls, answered);
            baseTime = TimeBlock(base, calls, answered);
        }
        baseFirst = !baseFirst;
        pairs.baseNanoseconds.push_back(baseTime);
        pairs.measuredNanoseconds.push_back(measuredTime);
    }
    if (!answered) {
        state.SkipWithError("a call did not get the answer it was scripted for");
        return;
    }
    state.counters["ratio"] = QuartilesOf(Ratios(pairs)).median;
    state.counters["calls/block"] = static_cast<double>(calls);
    pairs_[name] = std::move(pairs);
}

const Pairs* PairedTiming::Find(const std::string& name) const {
    const auto found = pairs_.find(name);
    return found == pairs_.end() ? nullptr : &found->second;
}

std::vector<double> PairedTiming::Ratios(const Pairs& pairs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pairs.baseNanoseconds.size(); ++i)
        if (pairs.baseNanoseconds[i] > 0)
            ratios.push_back(pairs.measuredNanoseconds[i] / pairs.baseNanoseconds[i]);
    return ratios;
}

}  // namespace tessal::bench
