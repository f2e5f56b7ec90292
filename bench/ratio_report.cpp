#include "bench/ratio_report.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

namespace tessal::bench {
namespace {

constexpr char kExportSuffix[] = "/export";

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

RatioReport::RatioReport(std::vector<std::pair<std::string, std::string>> sessionOf, bool colour)
    : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular), sessionOf_(std::move(sessionOf)) {}

void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const std::string name = run.run_name.function_name;
        Measured& m = measured_[name];
        // The spread aggregates (standard deviation, variation) carry 0 for the counter.
        const auto values = run.counters.find("values");
        if (values != run.counters.end() &&
            (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
            m.values = values->second.value;
        if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
            m.nanoseconds.push_back(run.cpu_accumulated_time * 1e9 /
                                    static_cast<double>(run.iterations));
        } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
            m.medianFromAggregate = run.cpu_accumulated_time * 1e9 /
                                    static_cast<double>(std::max<int64_t>(run.iterations, 1));
        }
    }
}

double RatioReport::Median(const std::string& name) const {
    const auto found = measured_.find(name);
    if (found == measured_.end()) return -1.0;
    std::vector<double> times = found->second.nanoseconds;
    if (times.empty()) return found->second.medianFromAggregate;
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
}

void RatioReport::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\nMedian CPU time of the repetitions. Library cost per value: (export - raw - "
           "session) / values read.\n\n"
        << "| export | scale | values read | export µs | raw µs | ratio | session µs | "
           "library ns/value |\n"
        << "|---|---|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& [pair, sessionName] : sessionOf_) {
        const double exported = Median(pair + kExportSuffix);
        const double raw = Median(pair + "/raw");
        const double session = Median(sessionName);
        const auto found = measured_.find(pair + kExportSuffix);
        const double values = found != measured_.end() ? found->second.values : 0.0;
        if (exported < 0 || raw <= 0 || session < 0 || values <= 0) continue;
        const std::size_t slash = pair.rfind('/');
        out << "| " << pair.substr(0, slash) << " | " << pair.substr(slash + 1) << " | "
            << Fixed(values, 0) << " | " << Fixed(exported / 1e3, 1) << " | " << Fixed(raw / 1e3, 1)
            << " | " << Fixed(exported / raw, 2) << " | " << Fixed(session / 1e3, 1) << " | "
            << Fixed((exported - raw - session) / values, 1) << " |\n";
    }
    // The face over the C interface beside the export it reaches: the difference is its
    // copies in and out.
    bool faceHeader = false;
    for (const auto& each : sessionOf_) {
        const std::string& pair = each.first;
        const double exported = Median(pair + kExportSuffix);
        const double face = Median(pair + "/face");
        if (exported <= 0 || face < 0) continue;
        if (!faceHeader) {
            out << "\nThe C++ face (tessal/portable.hpp over the C interface) beside the "
                   "export.\n\n"
                << "| export | scale | export µs | face µs | face / export | copies µs |\n"
                << "|---|---|---:|---:|---:|---:|\n";
            faceHeader = true;
        }
        const std::size_t slash = pair.rfind('/');
        out << "| " << pair.substr(0, slash) << " | " << pair.substr(slash + 1) << " | "
            << Fixed(exported / 1e3, 1) << " | " << Fixed(face / 1e3, 1) << " | "
            << Fixed(face / exported, 3) << " | " << Fixed((face - exported) / 1e3, 1) << " |\n";
    }
    out.flush();
}

}  // namespace tessal::bench
