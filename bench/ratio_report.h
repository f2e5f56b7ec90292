#pragma once

// The console report of the export benchmarks, followed by two tables made from the timed
// pairs (bench/paired_timing.h): each export beside its raw baseline, and the C++ face
// beside the export it reaches. Every ratio is the median of the per-pair ratios, with
// their quartiles and the number of pairs.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/paired_timing.h"

namespace tessal::bench {

// One row of the first table: "<export>/<scale>", whose pairs are kept under
// "<export>/<scale>/export:raw"; the session benchmark whose time is part of every call of
// the export; the values an export call reads. A face row's pairs are kept under
// "<export>/<scale>/face:export".
struct Comparison {
    std::string exportAndScale;
    std::string session;
    int values = 0;
};

inline std::string ExportVersusRaw(const std::string& exportAndScale) {
    return exportAndScale + "/export:raw";
}
inline std::string FaceVersusExport(const std::string& exportAndScale) {
    return exportAndScale + "/face:export";
}

class RatioReport : public benchmark::ConsoleReporter {
public:
    // `comparisons` in the order of the table; `colour`: the console report in colours.
    RatioReport(std::vector<Comparison> comparisons, const PairedTiming& timing, bool colour);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    // Median CPU time of a session benchmark's repetitions, in nanoseconds per call;
    // negative when not measured.
    double SessionMedian(const std::string& name) const;

    std::vector<Comparison> comparisons_;
    const PairedTiming& timing_;
    std::map<std::string, std::vector<double>> sessionNanoseconds_;
};

}  // namespace tessal::bench
