#pragma once

// The console report of the export benchmarks, followed by a table that sets each export
// beside its raw baseline: benchmarks named "<export>/<scale>/export" and
// "<export>/<scale>/raw", and the session benchmark whose name is registered for the
// export, give one row each; "<export>/<scale>/face", the C++ face's call of the same
// export, gives a row of a second table beside "<export>/<scale>/export".

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessal::bench {

class RatioReport : public benchmark::ConsoleReporter {
public:
    // `sessionOf` pairs each "<export>/<scale>", in the order of the table, with the name
    // of the session benchmark whose time is part of every call of that export.
    // `colour`: the console report in colours.
    RatioReport(std::vector<std::pair<std::string, std::string>> sessionOf, bool colour);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Measured {
        std::vector<double> nanoseconds;  // per iteration, one entry per repetition
        double medianFromAggregate = -1.0;
        double values = 0.0;
    };

    // Median over the repetitions, in nanoseconds per call; negative when not measured.
    double Median(const std::string& name) const;

    std::vector<std::pair<std::string, std::string>> sessionOf_;
    std::map<std::string, Measured> measured_;
};

}  // namespace tessal::bench
