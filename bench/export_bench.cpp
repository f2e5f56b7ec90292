// Each data export called as a host calls it, against the vendor simulator in scripted
// mode, beside a raw baseline: the same vendor queries made directly on the simulator's
// entry points, with every code, date and value of each record read once and summed. The
// time an export takes beyond its baseline is the library's: its session, and what it
// does with each value. A table of the ratios and of the library's cost per value ends
// the report.
//
// The C++ face over the C interface (tessal/portable.hpp), which hosts of another compiler
// call, is measured beside the export at the large scales ("<export>/<scale>/face"): its
// copies of the texts and containers into the C library and of the results back are its
// whole cost, shown in a second table.
//
// Both sides get their records from prepared layouts (sim::prepare), so that handing out a
// record costs the same small amount whatever its size; what copying records would cost
// the simulator is measured on its own ("simulator/...").
//
//   ./dev bench      (or, after a build with -DTESSAL_BENCHMARKS=ON:
//                     LD_LIBRARY_PATH=<build>/bin/vendor <build>/bin/export_bench)

#include <benchmark/benchmark.h>
#include <ext/stdio_sync_filebuf.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_report.h"
#include "bench/raw_vendor.h"
#include "bench/synthetic_market.h"
#include "platform/host.h"
#include "sim/sim_control.h"
#include "support/export_calls.h"
#include "support/vendor_queries.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/portable.hpp"
#include "vendor/session.h"

