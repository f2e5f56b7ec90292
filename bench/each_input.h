#pragma once

// The loop of a benchmark that measures one operation on a spread of prepared inputs,
// taken in turn so that nothing can be folded at compile time and no single input decides
// the time.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace tessal::bench {

// Runs `operation` on the next input at each iteration and keeps its result from being
// optimized away. The count of inputs is a power of two: the index wraps with a mask.
template <class Input, class Operation>
void RunOnEachInput(benchmark::State& state, const std::vector<Input>& inputs,
                    Operation operation) {
    const std::size_t mask = inputs.size() - 1;
    std::size_t i = 0;
    for (auto _ : state) {
        auto result = operation(inputs[i++ & mask]);
        benchmark::DoNotOptimize(result);
    }
}

}  // namespace tessal::bench
