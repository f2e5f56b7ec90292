// Every data export against every fault the vendor can make at each query of its
// sequence. The rows are generated: an export's ordinary replies with one fault applied to
// one of them. The table below says, per export and query, what the caller gets for each
// kind of fault; each row checks the status, the console bytes, every output container,
// that every record handed out came back, that no query followed the exit, and whether
// the vendor library was left loaded.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/bond_exports.h"
#include "support/data_exports.h"
#include "support/vendor_faults.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

struct Outcome {
    int status;
    std::string message;  // what follows the login lines
    Outputs outputs;
};

// What the caller gets when a fault hits one query: by kind of fault, with the faults
// that differ from their kind listed apart.
struct QueryOutcomes {
    Outcome failed;           // a non-zero status, with or without a record
    Outcome unusable;         // value counts off, no codes or dates, counts that lie
    Outcome unexpectedTypes;  // kinds swapped, type 0, types outside 0..14
    std::map<Fault, Outcome> exceptions = {};

    const Outcome& of(Fault fault) const {
        if (auto found = exceptions.find(fault); found != exceptions.end()) return found->second;
        switch (fault) {
            case Fault::kFailed:
            case Fault::kFailedWithRecord: return failed;
            case Fault::kSwappedKinds:
            case Fault::kEmptyType:
            case Fault::kTypeBelowRange:
            case Fault::kTypeAboveRange: return unexpectedTypes;
            default: return unusable;
        }
    }
};

template <class Change>
Outputs with(Outputs outputs, Change change) {
    change(outputs);
    return outputs;
}

std::vector<QueryOutcomes> equityOutcomes() {
    const Outputs initial = typicalOutputs(DataExport::kEquityCloseData);
    const Outputs emptied = with(initial, [](Outputs& o) {
        o.dates.clear();
        o.numbers.clear();
    });
    return {{{kClosePriceFailed, "fail in getting close price\n", emptied},
             {kClosePriceFailed, "", emptied},
             // A value that is no number is no close: its date is left out.
             {0, "", initial},
             {{Fault::kNoDates, {0, "", initial}}, {Fault::kNegativeCounts, {0, "", initial}}}}};
}

std::vector<QueryOutcomes> specificEquityOutcomes() {
    const Outputs initial = typicalOutputs(DataExport::kSpecificEquityCloseData);
    const Outputs emptied = with(initial, [](Outputs& o) { o.numbers.clear(); });
    const Outputs noHistory = with(initial, [](Outputs& o) { o.numbers = {0.0, 0.0, 0.0, 0.0}; });
    return {
        {{kClosePriceFailed, "fail in getting close price\n", emptied},
         {kClosePriceFailed, "", emptied},
         {0, "", noHistory},
         {{Fault::kNoDates, {0, "", noHistory}}, {Fault::kNegativeCounts, {0, "", noHistory}}}}};
}

std::vector<QueryOutcomes> optionOutcomes(size_t columns) {
    const Outputs initial = typicalOutputs(DataExport::kOptionData);
    const std::vector<double> typicalRow{0.0712, 0.2153, 2.75, 33, 1.0, 10000, 22};
    const Outputs full = with(initial, [&](Outputs& o) {
        o.numbers = {2.85, 2.5, 0.0, 18.34, 2.6};
        o.rows = {{typicalRow.begin(), typicalRow.begin() + static_cast<long>(columns)}};
    });
    // The caller's row of one element, resized to the requested columns.
    std::vector<double> resizedRow(columns, 0.0);
    resizedRow[0] = 5.0;
    std::vector<double> swappedRow = resizedRow;
    swappedRow[4] = kNumberForText;  // a number in the contract type column is stored as such
    const auto rows = [&](std::vector<std::vector<double>> r) {
        return with(full, [&](Outputs& o) { o.rows = r; });
    };
    const auto underlying = [&](std::vector<double> u) {
        return with(full, [&](Outputs& o) { o.numbers = u; });
    };
    const Outputs noSt = underlying({9, 9, 9, 9, 0});
    const Outputs noVolatility = underlying({2.85, 2.5, 0.0, 9, 0});
    const Outputs noS0 = underlying({2.85, 2.5, 0.0, 18.34, 0});
    return {
        // The option list: its failure is reported and the option query still made.
        {{0, "fail in getting option tickers\n", full}, {0, "", full}, {0, "", full}},
        // The option values: rows untouched, resized, or written with 0.0 for a bad type.
        {{0, "fail in getting option vol surface\n", rows(initial.rows)},
         {0, "", rows({resizedRow})},
         {0, "", rows({std::vector<double>(columns, 0.0)})},
         {{Fault::kNoCodes, {0, "", rows({})}},
          // No count of codes to size the rows by: they stay as they were.
          {Fault::kNegativeCounts, {0, "", rows(initial.rows)}},
          // A code count without a code list is no code (2^31 rows would be 48 GB).
          {Fault::kCountsWithoutLists, {0, "", rows({})}},
          {Fault::kSwappedKinds, {0, "", rows({swappedRow})}}}},
        {{kUnderlyingCloseFailed, "fail in getting St\n", noSt},
         {kUnderlyingCloseFailed, "", noSt},
         {0, "", underlying({0.0, 2.5, 0.0, 18.34, 2.6})}},
        {{kVolatilityFailed, "fail in getting vol\n", noVolatility},
         {kVolatilityFailed, "", noVolatility},
         {0, "", underlying({2.85, 2.5, 0.0, 0.0, 2.6})}},
        {{kStartCloseFailed, "fail in getting S0\n", noS0},
         {kStartCloseFailed, "", noS0},
         {0, "", underlying({2.85, 2.5, 0.0, 18.34, 0.0})}},
    };
}