namespace tessal::bench {
namespace {

using Prepared = std::shared_ptr<const sim::PreparedRecord>;
namespace portable = tessal::portable;

using testing::DataExport;
using testing::Outputs;
namespace queries = testing::queries;

constexpr char kAccount[] = "acct";
constexpr char kPassword[] = "pw";
constexpr char kHistoryWindowStart[] = "2024-02-15";  // two months before the valuation date
constexpr char kCloseWindowStart[] = "2014-01-01";
constexpr int kHistoryRowsRead = 30;

// The text arguments of the export: the simulated market's codes and dates.
std::vector<std::string> Arguments(DataExport id, const char* startDate) {
    return testing::argumentsFor(id, {{"account", kAccount},
                                      {"password", kPassword},
                                      {"startDate", startDate},
                                      {"tradeDate", kValuationDate},
                                      {"endDate", kValuationDate},
                                      {"valuationDate", kValuationDate},
                                      {"underlying", kOptionUnderlying},
                                      {"stockCode", kStockCode},
                                      {"codes", kStockCode},
                                      {"reserved", ""}});
}

RawVendor* rawVendor = nullptr;  // loaded in main, for the whole run

// Queues one reply per prepared record and empties the simulator's call log, so neither
// grows over the iterations. Both sides of every comparison do this before each call.
void Script(const std::vector<Prepared>& replies) {
    sim::State& state = sim::state();
    state.calls.clear();
    for (const Prepared& record : replies) state.replies.push_back(sim::ok(record));
}

// Stops the benchmark when a call did not get the answer it was scripted for.
bool Failed(benchmark::State& state, int status) {
    if (status == tessal::kOk && sim::state().replies.empty() &&
        sim::state().unexpectedQueries == 0)
        return false;
    state.SkipWithError(("status " + std::to_string(status) + " or script not used up").c_str());
    return true;
}

void SetValuesRead(benchmark::State& state, int values) { state.counters["values"] = values; }

// One way of calling an export: the adapter's own function, or the face's.
using Call = std::function<int(DataExport, std::vector<std::string>&&, Outputs&)>;

int CallDirect(DataExport id, std::vector<std::string>&& texts, Outputs& outputs) {
    return testing::callDataExport(id, std::move(texts), outputs);
}

// Calls the export once per iteration, as a host calls it, into the same containers; an
// export that appends gets them emptied first, so that they do not grow over the run.
void CallExport(benchmark::State& state, DataExport id, const char* startDate,
                const std::vector<Prepared>& script, Outputs& outputs, bool appends,
                const Call& call = CallDirect) {
    const std::vector<std::string> arguments = Arguments(id, startDate);
    for (auto _ : state) {
        Script(script);
        if (appends) {
            outputs.dates.clear();
            outputs.numbers.clear();
            outputs.rows.clear();
        }
        std::vector<std::string> texts = arguments;
        const int status = call(id, std::move(texts), outputs);
        if (Failed(state, status)) break;
    }
}

std::vector<Prepared> PreparedAll(const std::vector<sim::Record>& records) {
    std::vector<Prepared> prepared;
    for (const sim::Record& record : records) prepared.push_back(sim::prepare(record));
    return prepared;
}

// --- The bond universe -------------------------------------------------------------------

std::vector<Prepared> UniverseScript(int bonds) {
    const BondUniverse universe = MakeBondUniverse(bonds);
    return PreparedAll({universe.shanghaiList, universe.shenzhenList, universe.details});
}

// Two list values and fourteen details per bond.
int UniverseValues(int bonds) { return bonds * 16; }

void UniverseExport(benchmark::State& state, int bonds) {
    Outputs outputs;
    CallExport(state, DataExport::kConvertibleBondData, "", UniverseScript(bonds), outputs, false);
    SetValuesRead(state, UniverseValues(bonds));
}

void UniverseFace(benchmark::State& state, int bonds) {
    Outputs outputs;
    CallExport(state, DataExport::kConvertibleBondData, "", UniverseScript(bonds), outputs, false,
               [](DataExport, std::vector<std::string>&& t, Outputs& o) {
                   return portable::get_ConvertibleBondData_FromChoice(t[0], t[1], t[2], t[3],
                                                                       o.scalar, o.rows, o.texts);
               });
    SetValuesRead(state, UniverseValues(bonds));
}

void UniverseRaw(benchmark::State& state, int bonds) {
    const std::vector<Prepared> script = UniverseScript(bonds);
    const std::string indicators = queries::bondIndicators();
    RawVendor& vendor = *rawVendor;
    for (auto _ : state) {
        Script(script);
        double sum = 0.0;
        std::string codes;
        for (const char* list : {queries::kShanghaiBondList, queries::kShenzhenBondList}) {
            const EQDATA* record = vendor.sector(list, kValuationDate);
            sum += WalkRecordJoiningCodes(*record, CodesFrom::kFirstIndicator, codes);
            vendor.release(record);
        }
        const EQDATA* details =
            vendor.css(codes, indicators.c_str(), queries::bondOptions(kValuationDate));
        sum += WalkRecord(*details);
        vendor.release(details);
        benchmark::DoNotOptimize(sum);
    }
    SetValuesRead(state, UniverseValues(bonds));
}

// --- The option chain --------------------------------------------------------------------

std::vector<Prepared> OptionScript(int options) {
    const OptionChain chain = MakeOptionChain(options);
    return PreparedAll({chain.list, chain.values, chain.snapshot, chain.snapshot, chain.snapshot});
}

int OptionValues(int options) { return options * 7 + 3; }

void OptionExport(benchmark::State& state, int options) {
    Outputs outputs;
    CallExport(state, DataExport::kOptionData, kOptionStartDate, OptionScript(options), outputs,
               false);
    SetValuesRead(state, OptionValues(options));
}

void OptionRaw(benchmark::State& state, int options) {
    const std::vector<Prepared> script = OptionScript(options);
    const std::string trade = kValuationDate;
    const std::string start = kOptionStartDate;
    RawVendor& vendor = *rawVendor;
    for (auto _ : state) {
        Script(script);
        double sum = 0.0;
        std::string codes;
        const EQDATA* list = vendor.sector(kOptionSector, trade);
        sum += WalkRecordJoiningCodes(*list, CodesFrom::kCodeList, codes);
        vendor.release(list);
        const EQDATA* values = vendor.css(codes, queries::kOptionIndicators, "Tradedate=" + trade);
        sum += WalkRecord(*values);
        vendor.release(values);
        for (const auto& [indicator, queryOptions] :
             {std::pair<const char*, std::string>{"CLOSE", "Tradedate=" + trade + ",AdjustFlag=1"},
              {"ANNUSTDEV",
               "StartDate=" + start + ",EndDate=" + trade + ",ComputingCycle=1,CalcType=2"},
              {"CLOSE", "Tradedate=" + start + ",AdjustFlag=1"}}) {
            const EQDATA* snapshot = vendor.css(kOptionUnderlying, indicator, queryOptions);
            sum += WalkRecord(*snapshot);
            vendor.release(snapshot);
        }
        benchmark::DoNotOptimize(sum);
    }
    SetValuesRead(state, OptionValues(options));
}

// --- One bond's update -------------------------------------------------------------------

std::vector<Prepared> UpdateScript(int dates) {
    const sim::Record payYear = MakePayYear();
    return PreparedAll({MakeStockHistory(dates), payYear, payYear, payYear});
}

// The export reads the last 30 dates of the history, three values each, and two values of
// each pay year.
int UpdateValues(int dates) { return std::min(dates, kHistoryRowsRead) * 3 + 6; }

void UpdateExport(benchmark::State& state, int dates) {
    Outputs outputs;
    CallExport(state, DataExport::kEachConvertibleBond, "", UpdateScript(dates), outputs, true);
    SetValuesRead(state, UpdateValues(dates));
}

void UpdateRaw(benchmark::State& state, int dates) {
    const std::vector<Prepared> script = UpdateScript(dates);
    const std::string stock = kStockCode;
    const std::string payYearOptions[] = {queries::payYearOptions(2023),
                                          queries::payYearOptions(2022),
                                          queries::payYearOptions(2021)};
    RawVendor& vendor = *rawVendor;
    for (auto _ : state) {
        Script(script);
        double sum = 0.0;
        const EQDATA* history = vendor.csd(stock, queries::kHistoryIndicators, kHistoryWindowStart,
                                           kValuationDate, queries::kHistoryOptions);
        sum += WalkRecord(*history);
        vendor.release(history);
        for (const std::string& options : payYearOptions) {
            const EQDATA* payYear = vendor.css(stock, queries::kDividendIndicators, options);
            sum += WalkRecord(*payYear);
            vendor.release(payYear);
        }
        benchmark::DoNotOptimize(sum);
    }
    SetValuesRead(state, UpdateValues(dates));
}

// --- Equity closes -----------------------------------------------------------------------

void EquityExport(benchmark::State& state, int dates) {
    Outputs outputs;
    CallExport(state, DataExport::kEquityCloseData, kCloseWindowStart,
               PreparedAll({MakeCloseHistory(dates)}), outputs, true);
    SetValuesRead(state, dates);
}

void EquityFace(benchmark::State& state, int dates) {
    Outputs outputs;
    std::vector<portable::Date> faceDates;
    CallExport(state, DataExport::kEquityCloseData, kCloseWindowStart,
               PreparedAll({MakeCloseHistory(dates)}), outputs, true,
               [&faceDates](DataExport, std::vector<std::string>&& t, Outputs& o) {
                   faceDates.clear();  // as the export's benchmark empties its dates
                   return portable::get_EquityCloseData_FromChoice(t[0], t[1], t[2], t[3], t[4],
                                                                   faceDates, o.numbers);
               });
    SetValuesRead(state, dates);
}

void SpecificFace(benchmark::State& state, int dates, int requested) {
    Outputs outputs;
    std::vector<portable::Date> faceRequested;
    for (const Date& d : MakeRequestedDates(dates, requested))
        faceRequested.push_back({d.year, d.month, d.day, d.serial});
    CallExport(state, DataExport::kSpecificEquityCloseData, kCloseWindowStart,
               PreparedAll({MakeCloseHistory(dates)}), outputs, false,
               [&faceRequested](DataExport, std::vector<std::string>&& t, Outputs& o) {
                   return portable::get_SpecificEquityCloseData_FromChoice(
                       t[0], t[1], t[2], t[3], t[4], faceRequested, o.numbers);
               });
    SetValuesRead(state, dates);
}

void SpecificExport(benchmark::State& state, int dates, int requested) {
    Outputs outputs;
    outputs.requestedDates = MakeRequestedDates(dates, requested);
    CallExport(state, DataExport::kSpecificEquityCloseData, kCloseWindowStart,
               PreparedAll({MakeCloseHistory(dates)}), outputs, false);
    SetValuesRead(state, dates);
}

// The baseline of both equity exports: one time series, walked.
void CloseHistoryRaw(benchmark::State& state, int dates) {
    const std::vector<Prepared> script = PreparedAll({MakeCloseHistory(dates)});
    const std::string stock = kStockCode;
    RawVendor& vendor = *rawVendor;
    for (auto _ : state) {
        Script(script);
        const EQDATA* history =
            vendor.csd(stock, "CLOSE", kCloseWindowStart, kValuationDate, queries::kCloseOptions);
        double sum = WalkRecord(*history);
        vendor.release(history);
        benchmark::DoNotOptimize(sum);
    }
    SetValuesRead(state, dates);
}

// --- The session -------------------------------------------------------------------------

// What every export call does before its first query: load and bind the vendor library,
// register the callback, log in with the default user file (the simulator accepts it).
// The exports that leave the session open keep their load; the bond universe stops the
// session and drops its load on every exit.
void SessionOpen(benchmark::State& state, bool close) {
    const std::string account = kAccount, password = kPassword;
    for (auto _ : state) {
        sim::state().calls.clear();
        vendor::ChoiceSession session;
        const int status = session.openSession(
            vendor::Credentials<vendor::LoginCascade::kWithDirectoryRetries>{account, password},
            false);
        if (close) session.closeSession();
        if (Failed(state, status)) break;
    }
}

// --- The simulator -----------------------------------------------------------------------

// Handing out the details of the bond universe, copied from a script record as the tests
// script it, and from a prepared layout as the benchmarks above do.
void SimulatorHandOut(benchmark::State& state, int bonds, bool prepared) {
    const sim::Record details = MakeBondUniverse(bonds).details;
    const Prepared layout = sim::prepare(details);
    const std::string indicators = queries::bondIndicators();
    RawVendor& vendor = *rawVendor;
    for (auto _ : state) {
        sim::state().calls.clear();
        sim::state().replies.push_back(prepared ? sim::ok(layout) : sim::ok(details));
        const EQDATA* record = vendor.css("codes", indicators.c_str(), "options");
        vendor.release(record);
    }
    SetValuesRead(state, bonds * 14);
}

// Every comparison, in pairs, with the session benchmark that belongs to each export.
std::vector<std::pair<std::string, std::string>> RegisterAll() {
    using Body = std::function<void(benchmark::State&)>;
    std::vector<std::pair<std::string, std::string>> sessionOf;
    const auto pair = [&](const std::string& name, const char* session, Body exported, Body raw) {
        benchmark::RegisterBenchmark((name + "/export").c_str(), exported)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/raw").c_str(), raw)->Unit(benchmark::kMicrosecond);
        sessionOf.emplace_back(name, session);
    };
    // A body that runs `run` at `size`.
    const auto at = [](void (*run)(benchmark::State&, int), int size) -> Body {
        return [run, size](benchmark::State& s) { run(s, size); };
    };
    const char* open = "session/open";
    const char* openClose = "session/open+close";
    // The face beside the export, at the large scales.
    const auto face = [](const std::string& name, Body body) {
        benchmark::RegisterBenchmark((name + "/face").c_str(), body)->Unit(benchmark::kMicrosecond);
    };
    for (const int bonds : {500, 5000})
        pair("get_ConvertibleBondData/" + std::to_string(bonds), openClose,
             at(UniverseExport, bonds), at(UniverseRaw, bonds));
    face("get_ConvertibleBondData/5000", at(UniverseFace, 5000));
    pair("get_OptionData/400", open, at(OptionExport, 400), at(OptionRaw, 400));
    for (const int dates : {30, 1000})
        pair("update_EachConvertibleBond/" + std::to_string(dates), open, at(UpdateExport, dates),
             at(UpdateRaw, dates));
    pair("get_EquityCloseData/2500", open, at(EquityExport, 2500), at(CloseHistoryRaw, 2500));
    face("get_EquityCloseData/2500", at(EquityFace, 2500));
    face("get_SpecificEquityCloseData/2500x2500",
         [](benchmark::State& s) { SpecificFace(s, 2500, 2500); });
    for (const int requested : {250, 2500}) {
        pair(
            "get_SpecificEquityCloseData/2500x" + std::to_string(requested), open,
            [requested](benchmark::State& s) { SpecificExport(s, 2500, requested); },
            [](benchmark::State& s) { CloseHistoryRaw(s, 2500); });
    }
    benchmark::RegisterBenchmark(open, [](benchmark::State& s) {
        SessionOpen(s, false);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(openClose, [](benchmark::State& s) {
        SessionOpen(s, true);
    })->Unit(benchmark::kMicrosecond);
    for (const bool prepared : {false, true}) {
        benchmark::RegisterBenchmark(
            prepared ? "simulator/hand_out_prepared/5000" : "simulator/hand_out_copied/5000",
            [prepared](benchmark::State& s) { SimulatorHandOut(s, 5000, prepared); })
            ->Unit(benchmark::kMicrosecond);
    }
    return sessionOf;
}

}  // namespace
}  // namespace tessal::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    tessal::bench::RawVendor vendor;
    if (!vendor.loaded()) {
        std::fprintf(stderr,
                     "export_bench: cannot load the vendor simulator " TESSAL_VENDOR_FILE_NAME
                     "; run with LD_LIBRARY_PATH=" TESSAL_SIM_DIR " (./dev bench does)\n");
        return 1;
    }
    tessal::bench::rawVendor = &vendor;
    sim::resetScript();

    // The exports write their login lines to standard output: they go to the null device,
    // and the report to what standard output was.
    std::FILE* nullDevice = tessal::host::nullDevice("wb");
    if (nullDevice == nullptr) {
        std::perror("export_bench: opening the null device");
        return 1;
    }
    tessal::host::Redirect quiet(stdout, nullDevice);
    std::fclose(nullDevice);
    std::FILE* console = quiet.original();
    if (console == nullptr) {
        std::perror("export_bench: redirecting standard output");
        return 1;
    }
    __gnu_cxx::stdio_sync_filebuf<char> consoleBuffer(console);
    std::ostream consoleStream(&consoleBuffer);

    tessal::bench::RatioReport report(tessal::bench::RegisterAll(),
                                      tessal::host::isTerminal(console));
    report.SetOutputStream(&consoleStream);
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    return 0;
}
