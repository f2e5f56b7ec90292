// One convertible bond's update, driven through the vendor simulator: its stock's history
// and dividend yield (update_EachConvertibleBond_FromChoice and its _Path variant).

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/bond_exports.h"
#include "support/vendor_queries.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

using queries::payYearOptions;
using sim::Call;

// These tests queue one history reply and three pay-year replies in the simulator, call the update
// export for one bond and check the price rows, the dividend yield, the printed progress and the
// vendor calls. The export sends its queries in that order, so the replies must be queued in it.
// Each case starts with a marker row and a yield of -1.0, which shows whether the export appended,
// overwrote or left alone. Failed queries and unreadable values end differently: the first leave
// the yield as it was, the second set it to 0.0.
constexpr DataExport kUpdate = DataExport::kEachConvertibleBond;
constexpr DataExport kUpdatePath = DataExport::kEachConvertibleBondPath;

// The stock's daily history: per date its close, 24-day and 60-day volatility.
sim::RecordContents history(const std::vector<std::string>& dates,
                            const std::vector<std::vector<sim::Value>>& rows) {
    // The values run date by date, three per date in the order of the indicator names below.
    std::vector<sim::Value> values;
    for (const std::vector<sim::Value>& row : rows)
        values.insert(values.end(), row.begin(), row.end());
    return sim::record({kStockCode}, {"CLOSE", "STDEVR24", "STDEVR60"}, dates, values);
}

// A successful answer without dates. It adds no price row and prints nothing, but the pay-year
// queries still follow, which suits tests that look only at the window or the yield.
sim::RecordContents noHistory() { return history({}, {}); }

// One pay year's year-end close and cash dividend.
sim::Reply payYear(sim::Value close, sim::Value dividend) {
    // The record has the same date whichever year is asked for. A reply stands for a year only
    // through its place in the queue: the first one answers the most recent pay year.
    return sim::ok(sim::record({kStockCode}, {"CLOSEY", "DIVANNUCASHBFTAX"}, {"2023-12-31"},
                               {close, dividend}));
}
// Shorthand for the usual case of two doubles. The other overload is for values of another type,
// such as an integer close.
sim::Reply payYear(double close, double dividend) {
    return payYear(sim::float64(close), sim::float64(dividend));
}
// A pay-year record that holds no value (its value count does not match its lists).
sim::Reply payYearWithoutValues() {
    // Starts from a valid record and sets its count to 0 while its lists still call for two
    // values. The reply itself remains successful, so this is not a failed query.
    sim::Reply reply = payYear(10.0, 0.5);
    reply.record->withValueCount(0);
    return reply;
}

// Fixture for the update tests, with names for the shared outputs, a helper for the four replies
// and marker values set before each test.
class BondUpdateTest : public BondExportTest {
protected:
    void SetUp() override {
        // The base class must be set up first, and the markers go in afterwards so that they are
        // what the export finds.
        BondExportTest::SetUp();
        priceRows = {{1.0, 2.0}};
        // No yield expected from a completed run in these tests is negative, so -1.0 afterwards
        // means that nothing was written.
        dividendYield = -1.0;
    }

    void scriptUpdate(sim::RecordContents historyRecord, sim::Reply year1, sim::Reply year2,
                      sim::Reply year3) {
        // One history and then the pay years from the latest to the earliest, as the export asks
        // for them.
        sim::state().replies.push_back(sim::ok(std::move(historyRecord)));
        sim::state().replies.push_back(std::move(year1));
        sim::state().replies.push_back(std::move(year2));
        sim::state().replies.push_back(std::move(year3));
    }

    // References into the base fixture's outputs, so the export works on the same objects that the
    // tests preset and read.
    std::vector<std::vector<double>>& priceRows = outputs.rows;
    double& dividendYield = outputs.scalar;
};

