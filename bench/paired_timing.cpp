#include "bench/paired_timing.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tessal::bench {
namespace {

// The base side's block lasts at least this long, so that the clock's microsecond steps
// are below a thousandth of it; a pair still lasts only milliseconds, short beside the
// drift of a shared machine's speed.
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
    // The block size, the first time: doubled until the base side's block is long enough.
    // Later repetitions keep it and warm up with one block.
    long& calls = blockCalls_[name];
    if (calls == 0) {
        calls = 1;
        while (TimeBlock(base, calls, answered) * static_cast<double>(calls) < kBlockNanoseconds &&
               answered)
            calls *= 2;
    } else {
        TimeBlock(base, calls, answered);
    }
    TimeBlock(measured, calls, answered);

    Pairs& pairs = pairs_[name];
    std::vector<double> ratios;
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
        if (baseTime > 0) ratios.push_back(measuredTime / baseTime);
    }
    if (!answered) {
        failed_.insert(name);
        state.SkipWithError("a call did not get the answer it was scripted for");
        return;
    }
    // This repetition's own median, for the console report.
    state.counters["ratio"] = QuartilesOf(ratios).median;
    state.counters["calls/block"] = static_cast<double>(calls);
}

const Pairs* PairedTiming::Find(const std::string& name) const {
    const auto found = pairs_.find(name);
    if (found == pairs_.end() || failed_.count(name) != 0) return nullptr;
    return &found->second;
}

std::vector<double> PairedTiming::Ratios(const Pairs& pairs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pairs.baseNanoseconds.size(); ++i)
        if (pairs.baseNanoseconds[i] > 0)
            ratios.push_back(pairs.measuredNanoseconds[i] / pairs.baseNanoseconds[i]);
    return ratios;
}

}  // namespace tessal::bench
