#pragma once

// The loop of the benchmarks that measure one conversion over a spread of inputs: each
// iteration takes the next input, round and round, so that no single value is measured.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace tessal::bench {

// Runs `measure` on the next of `inputs` once per iteration and keeps its result from
// being optimised away. The count of inputs is a power of two: the index wraps with a mask.
template <class Input, class Measure>
void MeasureOverInputs(benchmark::State& state, const std::vector<Input>& inputs, Measure measure) {
    const std::size_t mask = inputs.size() - 1;
    std::size_t i = 0;
    for (auto _ : state) {
        auto result = measure(inputs[i++ & mask]);
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace tessal::bench