// Fixes the four queries and their arguments. Each record is released before the next query, and
// the pay years run backwards from 2023 to 2021. Stop is in the filter but not in the expected
// list, because a successful run leaves the session open.
TEST_F(BondUpdateTest, AsksForTheHistoryThenForThreePayYearsAndStaysLoggedIn) {
    scriptUpdate(history({"2024-03-14", "2024-03-15"},
                         {{sim::float64(10.1234), sim::float64(0.25), sim::float64(0.3)},
                          {sim::float64(10.5), sim::float64(0.2605), sim::float64(0.31)}}),
                 payYear(10.0, 0.5), payYear(10.0, 0.5), payYear(10.0, 0.5));

    EXPECT_EQ(call(kUpdate), 0);

    EXPECT_EQ(sim::calls({"csd", "css", "sector", "releasedata", "stop"}),
              (std::vector<Call>{
                  Call{"csd",
                       {kStockCode, queries::kHistoryIndicators, "2024-02-15", kValuationDate,
                        queries::kHistoryOptions}},
                  Call{"releasedata", {}},
                  Call{"css",
                       {kStockCode, queries::kDividendIndicators,
                        "TradeDate=2023-12-31, AdjustFlag = 1, Payyear = 2023"}},
                  Call{"releasedata", {}},
                  Call{"css",
                       {kStockCode, queries::kDividendIndicators,
                        "TradeDate=2022-12-31, AdjustFlag = 1, Payyear = 2022"}},
                  Call{"releasedata", {}},
                  Call{"css",
                       {kStockCode, queries::kDividendIndicators,
                        "TradeDate=2021-12-31, AdjustFlag = 1, Payyear = 2021"}},
                  Call{"releasedata", {}},
              }));
    EXPECT_EQ(output.out,
              kDefaultLoginOutput + "2024-03-14, 45365.000000,   2024-03-15, 45366.000000,   ");
    // Numbers read back from three decimals; the 24-day volatility twice.
    EXPECT_EQ(priceRows, (std::vector<std::vector<double>>{{1.0, 2.0},
                                                           {45365, 10.123, 0.25, 0.25, 0.3},
                                                           {45366, 10.5, 0.261, 0.261, 0.31}}));
    // Each year gives ln(1 + 0.5 / 10) = ln 1.05, and the mean of three equal years is the same
    // number.
    EXPECT_DOUBLE_EQ(dividendYield, std::log(1.05));
    EXPECT_EQ(releaseVendorLoads(), 1);
}

// The start keeps the day of the month where it can and otherwise takes the month's last day:
// April 30 goes back to February 29 in 2024 and to February 28 in 2023. The first pay year is the
// year before the valuation date, so January 15, 2024 starts in November 2023 and asks for 2023
// first.
TEST_F(BondUpdateTest, TheWindowStartsTwoCalendarMonthsBackAndEndsOnTheDateAsGiven) {
    struct Case {
        const char* valuationDate;
        const char* windowStart;
        int firstPayYear;
    } cases[] = {
        {"2024-03-31", "2024-01-31", 2023}, {"2024-04-30", "2024-02-29", 2023},
        {"2023-04-30", "2023-02-28", 2022}, {"2024-01-15", "2023-11-15", 2023},
        {"20240415", "2024-02-15", 2023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valuationDate);
        sim::resetScript();
        scriptUpdate(noHistory(), payYear(10.0, 0.5), payYear(10.0, 0.5), payYear(10.0, 0.5));
        valuationDate = c.valuationDate;

        EXPECT_EQ(call(kUpdate), 0);
        const std::vector<Call> queries = sim::calls({"csd", "css"});
        ASSERT_EQ(queries.size(), 4u);
        EXPECT_EQ(queries[0].args.at(2), c.windowStart);
        // The end of the window is the caller's text unchanged: "20240415" is passed on without
        // dashes, while the start worked out from it has them.
        EXPECT_EQ(queries[0].args.at(3), c.valuationDate);
        // The three css queries follow the history query at index 0, each one a year earlier than
        // the last.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(queries[1 + i].args.at(2), payYearOptions(c.firstPayYear - i));
        releaseVendorLoads();
    }
}

