// A desk's morning run on the simulated market's day, with the fake vendor's latency model
// standing in for a remote service: every underlying's option chain, the convertible-bond
// universe and every bond's stock history and dividend yield, once through the exports (the
// loop a host writes around them) and once through one session of the C interface. It
// prints, for each way, the logins, requests and values the vendor served and the wall
// time, and checks that both ways gave the same numbers, code by code.
//
//   ./dev bench     (or: LD_LIBRARY_PATH=<build>/bin/vendor <build>/bin/morning_bench
//                        [latency setting, default "on"])
//
// "brief" in place of the setting runs it on a market of a few bonds and options without a
// latency model, in a moment: the bench build's test that it runs and both ways agree.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "sim/latency.h"
#include "sim/market_size.h"
#include "sim/script.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/portable.hpp"
#include "tessal/tessal_c.h"

namespace {

constexpr char kAccount[] = "desk";
constexpr char kPassword[] = "pw";
constexpr char kTradeDate[] = "2024-03-15";
constexpr char kStartDate[] = "2024-02-15";

// Each code's result as the C++ face holds it.
using Chain = tessal::portable::OptionChain;
using Update = tessal::portable::BondUpdate;

// What one way of doing the run produced. The chains stand in the order of optionUnderlyings and
// the updates in the order of stockCodes, because differences pairs the two runs by position and
// names a code by its index.
struct MorningRun {
    std::vector<Chain> chains;
    int universeStatus = 0;
    std::vector<std::vector<double>> bondTerms;
    std::vector<std::vector<std::string>> bondInfo;
    std::vector<Update> updates;
};

struct Served {
    sim::ServiceCounts counts;
    double seconds = 0.0;
};

// The universe must already be in bondInfo, since the stock codes come from its records; an empty
// universe gives no codes and so no updates. A record too short to hold the stock code makes at()
// throw std::out_of_range.
std::vector<std::string> stockCodes(const MorningRun& run) {
    std::vector<std::string> codes;
    for (const auto& info : run.bondInfo) codes.push_back(info.at(tessal::kBondStockCode));
    return codes;
}

// The loop a host writes today: one export call per underlying and per bond.
MorningRun throughExports() {
    MorningRun run;
    for (const std::string& underlying : tessal::portable::optionUnderlyings()) {
        Chain chain;
        // The status is kept as part of the result rather than checked, so the loop goes on to the
        // next underlying whatever this call returned, and differences compares the statuses along
        // with the numbers.
        chain.status =
            get_OptionData_FromChoice(kAccount, kPassword, kStartDate, kTradeDate, underlying, "",
                                      chain.underlyingData, chain.optionRows);
        run.chains.push_back(std::move(chain));
    }
    double presetValue = 0.0;
    run.universeStatus = get_ConvertibleBondData_FromChoice(
        kAccount, kPassword, kTradeDate, "", presetValue, run.bondTerms, run.bondInfo);
    // Has to follow the universe call, whose bondInfo supplies the stocks to ask for.
    for (const std::string& stock : stockCodes(run)) {
        Update update;
        update.status = update_EachConvertibleBond_FromChoice(
            kAccount, kPassword, kTradeDate, stock, update.priceRows, update.dividendYield);
        run.updates.push_back(std::move(update));
    }
    return run;
}

// Copies the values out, so the C structure can be freed while the run keeps its numbers. With a
// count of zero the values pointer is not touched.
std::vector<double> numbers(const tessal_numbers& in) {
    return in.count == 0 ? std::vector<double>()
                         : std::vector<double>(in.values, in.values + in.count);
}
// Copies row by row. An empty row stays in place as an empty vector, so the later rows keep their
// positions for the comparison.
std::vector<std::vector<double>> rows(const tessal_number_rows& in) {
    std::vector<std::vector<double>> out;
    for (size_t i = 0; i < in.count; ++i)
        out.emplace_back(in.rows[i].values, in.rows[i].values + in.rows[i].count);
    return out;
}
// The texts borrow the characters of the strings and copy nothing: codes must outlive the result
// and stay unchanged while it is in use. That is why callers pass a named vector and not a
// temporary. The const_cast is there only because the C structure's pointer is not const.
std::vector<tessal_text> texts(const std::vector<std::string>& codes) {
    std::vector<tessal_text> out;
    for (const std::string& code : codes)
        out.push_back(tessal_text{const_cast<char*>(code.data()), code.size()});
    return out;
}

// Reports on standard error because measure sends standard output to the null device while the run
// is going on.
bool check(int status, const char* what) {
    if (status == TESSAL_OK) return true;
    std::fprintf(stderr, "morning_bench: %s returned %d\n", what, status);
    return false;
}

// The same run through one session.
bool throughSession(MorningRun& run) {
    tessal_session* session = nullptr;
    if (!check(tessal_session_open(kAccount, std::strlen(kAccount), kPassword,
                                   std::strlen(kPassword), nullptr, 0, nullptr, &session),
               "tessal_session_open"))
        return false;
    const std::vector<std::string> codes = tessal::portable::optionUnderlyings();
    const std::vector<tessal_text> underlyingTexts = texts(codes);
    // Zeroed at the start, as are the other result structures below, so that the copying loops and
    // the free calls meet a count of zero when nothing was filled in.
    tessal_option_chains chains{};
    bool ran =
        check(tessal_session_option_chains(session, kStartDate, std::strlen(kStartDate), kTradeDate,
                                           std::strlen(kTradeDate), underlyingTexts.data(),
                                           underlyingTexts.size(), &chains),
              "tessal_session_option_chains");
    for (size_t i = 0; ran && i < chains.count; ++i)
        run.chains.push_back(Chain{chains.items[i].status, numbers(chains.items[i].underlyingData),
                                   rows(chains.items[i].optionRows)});
    // Freed whether or not the call succeeded; the chains pushed above are copies and do not
    // depend on it.
    tessal_free_option_chains(&chains);

    double presetValue = 0.0;
    tessal_number_rows terms{};
    tessal_text_rows info{};
    // Once a step has failed, ran keeps the later requests from being made, while the copying and
    // freeing still run on the zeroed structures. Two statuses are at work here: the call's return
    // value decides whether the run goes on, and universeStatus is only recorded for the
    // comparison.
    ran =
        ran && check(tessal_session_bond_universe(session, kTradeDate, std::strlen(kTradeDate),
                                                  &run.universeStatus, &presetValue, &terms, &info),
                     "tessal_session_bond_universe");
    run.bondTerms = rows(terms);
    for (size_t i = 0; i < info.count; ++i) {
        std::vector<std::string> record;
        // Each text is built from its pointer and size, so it needs no terminating zero and keeps
        // any zero byte inside it.
        for (size_t j = 0; j < info.rows[i].count; ++j)
            record.emplace_back(info.rows[i].items[j].data, info.rows[i].items[j].size);
        run.bondInfo.push_back(std::move(record));
    }
    tessal_free_number_rows(&terms);
    tessal_free_text_rows(&info);

    // Held in a local until the updates call is over, because stockTexts points into these
    // strings.
    const std::vector<std::string> stocks = stockCodes(run);
    const std::vector<tessal_text> stockTexts = texts(stocks);
    tessal_bond_updates updates{};
    ran = ran && check(tessal_session_bond_updates(session, kTradeDate, std::strlen(kTradeDate),
                                                   stockTexts.data(), stockTexts.size(), &updates),
                       "tessal_session_bond_updates");
    for (size_t i = 0; ran && i < updates.count; ++i)
        run.updates.push_back(Update{updates.items[i].status, rows(updates.items[i].priceRows),
                                     updates.items[i].dividendYield});
    tessal_free_bond_updates(&updates);
    // The close stands to the left of && so that it happens even after a failed step; with ran
    // first, a failure would leave the session open.
    return check(tessal_session_close(session), "tessal_session_close") && ran;
}

// Bit for bit: == on doubles would take -0.0 for 0.0 and never a NaN for itself.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
    // The sizes are compared first, so memcmp reads the same number of bytes from both sides: two
    // vectors of 3 doubles compare 24 bytes. Empty vectors are settled before it, as their data()
    // may be null.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
bool same(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

// The codes whose results differ, named; empty when both runs are the same.
std::string differences(const MorningRun& a, const MorningRun& b) {
    // Collects the notes separated by commas: the first goes in bare and each later one after ",
    // ", as in "the universe, the number of updates".
    std::string found;
    const auto note = [&](const std::string& what) { found += (found.empty() ? "" : ", ") + what; };
    // Names the chains by index, which relies on a being the run through the exports: that loop
    // pushes exactly one chain per underlying, so codes[i] exists for each index of a.chains.
    const std::vector<std::string> codes = tessal::portable::optionUnderlyings();
    if (a.chains.size() != b.chains.size()) note("the number of chains");
    // Stops at the shorter of the two lists; a difference in length has been noted just above.
    for (size_t i = 0; i < a.chains.size() && i < b.chains.size(); ++i)
        if (a.chains[i].status != b.chains[i].status ||
            !same(a.chains[i].underlyingData, b.chains[i].underlyingData) ||
            !same(a.chains[i].optionRows, b.chains[i].optionRows))
            note("the chain of " + codes[i]);
    if (a.universeStatus != b.universeStatus || !same(a.bondTerms, b.bondTerms) ||
        a.bondInfo != b.bondInfo)
        note("the universe");
    if (a.updates.size() != b.updates.size()) note("the number of updates");
    // Taken from a for the same reason: its updates were made one per stock code, in this order.
    const std::vector<std::string> stocks = stockCodes(a);
    for (size_t i = 0; i < a.updates.size() && i < b.updates.size(); ++i) {
        const Update& x = a.updates[i];
        const Update& y = b.updates[i];
        if (x.status != y.status || !same(x.priceRows, y.priceRows) ||
            std::memcmp(&x.dividendYield, &y.dividendYield, sizeof(double)) != 0)
            note("the update of " + stocks[i]);
    }
    return found;
}

template <class Run>
Served measure(Run&& run) {
    // Starts the counts from zero, so that each way is charged only with its own logins, requests
    // and values.
    sim::resetServiceCounts();
    const auto start = std::chrono::steady_clock::now();
    {
        // The adapter's console lines are the same either way; they are not the subject.
        std::FILE* nullDevice = tessal::host::nullDevice("w");
        tessal::host::Redirect quiet(stdout, nullDevice);
        std::fclose(nullDevice);
        run();
        // Pushes out what is still buffered while the redirect is in force; otherwise the
        // adapter's lines could turn up in the report that main prints to standard output.
        std::fflush(stdout);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return Served{sim::serviceCounts(), elapsed.count()};
}

// %g drops trailing zeros, so 1500 microseconds print as "1.5 ms" and 20000 as "20 ms".
std::string ms(std::chrono::microseconds figure) {
    char text[32];
    std::snprintf(text, sizeof text, "%g ms", static_cast<double>(figure.count()) / 1000.0);
    return text;
}

}  // namespace

// Exits with 0 when both ways agree, 1 when the session fails or the results differ, and 2 when
// the latency setting cannot be read.
int main(int argc, char** argv) {
    const std::string setting = argc > 1 ? argv[1] : "on";
    const bool brief = setting == "brief";
    sim::LatencyModel model;
    std::string problem;
    // With "brief" the setting is never parsed, and the model stays as default-constructed.
    if (!brief && !sim::readLatencySetting(setting, model, problem)) {
        std::fprintf(stderr, "morning_bench: %s\n", problem.c_str());
        return 2;
    }
    sim::resetScript();
    sim::state().scripted = false;  // the simulated market answers
    // The size and the latency are set once, before either way is measured, so both face the same
    // market and the same delays.
    sim::setMarketSize(brief ? sim::MarketSize{12, 4} : sim::MarketSize{});
    sim::useLatency(model);

    MorningRun byExports;
    MorningRun bySession;
    bool sessionRan = false;
    const Served exports = measure([&] { byExports = throughExports(); });
    const Served session = measure([&] { sessionRan = throughSession(bySession); });
    // After a failed step bySession may be only partly filled, so no table or comparison is made;
    // check has already named the failing call.
    if (!sessionRan) return 1;
    // The exports' run goes first, as differences takes its code names from the first argument.
    const std::string differ = differences(byExports, bySession);

    std::printf("Morning run of %s on the simulated market: %zu underlyings' chains, the universe "
                "of %zu bonds, %zu stock updates\n",
                kTradeDate, byExports.chains.size(), byExports.bondInfo.size(),
                byExports.updates.size());
    std::printf("latency model: %s a login, %s a request, %g us a value (%s)\n\n",
                ms(model.login).c_str(), ms(model.request).c_str(),
                static_cast<double>(model.perValue.count()), setting.c_str());
    std::printf("| way | logins | requests | values | wall time |\n|---|---:|---:|---:|---:|\n");
    const auto row = [](const char* way, const Served& served) {
        std::printf("| %s | %lld | %lld | %lld | %.2f s |\n", way,
                    static_cast<long long>(served.counts.logins),
                    static_cast<long long>(served.counts.requests),
                    static_cast<long long>(served.counts.values), served.seconds);
    };
    row("exports, one call per code", exports);
    row("one session", session);
    // A zero divisor gives 0 instead of a division by zero. With 10 logins through the exports and
    // 1 through the session, the cell reads "10x"; above 1 means the exports took more.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("| exports / session | %.0fx | %.1fx | %.2fx | %.1fx |\n\n",
                ratio(static_cast<double>(exports.counts.logins),
                      static_cast<double>(session.counts.logins)),
                ratio(static_cast<double>(exports.counts.requests),
                      static_cast<double>(session.counts.requests)),
                ratio(static_cast<double>(exports.counts.values),
                      static_cast<double>(session.counts.values)),
                ratio(exports.seconds, session.seconds));
    // The table is already printed by now, so the figures can be read even when the results
    // disagree; the exit status is what tells a test of the mismatch.
    if (!differ.empty()) {
        std::printf("the two ways differ: %s\n", differ.c_str());
        return 1;
    }
    std::printf("same numbers both ways: every chain, the universe and every update, bit for "
                "bit\n");
    return 0;
}
