// Each data export called as a host calls it, against the vendor simulator in scripted
// mode, beside a raw baseline: the same vendor queries made directly on the simulator's
// entry points, with every code, date and value of each record read once and summed. The
// time an export takes beyond its baseline is the library's: its session, and what it
// does with each value. The two are timed in pairs, back to back in turns
// ("<export>/<scale>/export:raw", bench/paired_timing.h); a table of the ratios and of the
// library's cost per value ends the report.
//
// The C++ face over the C interface (tessal/portable.hpp), which hosts of another compiler
// call, is timed in pairs with the export at the large scales
// ("<export>/<scale>/face:export"): its copies of the texts and containers into the C
// library and of the results back are its whole cost, shown in a second table.
//
// Both sides get their records from prepared layouts (sim::prepare), so that handing out a
// record costs the same small amount whatever its size; what copying records would cost
// the simulator is measured on its own ("simulator/...").
//
//   ./dev bench      (or, after a build with -DTESSAL_BENCHMARKS=ON:
//                     LD_LIBRARY_PATH=<build>/bin/vendor <build>/bin/export_bench
//                         --benchmark_enable_random_interleaving=true)

#include <benchmark/benchmark.h>
#include <ext/stdio_sync_filebuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired_timing.h"
#include "bench/ratio_report.h"
#include "bench/raw_vendor.h"
#include "bench/synthetic_market.h"
#include "binding/login.h"
#include "platform/host.h"
#include "sim/sim_control.h"
#include "support/export_calls.h"
#include "support/vendor_queries.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/portable.hpp"