// At most the last 30 dates are kept. Of 42 dates the first 12 are dropped and indices 12 to 41
// stay; 30 or 12 dates are all kept. The caller's own row does not count towards the 30.
TEST_F(BondUpdateTest, RowsFollowTheCallersForTheLastThirtyDatesOldestFirst) {
    struct Case {
        int dates;
        int firstKept;
    } cases[] = {{42, 12}, {30, 0}, {12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dates);
        sim::resetScript();
        std::vector<std::string> dates;
        std::vector<std::vector<sim::Value>> rows;
        for (int i = 0; i < c.dates; ++i) {
            char date[32];
            // Makes consecutive days from January 1: index 30 is January 31, index 31 is February
            // 1 and index 41 is February 11. The expected serials can then be the first day's
            // serial plus the index.
            std::snprintf(date, sizeof date, "2024-%02d-%02d", i < 31 ? 1 : 2,
                          i < 31 ? i + 1 : i - 30);
            dates.push_back(date);
            // Whole numbers, halves and quarters are exact as doubles and unchanged by reading at
            // three decimals, so the rows can be compared exactly.
            rows.push_back({sim::float64(i), sim::float64(i + 0.5), sim::float64(i + 0.25)});
        }
        scriptUpdate(history(dates, rows), payYear(10.0, 0.5), payYear(10.0, 0.5),
                     payYear(10.0, 0.5));
        priceRows = {{1.0, 2.0}};

        EXPECT_EQ(call(kUpdate), 0);
        std::vector<std::vector<double>> expected = {{1.0, 2.0}};
        for (int i = c.firstKept; i < c.dates; ++i)
            expected.push_back({serialOf(2024, 1, 1) + i, double(i), i + 0.5, i + 0.5, i + 0.25});
        EXPECT_EQ(priceRows, expected);
        releaseVendorLoads();
    }
}

// The record claims two values where one date needs three. The call still succeeds, and the row
// holds just the date's serial with none of the three numbers.
TEST_F(BondUpdateTest, AValueTheRecordDoesNotHoldIsLeftOutOfItsRow) {
    scriptUpdate(
        history({"2024-03-15"}, {{sim::float64(10.0), sim::float64(0.25), sim::float64(0.3)}})
            .withValueCount(2),
        payYear(10.0, 0.5), payYear(10.0, 0.5), payYear(10.0, 0.5));
    EXPECT_EQ(call(kUpdate), 0);
    EXPECT_EQ(priceRows, (std::vector<std::vector<double>>{{1.0, 2.0}, {45366}}));
}

// Both exports get the same two dates, and only the base one prints them. The second date has
// slashes to show that the printed text is not rewritten into one form.
TEST_F(BondUpdateTest, OnlyTheBaseExportWritesAProgressLinePerRow) {
    for (DataExport which : {kUpdate, kUpdatePath}) {
        SCOPED_TRACE(dataExport(which).name);
        sim::resetScript();
        scriptUpdate(history({"2024-03-15", "2024/03/18"},
                             {{sim::float64(10.0), sim::float64(0.25), sim::float64(0.3)},
                              {sim::float64(10.0), sim::float64(0.25), sim::float64(0.3)}}),
                     payYear(10.0, 0.5), payYear(10.0, 0.5), payYear(10.0, 0.5));
        EXPECT_EQ(call(which), 0);
        // The date text as the vendor wrote it, then the serial with six decimals.
        EXPECT_EQ(output.out,
                  kDefaultLoginOutput +
                      (which == kUpdate ? "2024-03-15, 45366.000000,   2024/03/18, 45369.000000,   "
                                        : ""));
        releaseVendorLoads();
    }
}

