#pragma once

// Two ways of doing the same work timed in alternation, so that a ratio of their costs
// holds on a machine whose speed drifts: a block of calls of one, then a block of the
// other, on the same inputs, the order swapped from pair to pair. Each pair gives a
// ratio; the median of the ratios, with their quartiles, is the figure to quote. A drift
// slower than a pair (tens of milliseconds) slows both sides of it alike, and a pair hit
// by a burst of other work is one outlier among many.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessal::bench {

// One call, inputs made ready and outputs kept as a host keeps them; false when it did
// not get the answer it was scripted for.
using OneCall = std::function<bool()>;

// The pairs of one comparison: CPU time per call of each side, one entry per pair.
struct Pairs {
    std::vector<double> baseNanoseconds;
    std::vector<double> measuredNanoseconds;
};

// The quartiles of a sample (linear interpolation between order statistics).
struct Quartiles {
    double lower = 0.0;
    double median = 0.0;
    double upper = 0.0;
};
Quartiles QuartilesOf(std::vector<double> sample);

class PairedTiming {
public:
    // The body of a benchmark whose every iteration is one pair: `base` and `measured`,
    // each run as a block of calls long enough to time well (the block size is found the
    // first time, which also warms both up). The pairs are added to those kept under
    // `name`, so that the repetitions of a benchmark, run interleaved with the others',
    // spread its pairs over the whole run.
    void Run(benchmark::State& state, const std::string& name, const OneCall& base,
             const OneCall& measured);

    // The pairs kept under `name`; null when none were timed or a call failed.
    const Pairs* Find(const std::string& name) const;

    // measured ÷ base of each pair.
    static std::vector<double> Ratios(const Pairs& pairs);

private:
    std::map<std::string, Pairs> pairs_;
    std::map<std::string, long> blockCalls_;
    std::set<std::string> failed_;
};

}  // namespace tessal::bench