std::vector<QueryOutcomes> universeOutcomes(const std::string& catchAllLine) {
    const Outputs initial = typicalOutputs(DataExport::kConvertibleBondData);
    const Outputs preset = with(initial, [](Outputs& o) { o.scalar = 2.5; });
    const std::vector<double> terms{
        10.5, 13.97, serialOf(2019, 10, 28), serialOf(2020, 5, 4), serialOf(2023, 10, 28),
        serialOf(2022, 10, 28), serialOf(2025, 10, 27), 130.0, 70.0, 110.0, 6.0,
        // the coupon texts' numbers, in per cent
        0.30 / 100, 0.50 / 100, 1.00 / 100, 1.50 / 100, 1.80 / 100, 2.00 / 100};
    const std::string pufaBond = "\xC6\xD6\xB7\xA2\xD7\xAA\xD5\xAE";
    const std::string pinganBond = "\xC6\xBD\xD2\xF8\xD7\xAA\xD5\xAE";
    const std::string pufaStock = "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0";
    const std::string pinganStock = "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0";
    const std::vector<std::string> shBond{"110059.SH", pufaBond, "600000.SH", pufaStock};
    const std::vector<std::string> szBond{"127005.SZ", pinganBond, "000001.SZ", pinganStock};

    const auto bonds = [&](std::vector<std::vector<double>> rows,
                           std::vector<std::vector<std::string>> texts) {
        return with(preset, [&](Outputs& o) {
            o.rows = rows;
            o.texts = texts;
        });
    };
    // One bond left: it is code position 0 of the details, the first bond's details.
    const Outputs onlyShanghai = bonds({terms}, {shBond});
    const Outputs onlyShenzhen = bonds({terms}, {{szBond[0], szBond[1], shBond[2], shBond[3]}});
    const auto shanghaiListed = [&](const std::string& text) {
        return bonds({terms, terms}, {{text, text, shBond[2], shBond[3]}, szBond});
    };
    const auto shenzhenListed = [&](const std::string& text) {
        return bonds({terms, terms}, {shBond, {text, text, szBond[2], szBond[3]}});
    };
    // Both bonds listed, no details: the caller's rows cut and resized, codes and names set.
    std::vector<double> firstRow(17, 0.0), secondRow(17, 0.0);
    firstRow[0] = 1.0;
    secondRow[0] = 2.0;
    const auto listedOnly = [&](const std::string& stockText) {
        return bonds({firstRow, secondRow}, {{shBond[0], shBond[1], stockText, stockText},
                                             {szBond[0], szBond[1], stockText, stockText}});
    };
    return {
        {{kBondListShFailed, "fail in getting CB tickers in SH market", preset},
         {0, "", onlyShenzhen},
         {0, "", shanghaiListed("")},
         {{Fault::kSwappedKinds, {0, "", shanghaiListed(kNumberForTextText)}},
          {Fault::kEmptyType, {0, "", shanghaiListed(kEmptyValueText)}}}},
        {{kBondListSzFailed, "fail in getting CB tickers in SZ market", preset},
         {0, "", onlyShanghai},
         {0, "", shenzhenListed("")},
         {{Fault::kSwappedKinds, {0, "", shenzhenListed(kNumberForTextText)}},
          {Fault::kEmptyType, {0, "", shenzhenListed(kEmptyValueText)}}}},
        // An answer that holds no usable value fails as a failed query does.
        {{kBondDetailsFailed, "fail in getting basic info for all CB", listedOnly("")},
         {kBondDetailsFailed, "fail in getting basic info for all CB", listedOnly("")},
         // Other type codes leave the term slots and read as no text.
         {0, "", listedOnly("")},
         // The stock's code and name are written; then a number sent as text is read as a
         // date, which the calendar rejects.
         {{Fault::kSwappedKinds, {kUnexpectedError, catchAllLine, listedOnly(kNumberForTextText)}},
          {Fault::kEmptyType,
           {0, "",
            with(listedOnly(kEmptyValueText),
                 [](Outputs& o) {
                     o.rows = {std::vector<double>(17, 0.0), std::vector<double>(17, 0.0)};
                 })}}}},
    };
}

