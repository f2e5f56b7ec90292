// The equity close exports, driven through the vendor simulator.

#include <cmath>
#include <limits>

#include "support/data_exports.h"
#include "support/vendor_queries.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

using sim::Call;

// Runs the two equity close exports against scripted vendor replies and checks the status, console
// text, rows handed back, vendor calls and the library loads left. A test queues a reply, calls
// through its fixture, then compares outputs with the simulator's recorded state. One export
// appends dated rows to the caller's vectors; the other replaces the closes with one value for
// each requested date. Success leaves the session open with one load, while a failed query or
// unusable record empties the closes and stops the session. This constant is the query that
// closeArguments() must lead to, so the two have to change together.
const Call kCloseQuery{"csd",
                       {"600000.SH", "CLOSE", "2024-03-01", "2024-03-31", queries::kCloseOptions}};

// The text arguments of every call here.
std::vector<std::string> closeArguments() {
    // The code comes last here but first in kCloseQuery; the dates keep their order.
    return {"a", "p", "2024-03-01", "2024-03-31", "600000.SH"};
}

// A one-code close record over `dates` with `closes`.
sim::RecordContents closeRecord(std::vector<std::string> dates, std::vector<sim::Value> closes) {
    // With one code and one indicator, a consistent record needs exactly one close per date.
    return sim::record({"600000.SH"}, {"CLOSE"}, std::move(dates), std::move(closes));
}

// Compares the serial as well as the calendar fields, so a date with the right day but a wrong
// serial still fails.
bool sameDate(const Date& a, const Date& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.serial == b.serial;
}

// Starts with one row already in the vectors, so a test can tell appending (row kept), replacing
// and emptying apart.
class EquityCloseTest : public VendorTest {
protected:
    // The caller's rows, which the export appends to.
    EquityCloseTest() {
        dates = {makeDate(2023, 12, 29)};
        closes = {8.0};
    }

    int call() {
        return callCapturing(DataExport::kEquityCloseData, closeArguments(), outputs, output);
    }

    // Declared before the two references, which bind to its vectors: what the export writes into
    // outputs is then visible through dates and closes.
    Outputs outputs;
    std::vector<Date>& dates = outputs.dates;
    std::vector<double>& closes = outputs.numbers;
    Output output;
};

TEST_F(EquityCloseTest, AppendsEachDateWithACloseAfterTheCallersRows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Nine dates in four spellings, each paired with one value. The NaN is kept because it does
    // not equal zero, while -0.0 does and is dropped along with 0.0, the text and the empty value.
    // That leaves 11, 12, 13, 14 and 20 March after the caller's row.
    sim::state().replies.push_back(sim::ok(closeRecord(
        {"2024-03-11", "2024/03/12", "20240313", "2024-3-14", "2024-03-15", "2024-03-18",
         "2024-03-19", "2024-03-20", "2024-03-21"},
        {sim::float64(9.5), sim::float32(9.25f), sim::int32(10), sim::float64(nan),
         sim::float64(0.0), sim::text("9.9"), sim::empty(), sim::int64(-3), sim::float64(-0.0)})));

    EXPECT_EQ(call(), 0);
    EXPECT_EQ(output.out, kDefaultLoginOutput);
    // The filter includes stop, so this also proves that success does not end the session.
    EXPECT_EQ(sim::calls({"csd", "css", "sector", "releasedata", "stop"}),
              (std::vector<Call>{kCloseQuery, Call{"releasedata", {}}}));

    // Closes of 0.0 and values that are no number (text, empty) are left out; a float is
    // widened and an integer converted, never reinterpreted.
    const std::vector<Date> expectedDates{makeDate(2023, 12, 29), makeDate(2024, 3, 11),
                                          makeDate(2024, 3, 12),  makeDate(2024, 3, 13),
                                          makeDate(2024, 3, 14),  makeDate(2024, 3, 20)};
    ASSERT_EQ(dates.size(), expectedDates.size());
    for (size_t i = 0; i < dates.size(); ++i)
        EXPECT_TRUE(sameDate(dates[i], expectedDates[i])) << i;
    ASSERT_EQ(closes.size(), expectedDates.size());
    EXPECT_EQ(closes[0], 8.0);
    EXPECT_EQ(closes[1], 9.5);
    EXPECT_EQ(closes[2], 9.25);
    EXPECT_EQ(closes[3], 10.0);
    // NaN never equals itself, so the closes are checked one by one instead of as a whole vector.
    EXPECT_TRUE(std::isnan(closes[4]));
    EXPECT_EQ(closes[5], -3.0);
    // The session stays open after success.
    EXPECT_EQ(releaseVendorLoads(), 1);
}

TEST_F(EquityCloseTest, ReadsOnlyTheFirstCodesCloses) {
    // Values run through the codes within each date: 1.0 and 2.0 belong to 11 March, 3.0 and 4.0
    // to 12 March. The first code's closes are therefore 1.0 and 3.0.
    sim::state().replies.push_back(sim::ok(
        sim::record({"600000.SH", "600001.SH"}, {"CLOSE"}, {"2024-03-11", "2024-03-12"},
                    {sim::float64(1.0), sim::float64(2.0), sim::float64(3.0), sim::float64(4.0)})));
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(closes, (std::vector<double>{8.0, 1.0, 3.0}));
}