// The progress text is what printf("%s, %f,   ") makes of the date text and its serial,
// for texts of every form the dates accept: long ones, and serials below zero.
TEST_F(BondUpdateTest, ProgressTextIsThePrintedDateTextAndSerial) {
    // These cover a text without separators, single-digit months and days, the day with serial 0,
    // two dates far before it and one text much longer than a date.
    const std::vector<std::string> dateTexts = {
        "20240315",   "2024-3-5",   "1899-12-30",
        "0000/01/01", "0001-01-01", "2024-03-15 00:00:00.0000000000000000000000000000000000"};
    // Year 0 lies before the range where serials count proleptic Gregorian days: the serial
    // formula gives it one day more than the calendar would. A separator form of another
    // length than 8 to 10 is year, month and day 0.
    const std::vector<double> serials = {45366, 45356, 0, -693958, -693593, -693625};
    std::vector<std::vector<sim::Value>> rows(
        dateTexts.size(), {sim::float64(10.0), sim::float64(0.25), sim::float64(0.3)});
    scriptUpdate(history(dateTexts, rows), payYear(10.0, 0.5), payYear(10.0, 0.5),
                 payYear(10.0, 0.5));
    EXPECT_EQ(call(kUpdate), 0);
    // After the host's own first row.
    ASSERT_EQ(priceRows.size(), 1 + dateTexts.size());
    std::string expected = kDefaultLoginOutput;
    for (std::size_t i = 0; i < dateTexts.size(); ++i) {
        // Room for the longest text plus its serial; a shorter buffer would cut the expected text
        // and not the export's.
        char printed[256];
        std::snprintf(printed, sizeof printed, "%s, %f,   ", dateTexts[i].c_str(), serials[i]);
        expected += printed;
        // The row must hold the same serial as the printed line. Index 0 is the caller's row,
        // hence the shift by one.
        EXPECT_EQ(priceRows[1 + i][kPriceDay], serials[i]) << dateTexts[i];
    }
    EXPECT_EQ(output.out, expected);
}