std::vector<QueryOutcomes> updateOutcomes(bool progressLines, const std::string& catchAllLine) {
    const Outputs initial = typicalOutputs(DataExport::kEachConvertibleBond);
    const double first = serialOf(2024, 4, 12), second = serialOf(2024, 4, 15);
    const auto progress = [&](const char* date, double serial) {
        if (!progressLines) return std::string();
        char line[64];
        std::snprintf(line, sizeof line, "%s, %f,   ", date, serial);
        return std::string(line);
    };
    const std::string allProgress = progress("2024-04-12", first) + progress("2024-04-15", second);
    const std::vector<std::vector<double>> fullRows{
        {1.0}, {first, 10.5, 0.25, 0.25, 0.3}, {second, 10.6, 0.26, 0.26, 0.31}};
    // The mean of ln(1 + dividend / close) over the pay years counted.
    const double closes[] = {10.0, 10.0, 20.0}, dividends[] = {0.5, 1.0, 0.4};
    const auto yieldWithout = [&](int leftOut) {
        double sum = 0.0;
        int counted = 0;
        for (int year = 0; year < 3; ++year) {
            if (year == leftOut) continue;
            sum += std::log(1.0 + dividends[year] / closes[year]);
            ++counted;
        }
        return sum / counted;
    };
    const auto result = [&](std::vector<std::vector<double>> rows, double yield) {
        return with(initial, [&](Outputs& o) {
            o.rows = rows;
            o.scalar = yield;
        });
    };
    const Outputs full = result(fullRows, yieldWithout(-1));
    std::vector<QueryOutcomes> outcomes{
        {{kStockHistoryFailed, "fail in getting past stock price and volatility", initial},
         // Each row keeps its date; the values the record does not hold are left out.
         {0, allProgress, result({{1.0}, {first}, {second}}, yieldWithout(-1))},
         // A value that reads as no number ends the call at the first row.
         {kUnexpectedError, progress("2024-04-12", first) + catchAllLine, result({{1.0}}, 0.0)},
         {{Fault::kNoCodes, {0, "", result({{1.0}}, yieldWithout(-1))}},
          {Fault::kNoDates, {0, "", result({{1.0}}, yieldWithout(-1))}},
          {Fault::kNegativeCounts, {0, "", result({{1.0}}, yieldWithout(-1))}},
          {Fault::kCountsWithoutLists, {0, "", result({{1.0}}, yieldWithout(-1))}},
          {Fault::kSwappedKinds, {0, allProgress, full}}}},
    };
    // A pay year without a usable close is left out of the mean.
    for (int year = 0; year < 3; ++year) {
        const Outputs withoutYear = result(fullRows, yieldWithout(year));
        outcomes.push_back(
            {{kCashDividendsFailed, allProgress + "fail in getting past cash dividends",
              result(fullRows, initial.scalar)},
             {0, allProgress, withoutYear},
             {0, allProgress, withoutYear}});
    }
    return outcomes;
}