namespace tessal::bench {
namespace {

using Prepared = std::shared_ptr<const sim::PreparedRecord>;
// The answers of one call, in order; a copy shares the records.
using Replies = std::vector<Prepared>;
namespace portable = tessal::portable;

using testing::DataExport;
using testing::Outputs;
namespace queries = testing::queries;

constexpr char kAccount[] = "acct";
constexpr char kPassword[] = "pw";
constexpr char kHistoryWindowStart[] = "2024-02-15";  // two months before the valuation date
constexpr char kCloseWindowStart[] = "2014-01-01";
constexpr int kHistoryRowsRead = 30;
constexpr int kCloseHistoryDates = 2500;  // of the equity exports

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
// grows over the run. Both sides of every comparison do this before each call.
void Script(const Replies& replies) {
    sim::State& state = sim::state();
    state.calls.clear();
    for (const Prepared& record : replies) state.replies.push_back(sim::ok(record));
}

// Whether a call got the answer it was scripted for.
bool Answered(int status) {
    return status == tessal::kOk && sim::state().replies.empty() &&
           sim::state().unexpectedQueries == 0;
}

// One way of calling an export: the adapter's own function, or the face's.
using Call = std::function<int(DataExport, std::vector<std::string>&&, Outputs&)>;

int CallDirect(DataExport id, std::vector<std::string>&& texts, Outputs& outputs) {
    return testing::callDataExport(id, std::move(texts), outputs);
}

// A call of the export as a host makes it, into the same containers every time; an
// export that appends gets them emptied first, so that they do not grow over the run.
OneCall ExportCall(DataExport id, const char* startDate, Replies script, bool appends,
                   Call call = CallDirect, Outputs outputs = {}) {
    return [id, script = std::move(script), appends, call = std::move(call),
            outputs = std::move(outputs), arguments = Arguments(id, startDate)]() mutable {
        Script(script);
        if (appends) {
            outputs.dates.clear();
            outputs.numbers.clear();
            outputs.rows.clear();
        }
        std::vector<std::string> texts = arguments;
        return Answered(call(id, std::move(texts), outputs));
    };
}

Replies PreparedAll(const std::vector<sim::RecordContents>& records) {
    Replies prepared;
    for (const sim::RecordContents& record : records) prepared.push_back(sim::prepare(record));
    return prepared;
}

// --- The bond universe -------------------------------------------------------------------

Replies UniverseScript(int bonds) {
    const BondUniverse universe = MakeBondUniverse(bonds);
    return PreparedAll({universe.shanghaiList, universe.shenzhenList, universe.details});
}

// Two list values and fourteen details per bond.
int UniverseValues(int bonds) { return bonds * 16; }

OneCall UniverseExport(const Replies& script) {
    return ExportCall(DataExport::kConvertibleBondData, "", script, false);
}

OneCall UniverseFace(const Replies& script) {
    return ExportCall(DataExport::kConvertibleBondData, "", script, false,
                      [](DataExport, std::vector<std::string>&& t, Outputs& o) {
                          return portable::get_ConvertibleBondData_FromChoice(
                              t[0], t[1], t[2], t[3], o.scalar, o.rows, o.texts);
                      });
}

OneCall UniverseRaw(const Replies& script) {
    return [script, indicators = queries::bondIndicators()] {
        RawVendor& vendor = *rawVendor;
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
        return sim::state().replies.empty();
    };
}

// --- The option chain --------------------------------------------------------------------

Replies OptionScript(int options) {
    const OptionChain chain = MakeOptionChain(options);
    return PreparedAll({chain.list, chain.values, chain.snapshot, chain.snapshot, chain.snapshot});
}

int OptionValues(int options) { return options * 7 + 3; }

OneCall OptionExport(const Replies& script) {
    return ExportCall(DataExport::kOptionData, kOptionStartDate, script, false);
}

OneCall OptionRaw(const Replies& script) {
    return [script, trade = std::string(kValuationDate), start = std::string(kOptionStartDate)] {
        RawVendor& vendor = *rawVendor;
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
        return sim::state().replies.empty();
    };
}

// --- One bond's update -------------------------------------------------------------------

Replies UpdateScript(int dates) {
    const sim::RecordContents payYear = MakePayYear();
    return PreparedAll({MakeStockHistory(dates), payYear, payYear, payYear});
}

// The export reads the last 30 dates of the history, three values each, and two values of
// each pay year.
int UpdateValues(int dates) { return std::min(dates, kHistoryRowsRead) * 3 + 6; }

OneCall UpdateExport(const Replies& script) {
    return ExportCall(DataExport::kEachConvertibleBond, "", script, true);
}

OneCall UpdateRaw(const Replies& script) {
    return [script, stock = std::string(kStockCode),
            payYearOptions = std::vector<std::string>{queries::payYearOptions(2023),
                                                      queries::payYearOptions(2022),
                                                      queries::payYearOptions(2021)}] {
        RawVendor& vendor = *rawVendor;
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
        return sim::state().replies.empty();
    };
}

// --- Equity closes -----------------------------------------------------------------------

OneCall EquityExport(const Replies& script) {
    return ExportCall(DataExport::kEquityCloseData, kCloseWindowStart, script, true);
}

OneCall EquityFace(const Replies& script) {
    return ExportCall(DataExport::kEquityCloseData, kCloseWindowStart, script, true,
                      [faceDates = std::vector<portable::Date>()](
                          DataExport, std::vector<std::string>&& t, Outputs& o) mutable {
                          faceDates.clear();  // as the export's call empties its dates
                          return portable::get_EquityCloseData_FromChoice(
                              t[0], t[1], t[2], t[3], t[4], faceDates, o.numbers);
                      });
}

OneCall SpecificExport(const Replies& script, int dates, int requested) {
    Outputs outputs;
    outputs.requestedDates = MakeRequestedDates(dates, requested);
    return ExportCall(DataExport::kSpecificEquityCloseData, kCloseWindowStart, script, false,
                      CallDirect, std::move(outputs));
}

OneCall SpecificFace(const Replies& script, int dates, int requested) {
    std::vector<portable::Date> faceRequested;
    for (const Date& d : MakeRequestedDates(dates, requested))
        faceRequested.push_back({d.year, d.month, d.day, d.serial});
    return ExportCall(DataExport::kSpecificEquityCloseData, kCloseWindowStart, script, false,
                      [faceRequested = std::move(faceRequested)](
                          DataExport, std::vector<std::string>&& t, Outputs& o) {
                          return portable::get_SpecificEquityCloseData_FromChoice(
                              t[0], t[1], t[2], t[3], t[4], faceRequested, o.numbers);
                      });
}

// The baseline of both equity exports: one time series, walked.
Replies CloseHistoryScript(int dates) { return PreparedAll({MakeCloseHistory(dates)}); }

OneCall CloseHistoryRaw(const Replies& script) {
    return [script, stock = std::string(kStockCode)] {
        RawVendor& vendor = *rawVendor;
        Script(script);
        const EQDATA* history =
            vendor.csd(stock, "CLOSE", kCloseWindowStart, kValuationDate, queries::kCloseOptions);
        double sum = WalkRecord(*history);
        vendor.release(history);
        benchmark::DoNotOptimize(sum);
        return sim::state().replies.empty();
    };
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
        binding::VendorLogin login;
        const int status = login.open(
            binding::Credentials<binding::LoginCascade::kWithDirectoryRetries>{account, password},
            false);
        if (close) login.close();
        if (!Answered(status)) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            break;
        }
    }
}

// --- The simulator -----------------------------------------------------------------------