TEST_F(EquityCloseTest, AnAnswerWithoutDatesAppendsNothing) {
    sim::state().replies.push_back(sim::ok(closeRecord({}, {})));
    EXPECT_EQ(call(), 0);
    // The caller's own row survives, unlike after a failure, which empties both vectors.
    EXPECT_EQ(dates.size(), 1u);
    EXPECT_EQ(closes.size(), 1u);
}

TEST_F(EquityCloseTest, FailedQueryEmptiesBothVectorsAndClosesTheSession) {
    sim::state().replies.push_back(sim::fail(10002008));
    EXPECT_EQ(call(), kClosePriceFailed);
    EXPECT_EQ(output.out, kDefaultLoginOutput + "fail in getting close price\n");
    EXPECT_TRUE(dates.empty());
    EXPECT_TRUE(closes.empty());
    // No releasedata is expected, since a failed query hands out no record.
    EXPECT_EQ(sim::calls({"csd", "releasedata", "stop"}),
              (std::vector<Call>{kCloseQuery, Call{"stop", {}}}));
    EXPECT_EQ(releaseVendorLoads(), 0);
}

TEST_F(EquityCloseTest, InconsistentRecordEmptiesBothVectorsSilently) {
    // Two dates for one code and one indicator need two values, but the record claims three.
    sim::state().replies.push_back(
        sim::ok(closeRecord({"2024-03-11", "2024-03-12"}, {sim::float64(1.0), sim::float64(2.0)})
                    .withValueCount(3)));
    EXPECT_EQ(call(), kClosePriceFailed);
    EXPECT_EQ(output.out, kDefaultLoginOutput);
    EXPECT_TRUE(dates.empty());
    EXPECT_TRUE(closes.empty());
    // The record goes back before the session is stopped and the library unloaded.
    EXPECT_EQ(sim::calls({"releasedata", "stop"}),
              (std::vector<Call>{Call{"releasedata", {}}, Call{"stop", {}}}));
    EXPECT_EQ(releaseVendorLoads(), 0);
}

// A success without a record is no answer, unlike a record without dates: it fails like
// an inconsistent record.
TEST_F(EquityCloseTest, SuccessWithoutARecordEmptiesBothVectorsSilently) {
    sim::state().replies.push_back(sim::Reply{0, std::nullopt});
    EXPECT_EQ(call(), kClosePriceFailed);
    EXPECT_EQ(output.out, kDefaultLoginOutput);
    EXPECT_TRUE(dates.empty());
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(sim::calls({"releasedata", "stop"}), (std::vector<Call>{Call{"stop", {}}}));
    EXPECT_EQ(releaseVendorLoads(), 0);
}

TEST_F(EquityCloseTest, RejectedDateTextEndsInTheCatchAllKeepingRowsSoFar) {
    // The first row is appended before the second date is rejected, and the third row is never
    // reached. The record is still released, yet the session stays open, unlike after the other
    // failures.
    sim::state().replies.push_back(
        sim::ok(closeRecord({"2024-03-11", "11 Mar 2024", "2024-03-13"},
                            {sim::float64(1.0), sim::float64(2.0), sim::float64(3.0)})));
    EXPECT_EQ(call(), kUnexpectedError);
    EXPECT_EQ(output.out,
              kDefaultLoginOutput + "error in choiceApi_dll/get_EquityCloseData_FromChoice!");
    EXPECT_EQ(closes, (std::vector<double>{8.0, 1.0}));
    EXPECT_EQ(dates.size(), 2u);
    EXPECT_EQ(sim::state().recordsReleased, 1);
    EXPECT_TRUE(sim::calls({"stop"}).empty());
    EXPECT_EQ(releaseVendorLoads(), 1);
}

class SpecificEquityCloseTest : public VendorTest {
protected:
    // The three old closes must vanish: this export replaces the vector instead of appending to
    // it.
    SpecificEquityCloseTest() { closes = {7.0, 7.0, 7.0}; }

    int call(const std::vector<Date>& requested) {
        outputs.requestedDates = requested;
        return callCapturing(DataExport::kSpecificEquityCloseData, closeArguments(), outputs,
                             output);
    }

    Outputs outputs;
    std::vector<double>& closes = outputs.numbers;
    Output output;
};

// Serial 5 becomes 4 January, for example. Serial 1 asks makeDate for day 0, giving a date before
// any history used here.
Date serialDate(int32_t serial) {
    // Serials 1 to 12 are the first days of 1900 (serial 2 is 1 January 1900).
    return makeDate(1900, 1, serial - 1);
}

