/*
 * Gathers the session benchmarks' times while the console report is being printed, and at the end
 * writes Markdown tables below it. ReportRuns fills a map from benchmark name to times, and
 * Finalize reads it through SessionMedian. The pair timings come from the PairedTiming object
 * instead, looked up by the keys the header's helpers build, so the tables are complete only if
 * Finalize comes after the last run. A comparison with no usable pairs gets no row.
 */
#include "bench/ratio_report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

namespace tessal::bench {
namespace {

// Longer results are cut to the 63 characters that fit beside the terminator.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "3.74 [3.70–3.79] n=101": the median of the pairs' ratios, their quartiles, the count.
std::string RatioCell(const std::vector<double>& ratios, int decimals) {
    // With no ratios the quartiles are all zero, so the cell reads "0.00 [0.00–0.00] n=0" at two
    // decimals.
    const Quartiles q = QuartilesOf(ratios);
    return Fixed(q.median, decimals) + " [" + Fixed(q.lower, decimals) + "–" +
           Fixed(q.upper, decimals) + "] n=" + std::to_string(ratios.size());
}

// "<export>/<scale>" as the table's first two cells.
std::string ExportAndScaleCells(const std::string& exportAndScale) {
    // Splits at the last slash, so "a/b/10" gives the cells "a/b" and "10". A name without a slash
    // would fill both cells, as npos + 1 wraps to 0.
    const std::size_t slash = exportAndScale.rfind('/');
    return "| " + exportAndScale.substr(0, slash) + " | " + exportAndScale.substr(slash + 1) +
           " | ";
}

}  // namespace

// `timing` is kept by reference and read in Finalize: it must outlive the reporter, and pairs
// added after construction are seen.
RatioReport::RatioReport(std::vector<Comparison> comparisons, const PairedTiming& timing,
                         bool colour)
    : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular),
      comparisons_(std::move(comparisons)),
      timing_(timing) {}

void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // Keyed by the function name without arguments or repetition suffixes, which is what
        // Comparison::session has to match. The entry is created even when neither branch below
        // fills it.
        std::vector<double>& times = sessionNanoseconds_[run.run_name.function_name];
        // Each repetition's time, or, when only aggregates are reported, their median.
        if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
            // The accumulated time is in seconds over all iterations: 0.002 s over 1000 iterations
            // gives 2000 ns per call.
            times.push_back(run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations));
        } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
            // Replaces what was gathered, so the reported median stands alone and is not mixed
            // with single repetitions.
            times.assign(1, run.cpu_accumulated_time * 1e9 /
                                static_cast<double>(std::max<int64_t>(run.iterations, 1)));
        }
    }
}

// An entry may exist but be empty, which counts as not measured too.
double RatioReport::SessionMedian(const std::string& name) const {
    const auto found = sessionNanoseconds_.find(name);
    if (found == sessionNanoseconds_.end() || found->second.empty()) return -1.0;
    return QuartilesOf(found->second).median;
}

void RatioReport::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nRatio: median over n pairs of the export's CPU time ÷ the raw walk's, each pair "
           "the two run\nback to back on the same inputs, in turns; in brackets the quartiles "
           "of the pairs' ratios.\nExport and raw: median CPU time per call ÷ values read. "
           "Library cost per value:\n(export - raw - session) / values read.\n\n"
        << "| export | scale | values read | export ns/value | raw ns/value | ratio | "
           "session µs | library ns/value |\n"
        << "|---|---|---:|---:|---:|---|---:|---:|\n";
    // With medians of 5000 ns for the export, 2000 ns raw, a 1000 ns session and 100 values, the
    // row shows 50.0, 20.0 and a library cost of (5000 - 2000 - 1000) / 100 = 20.0. The ratio is
    // the median of the pairs' own ratios, so it need not equal 5000 / 2000 exactly.
    for (const Comparison& row : comparisons_) {
        const Pairs* pairs = timing_.Find(ExportVersusRaw(row.exportAndScale));
        if (pairs == nullptr || row.values <= 0) continue;
        const double exported = QuartilesOf(pairs->measuredNanoseconds).median;
        const double raw = QuartilesOf(pairs->baseNanoseconds).median;
        // A run filtered to some benchmarks may leave out the session's.
        const double session = SessionMedian(row.session);
        // Zero is a valid time; only the negative marker turns the two session cells into dashes.
        const bool sessionMeasured = session >= 0;
        out << ExportAndScaleCells(row.exportAndScale) << row.values << " | "
            << Fixed(exported / row.values, 1) << " | " << Fixed(raw / row.values, 1) << " | "
            << RatioCell(PairedTiming::Ratios(*pairs), 2) << " | "
            << (sessionMeasured ? Fixed(session / 1e3, 1) : "–") << " | "
            << (sessionMeasured ? Fixed((exported - raw - session) / row.values, 1) : "–")
            << " |\n";
    }
    // The face over the C interface beside the export it reaches: the difference is its
    // copies in and out.
    bool faceHeader = false;
    // Here the export is the base side and the face the measured one, the reverse of the export's
    // role above. Nothing is divided by `values`, so rows without a count are kept.
    for (const Comparison& row : comparisons_) {
        const Pairs* pairs = timing_.Find(FaceVersusExport(row.exportAndScale));
        if (pairs == nullptr) continue;
        if (!faceHeader) {
            out << "\nThe C++ face (tessal/portable.hpp over the C interface) beside the export, "
                   "timed in pairs\nthe same way: CPU time per call, medians over the pairs.\n\n"
                << "| export | scale | export µs | face µs | face / export | copies µs |\n"
                << "|---|---|---:|---:|---|---:|\n";
            // Set at the first row found, so a run without face pairs prints no empty table.
            faceHeader = true;
        }
        const double exported = QuartilesOf(pairs->baseNanoseconds).median;
        const double face = QuartilesOf(pairs->measuredNanoseconds).median;
        out << ExportAndScaleCells(row.exportAndScale) << Fixed(exported / 1e3, 1) << " | "
            << Fixed(face / 1e3, 1) << " | " << RatioCell(PairedTiming::Ratios(*pairs), 3) << " | "
            << Fixed((face - exported) / 1e3, 1) << " |\n";
    }
    out.flush();
}

}  // namespace tessal::bench