std::vector<QueryOutcomes> outcomesOf(const DataExportInfo& info) {
    switch (info.id) {
        case DataExport::kOptionData: return optionOutcomes(7);
        case DataExport::kOptionDataPath: return optionOutcomes(6);
        case DataExport::kConvertibleBondData:
        case DataExport::kConvertibleBondDataPath: return universeOutcomes(info.catchAllLine());
        case DataExport::kEachConvertibleBond: return updateOutcomes(true, info.catchAllLine());
        case DataExport::kEachConvertibleBondPath:
            return updateOutcomes(false, info.catchAllLine());
        case DataExport::kEquityCloseData: return equityOutcomes();
        case DataExport::kSpecificEquityCloseData: return specificEquityOutcomes();
    }
    return {};
}

// Through the adapter's export and through the C interface's function for it, which must
// end every row the same way.
class FaultMatrixTest : public VendorTest, public ::testing::WithParamInterface<RoutedExport> {};

TEST_P(FaultMatrixTest, EveryFaultAtEveryQueryEndsAsItsRowSays) {
    const DataExportInfo& info = dataExport(GetParam().id);
    const std::vector<VendorStep> typical = typicalReplies(info.id);
    const std::vector<QueryOutcomes> table = outcomesOf(info);
    ASSERT_EQ(table.size(), typical.size());
    int rows = 0;
    for (size_t step = 0; step < typical.size(); ++step) {
        for (Fault fault : allFaults()) {
            SCOPED_TRACE(std::string(typical[step].query) + ", " + nameOf(fault));
            const Outcome& expected = table[step].of(fault);
            sim::resetScript();
            std::vector<VendorStep> script = typical;
            script[step].reply = withFault(script[step].reply, fault);
            scriptReplies(script);
            Outputs outputs = typicalOutputs(info.id);

            Output console;
            const int status = callCapturing(info.id, typicalArguments(info.id), outputs, console,
                                             GetParam().route);

            EXPECT_EQ(status, expected.status);
            EXPECT_EQ(console.out, kDefaultLoginOutput + expected.message);
            EXPECT_EQ(console.err, "");
            EXPECT_EQ(describe(outputs), describe(expected.outputs));
            EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
            EXPECT_EQ(sim::state().unknownReleases, 0);
            // No query follows an exit; a successful call makes every one.
            const size_t unanswered = status == 0 ? 0 : typical.size() - step - 1;
            EXPECT_EQ(sim::state().replies.size(), unanswered);
            EXPECT_EQ(sim::state().unexpectedQueries, 0);
            const bool closes = info.closesAfter(status);
            EXPECT_EQ(sim::calls({"stop"}).size(), closes ? 1u : 0u);
            EXPECT_EQ(releaseVendorLoads(), closes ? 0 : 1);
            ++rows;
        }
    }
    RecordProperty("rows", rows);
}

// Counts whose product passes 64 bits and wraps to the value count: 5 x 2147418113 x
// 1718039348 = 2^64 + 4. The record holds four values, not the 2^64 + 4 its lists describe;
// trusting the wrapped product would read far past them.
using ValueCountTest = VendorTest;

TEST_F(ValueCountTest, CountsWhoseProductPassesSixtyFourBitsAreInconsistent) {
    sim::RecordContents lying = sim::record({"1", "2", "3", "4", "5"}, {}, {},
                                            std::vector<sim::Value>(4, sim::float64(1.5)));
    lying.withIndicatorCount(2147418113).withDateCount(1718039348);
    std::vector<VendorStep> replies = typicalReplies(DataExport::kOptionData);
    replies[1].reply = sim::ok(lying);
    scriptReplies(replies);
    Outputs outputs = typicalOutputs(DataExport::kOptionData);
    Output console;
    EXPECT_EQ(callCapturing(DataExport::kOptionData, typicalArguments(DataExport::kOptionData),
                            outputs, console),
              kOk);
    // Resized to the five codes, nothing written: the answer holds no usable value.
    std::vector<std::vector<double>> rows(5, std::vector<double>(7, 0.0));
    rows[0][0] = 5.0;
    EXPECT_EQ(outputs.rows, rows);
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
    EXPECT_EQ(releaseVendorLoads(), 1);
}

INSTANTIATE_TEST_SUITE_P(DataExports, FaultMatrixTest, ::testing::ValuesIn(allRoutedExports()),
                         routedExportTestName);

}  // namespace
}  // namespace tessal::testing