TEST_F(SpecificEquityCloseTest, EachRequestedDateGetsTheLatestCloseOnOrBeforeIt) {
    struct Case {
        const char* name;
        std::vector<std::string> historyDates;
        std::vector<sim::Value> historyCloses;
        std::vector<int32_t> requestedSerials;
        // One close per requested serial, in request order. 0.0 marks a date before the first
        // history date or after the last: with history at serials 2, 5 and 9, serial 4 gets 10,
        // while 1 and 12 get 0.0.
        std::vector<double> expected;
    } cases[] = {
        {"three dates",
         {"1900-01-01", "1900-01-04", "1900-01-08"},
         {sim::float64(10), sim::float64(20), sim::float64(30)},
         {1, 2, 4, 5, 9, 12, 4},
         {0.0, 10, 10, 20, 30, 0.0, 10}},
        // Requested dates in order are answered in one walk beside the history.
        {"three dates, requested in order",
         {"1900-01-01", "1900-01-04", "1900-01-08"},
         {sim::float64(10), sim::float64(20), sim::float64(30)},
         {1, 2, 4, 4, 5, 9, 12},
         {0.0, 10, 10, 10, 20, 30, 0.0}},
        {"a date left out of the history takes the previous close",
         {"1900-01-01", "1900-01-04", "1900-01-08"},
         {sim::float64(10), sim::float64(0.0), sim::float64(30)},
         {5, 9},
         {10, 30}},
        {"one date", {"1900-01-04"}, {sim::float64(20)}, {4, 5, 6}, {0.0, 20, 0.0}},
        {"empty history", {}, {}, {2, 5}, {0.0, 0.0}},
        {"no requested dates", {"1900-01-04"}, {sim::float64(20)}, {}, {}},
        // A repeated date: the first match is the later entry, whose next date is after it.
        {"ascending with a repeated date",
         {"1900-01-01", "1900-01-03", "1900-01-03", "1900-01-07"},
         {sim::float64(10), sim::float64(20), sim::float64(30), sim::float64(40)},
         {1, 2, 3, 4, 5, 8, 9},
         {0.0, 10, 10, 30, 30, 40, 0.0}},
        // Out of order, the first match of the scan from the start is taken: 5 gets the
        // close of date 2, not that of the later date 4.
        {"out of order",
         {"1900-01-01", "1900-01-07", "1900-01-03", "1900-01-09"},
         {sim::float64(20), sim::float64(80), sim::float64(40), sim::float64(100)},
         {1, 3, 5, 8, 9, 10, 11},
         {0.0, 20, 20, 40, 40, 100, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        sim::state().replies.push_back(sim::ok(closeRecord(c.historyDates, c.historyCloses)));
        std::vector<Date> requested;
        for (int32_t serial : c.requestedSerials) requested.push_back(serialDate(serial));
        // Copied before the call to show that the export leaves the requested dates unchanged.
        const std::vector<Date> requestedBefore = requested;

        EXPECT_EQ(call(requested), 0);
        EXPECT_EQ(closes, c.expected);
        ASSERT_EQ(outputs.requestedDates.size(), requestedBefore.size());
        for (size_t i = 0; i < requestedBefore.size(); ++i)
            EXPECT_TRUE(sameDate(outputs.requestedDates[i], requestedBefore[i]));
        EXPECT_EQ(sim::state().recordsReleased, 1);
        // Releases this case's load too, so the next case starts its count from zero.
        EXPECT_EQ(releaseVendorLoads(), 1);
    }
}

TEST_F(SpecificEquityCloseTest, FailuresEmptyTheClosesAndCloseTheSession) {
    struct Case {
        const char* name;
        sim::Reply reply;
        std::string message;
        // Records expected back: one only where the reply carried a record, even an inconsistent
        // one.
        int releases;
    } cases[] = {
        {"query failed", sim::fail(1), "fail in getting close price\n", 0},
        {"inconsistent record",
         sim::ok(closeRecord({"1900-01-04"}, {sim::float64(20)}).withValueCount(0)), "", 1},
        {"success without a record", sim::Reply{0, std::nullopt}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        sim::state().replies.push_back(c.reply);
        // Refilled for each case, because the previous one left the vector empty and the check
        // below would pass without the export doing anything.
        closes = {7.0};
        EXPECT_EQ(call({serialDate(4)}), kClosePriceFailed);
        EXPECT_EQ(output.out, kDefaultLoginOutput + c.message);
        EXPECT_TRUE(closes.empty());
        EXPECT_EQ(sim::state().recordsReleased, c.releases);
        EXPECT_EQ(sim::calls({"stop"}).size(), 1u);
        EXPECT_EQ(releaseVendorLoads(), 0);
    }
}

TEST_F(SpecificEquityCloseTest, CatchAllNamesThisExport) {
    sim::state().replies.push_back(sim::ok(closeRecord({""}, {sim::float64(20)})));
    EXPECT_EQ(call({serialDate(4)}), kUnexpectedError);
    // The message ends without a newline, unlike the one for a failed query.
    EXPECT_EQ(output.out, kDefaultLoginOutput +
                              "error in choiceApi_dll/get_SpecificEquityCloseData_FromChoice!");
}

}  // namespace
}  // namespace tessal::testing