// Handing out the details of the bond universe, copied from a script record as the tests
// script it, and from a prepared layout as the benchmarks above do.
void SimulatorHandOut(benchmark::State& state, int bonds, bool prepared) {
    const sim::RecordContents details = MakeBondUniverse(bonds).details;
    const Prepared layout = sim::prepare(details);
    const std::string indicators = queries::bondIndicators();
    RawVendor& vendor = *rawVendor;
    for (auto _ : state) {
        sim::state().calls.clear();
        sim::state().replies.push_back(prepared ? sim::ok(layout) : sim::ok(details));
        const EQDATA* record = vendor.css("codes", indicators.c_str(), "options");
        vendor.release(record);
    }
    state.counters["values"] = bonds * 14;
}

// Pairs per comparison: kRepetitions runs of kPairsPerRepetition pairs each. Run with
// --benchmark_enable_random_interleaving=true (./dev bench does), every comparison's
// repetitions are spread over the whole run among the others', so that a spell of load
// on the machine falls on all of them alike rather than on one.
constexpr int kRepetitions = 12;
constexpr int kPairsPerRepetition = 10;

PairedTiming timing;  // every comparison's pairs, for the report

// Every comparison, in the order of the tables, and the session benchmarks they refer to;
// `brief`: one pair each, to show that they run.
std::vector<Comparison> RegisterAll(bool brief) {
    // Both sides of a comparison are made when it runs (so that a filtered run makes no
    // inputs it does not time), on one set of answers: the same inputs in the same memory.
    using Answers = std::function<Replies()>;
    using Make = std::function<OneCall(const Replies&)>;
    const auto compare = [brief](const std::string& name, Answers answers, Make base,
                                 Make measured) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, answers, base, measured](benchmark::State& s) {
                                         const Replies script = answers();
                                         timing.Run(s, name, base(script), measured(script));
                                     })
            ->Iterations(brief ? 1 : kPairsPerRepetition)
            ->Repetitions(brief ? 1 : kRepetitions)
            ->Unit(benchmark::kMillisecond);
    };
    std::vector<Comparison> comparisons;
    const auto exportAndRaw = [&](const std::string& name, const char* session, int values,
                                  Answers answers, Make exported, Make raw) {
        compare(ExportVersusRaw(name), answers, raw, exported);
        comparisons.push_back({name, session, values});
    };
    // The face beside the export, at the large scales.
    const auto faceAndExport = [&](const std::string& name, Answers answers, Make exported,
                                   Make face) {
        compare(FaceVersusExport(name), answers, exported, face);
    };
    // The answers `make` gives at `size`.
    const auto at = [](Replies (*make)(int), int size) -> Answers {
        return [make, size] { return make(size); };
    };
    const auto specific = [](int requested) -> Make {
        return [requested](const Replies& script) {
            return SpecificExport(script, kCloseHistoryDates, requested);
        };
    };
    const char* open = "session/open";
    const char* openClose = "session/open+close";
    for (const int bonds : {500, 5000}) {
        exportAndRaw("get_ConvertibleBondData/" + std::to_string(bonds), openClose,
                     UniverseValues(bonds), at(UniverseScript, bonds), UniverseExport, UniverseRaw);
    }
    exportAndRaw("get_OptionData/400", open, OptionValues(400), at(OptionScript, 400), OptionExport,
                 OptionRaw);
    for (const int dates : {30, 1000}) {
        exportAndRaw("update_EachConvertibleBond/" + std::to_string(dates), open,
                     UpdateValues(dates), at(UpdateScript, dates), UpdateExport, UpdateRaw);
    }
    const Answers closes = at(CloseHistoryScript, kCloseHistoryDates);
    exportAndRaw("get_EquityCloseData/2500", open, kCloseHistoryDates, closes, EquityExport,
                 CloseHistoryRaw);
    for (const int requested : {250, 2500}) {
        exportAndRaw("get_SpecificEquityCloseData/2500x" + std::to_string(requested), open,
                     kCloseHistoryDates, closes, specific(requested), CloseHistoryRaw);
    }
    faceAndExport("get_ConvertibleBondData/5000", at(UniverseScript, 5000), UniverseExport,
                  UniverseFace);
    faceAndExport("get_EquityCloseData/2500", closes, EquityExport, EquityFace);
    faceAndExport(
        "get_SpecificEquityCloseData/2500x2500", closes, specific(2500),
        [](const Replies& script) { return SpecificFace(script, kCloseHistoryDates, 2500); });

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
    return comparisons;
}

}  // namespace
}  // namespace tessal::bench

int main(int argc, char** argv) {
    // --brief: every benchmark once, briefly (with --benchmark_min_time), its times unread:
    // the bench build's test that it runs.
    const bool brief = argc > 1 && std::strcmp(argv[argc - 1], "--brief") == 0;
    if (brief) --argc;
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

    tessal::bench::RatioReport report(tessal::bench::RegisterAll(brief), tessal::bench::timing,
                                      tessal::host::isTerminal(console));
    report.SetOutputStream(&consoleStream);
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    return 0;
}