// The yield is the mean of ln(1 + dividend / close) over the years that have a close. A year
// without one is left out of both sum and count, so two good years still give ln 1.05. A year with
// a close but no dividend adds 0 and is counted, which gives 2 * ln 1.05 / 3. Without a usable
// year the result is 0.0.
TEST_F(BondUpdateTest, DividendYieldIsTheMeanOverThePayYearsWithAClose) {
    const double ln105 = std::log(1.05);
    struct Case {
        const char* name;
        sim::Reply years[3];
        double expected;
    } cases[] = {
        {"every year 10.0 and 0.5", {payYear(10, 0.5), payYear(10, 0.5), payYear(10, 0.5)}, ln105},
        {"a close of 0.0 leaves its year out",
         {payYear(0.0, 0.5), payYear(10, 0.5), payYear(10, 0.5)},
         ln105},
        {"a dividend of 0.0 counts as 0",
         {payYear(10, 0.0), payYear(10, 0.5), payYear(10, 0.5)},
         2 * ln105 / 3},
        {"no close in any year", {payYear(0.0, 0.5), payYear(0.0, 0.5), payYear(0.0, 0.0)}, 0.0},
        {"an integer close is no close",
         {payYear(sim::int32(10), sim::float64(0.5)), payYear(10, 0.5), payYear(10, 0.5)},
         ln105},
        {"an integer dividend counts as 0",
         {payYear(sim::float64(10), sim::int32(1)), payYear(10, 0.5), payYear(10, 0.5)},
         2 * ln105 / 3},
        {"floats are numbers",
         {payYear(sim::float32(10), sim::float32(0.5)), payYear(10, 0.5), payYear(10, 0.5)},
         ln105},
        {"read at three decimals",
         {payYear(10.0004, 0.5004), payYear(10, 0.5), payYear(10, 0.5)},
         ln105},
        {"a year without values is left out, not a repeat of the year before",
         {payYear(10, 0.5), payYearWithoutValues(), payYear(10, 1.0)},
         (ln105 + std::log(1.1)) / 2},
        {"a year without a record is left out",
         {payYear(10, 1.0), sim::Reply{0, std::nullopt}, payYear(10, 0.5)},
         (ln105 + std::log(1.1)) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        // The empty history keeps price rows out of the picture, so the three pay years are all
        // that differs between cases.
        scriptUpdate(noHistory(), c.years[0], c.years[1], c.years[2]);
        // Reset so that an expected 0.0 must have been written by this call and cannot be left
        // over.
        dividendYield = -1.0;

        EXPECT_EQ(call(kUpdate), 0);
        EXPECT_DOUBLE_EQ(dividendYield, c.expected);
        releaseVendorLoads();
    }
}

// The history comes first, so its failure ends the run before any pay year is asked for. Rows and
// yield keep their markers, stop is called, and there is no releasedata because the failed query
// gave no record.
TEST_F(BondUpdateTest, AFailedHistoryWritesNothingAndClosesTheSession) {
    sim::state().replies.push_back(sim::fail(10002008));
    EXPECT_EQ(call(kUpdate), kStockHistoryFailed);
    EXPECT_EQ(output.out, kDefaultLoginOutput + "fail in getting past stock price and volatility");
    EXPECT_EQ(priceRows, (std::vector<std::vector<double>>{{1.0, 2.0}}));
    EXPECT_EQ(dividendYield, -1.0);
    EXPECT_EQ(callNames({"csd", "css", "releasedata", "stop"}),
              (std::vector<std::string>{"csd", "stop"}));
    EXPECT_EQ(releaseVendorLoads(), 0);
}

TEST_F(BondUpdateTest, AFailedPayYearKeepsTheRowsAndLeavesTheYield) {
    sim::state().replies.push_back(sim::ok(
        history({"2024-03-15"}, {{sim::float64(10.0), sim::float64(0.25), sim::float64(0.3)}})));
    // The first pay year succeeds and the second fails. The third is not asked for, and the first
    // year's figure is not used for a partial yield.
    sim::state().replies.push_back(payYear(10.0, 0.5));
    sim::state().replies.push_back(sim::fail(10002008));

    EXPECT_EQ(call(kUpdate), kCashDividendsFailed);
    EXPECT_EQ(output.out, kDefaultLoginOutput + "2024-03-15, 45366.000000,   " +
                              "fail in getting past cash dividends");
    EXPECT_EQ(priceRows,
              (std::vector<std::vector<double>>{{1.0, 2.0}, {45366, 10.0, 0.25, 0.25, 0.3}}));
    // The yield is written only after all the pay years are in, so the marker is still there,
    // although the price row has already been added.
    EXPECT_EQ(dividendYield, -1.0);
    EXPECT_EQ(
        callNames({"csd", "css", "releasedata", "stop"}),
        (std::vector<std::string>{"csd", "releasedata", "css", "releasedata", "css", "stop"}));
    EXPECT_EQ(releaseVendorLoads(), 0);
}

// A value or date that cannot be read ends in the catch-all, which sets the yield to 0.0, where a
// failed query leaves it alone. Rows completed before the trouble stay, the row being built is not
// added, and no pay year is asked for.
TEST_F(BondUpdateTest, TheCatchAllSetsTheYieldToZeroAndKeepsTheRowsSoFar) {
    const std::vector<sim::Value> goodRow = {sim::float64(10.0), sim::float64(0.25),
                                             sim::float64(0.3)};
    struct Case {
        const char* name;
        DataExport which;
        const char* valuationDate;
        std::vector<sim::Reply> replies;
        // Progress and rows can differ by one: a date is printed before its numbers are read, so
        // the row with the empty value has its line but is not added. A date that cannot be read
        // is not printed at all.
        const char* progress;  // the rows' lines before the catch-all's
        size_t rows;           // including the caller's
        // clang-format off
    } cases[] = {
        {"an unreadable valuation date asks for nothing", kUpdate, "2024.04.15", {}, "", 1},
        {"an empty history value is no number", kUpdate, kValuationDate,
         {sim::ok(history({"2024-03-14", "2024-03-15"},
                          {goodRow, {sim::float64(10.0), sim::empty(), sim::float64(0.3)}}))},
         "2024-03-14, 45365.000000,   2024-03-15, 45366.000000,   ", 2},
        {"an unreadable row date", kUpdate, kValuationDate,
         {sim::ok(history({"2024-03-14", "15 Mar 2024"}, {goodRow, goodRow}))},
         "2024-03-14, 45365.000000,   ", 2},
        // Which prints no progress line.
        {"the _Path variant names itself", kUpdatePath, kValuationDate,
         {sim::ok(history({"2024-03-14", "15 Mar 2024"}, {goodRow, goodRow}))}, "", 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        for (const sim::Reply& reply : c.replies) sim::state().replies.push_back(reply);
        valuationDate = c.valuationDate;
        priceRows = {{1.0, 2.0}};
        dividendYield = -1.0;

        EXPECT_EQ(call(c.which), kUnexpectedError);
        EXPECT_EQ(output.out,
                  kDefaultLoginOutput + c.progress + dataExport(c.which).catchAllLine());
        EXPECT_EQ(dividendYield, 0.0);
        EXPECT_EQ(priceRows.size(), c.rows);
        // Each case queues exactly the replies it should use up, so equal counts mean that no
        // query was sent after the failure.
        EXPECT_EQ(sim::calls({"csd", "css"}).size(), c.replies.size());
        EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
        // The catch-all makes no stop call, and the session it leaves accounts for the 1 on the
        // next line.
        EXPECT_TRUE(sim::calls({"stop"}).empty());
        EXPECT_EQ(releaseVendorLoads(), 1);
    }
}

// Checks both exports on four exits: success, a failed history, a failure in the last of the three
// pay years and the catch-all.
TEST_F(BondUpdateTest, TheBaseExportClosesOnQueryFailuresOnlyAndThePathVariantNever) {
    const sim::Reply oneDate = sim::ok(
        history({"2024-03-15"}, {{sim::float64(10.0), sim::float64(0.25), sim::float64(0.3)}}));
    // The text "n/a" stands where the close should be and cannot be read as a number, which sends
    // the run to the catch-all although the query succeeded.
    const sim::Reply unreadable = sim::ok(
        history({"2024-03-15"}, {{sim::text("n/a"), sim::float64(0.25), sim::float64(0.3)}}));
    const std::vector<Exit> exits = {
        {"success", {oneDate, payYear(10, 0.5), payYear(10, 0.5), payYear(10, 0.5)}, kOk},
        {"history failed", {sim::fail(1)}, kStockHistoryFailed},
        {"third pay year failed",
         {oneDate, payYear(10, 0.5), payYear(10, 0.5), sim::fail(1)},
         kCashDividendsFailed},
        {"catch-all", {unreadable}, kUnexpectedError},
    };
    expectExitsFollowSessionPolicy({kUpdate, kUpdatePath}, exits);
}

// Unlike the universe export, which sets its preset value before logging in, this one leaves the
// yield at its marker when the login is refused.
TEST_F(BondUpdateTest, FailedLoginWritesNothing) {
    for (DataExport which : {kUpdate, kUpdatePath}) {
        SCOPED_TRACE(dataExport(which).name);
        callWithLoginsRefused(which);
        // Nothing is written before the login.
        EXPECT_EQ(priceRows, (std::vector<std::vector<double>>{{1.0, 2.0}}));
        EXPECT_EQ(dividendYield, -1.0);
    }
}

}  // namespace
}  // namespace tessal::testing
