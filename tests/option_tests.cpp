// The option exports, driven through the vendor simulator.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "option/underlying_table.h"
#include "support/data_exports.h"
#include "support/vendor_queries.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

using sim::Call;

// "认购" (call) and "认沽" (put) in code page 936.
const std::string kCallText = "\xC8\xCF\xB9\xBA";
const std::string kPutText = "\xC8\xCF\xB9\xC1";

// Orders before kTrade as text, so a call with the default dates takes its volatility from the
// ANNUSTDEV query, not from STD.
const std::string kStart = "2024-02-15";
const std::string kTrade = "2024-03-15";
const std::string kUnderlying = "510050.SH";
const std::string kUnderlyingSector = "121005001";
// For this code the exports make neither the list query nor the option query, so a test that uses
// it scripts just the three replies for St, the volatility and S0.
const std::string kNoChainUnderlying = "600000.SH";
const std::string kServerListDir = "C:\\Vendor Lists\\servers";
const std::vector<std::string> kOptionCodes{"10006001.SH", "10006002.SH", "10006003.SH"};

// Names for the columns of scripted answers, in the order of the output columns. Column 4,
// CONTRATYPE, is the one where a text becomes a number. The first six are also what kPath
// requests.
const std::vector<std::string> kSevenIndicators{
    "CLEAR", "EMBLSIMPV", "STRIKEPRICE", "PTMNATUREDAY", "CONTRATYPE", "CONTRASIZE", "PTMTRADEDAY"};

// What tells the two exports apart, as a host sees them.
struct Variant {
    DataExport id;
    std::string optionIndicators;
    // Must equal the number of names in optionIndicators: scripted rows and expected rows are both
    // cut to this width.
    size_t columns;
    std::string closeOptions;  // after "Tradedate=<date>"
    std::string stdOptions;    // after "Tradedate=<tradeDate>"
};

// Stores seven columns. The other variant asks for six, without PTMTRADEDAY, and differs in the
// AdjustFlag of its close and STD queries.
const Variant kBase{DataExport::kOptionData, queries::kOptionIndicators, 7, ",AdjustFlag=1",
                    ",N=30,AdjustFlag=1,Period=1"};
const Variant kPath{DataExport::kOptionDataPath,
                    "CLEAR,EMBLSIMPV,STRIKEPRICE,PTMNATUREDAY,CONTRATYPE,CONTRASIZE", 6,
                    ",AdjustFlag=3", ",N=30,AdjustFlag=3,Period=1"};
// Holds copies, so both variants must be defined above it: objects of one source file are
// initialised in the order of their definitions.
const Variant kVariants[] = {kBase, kPath};

const char* nameOf(const Variant& v) { return dataExport(v.id).name; }

// The vendor's queries, as the simulator logs them.
Call listQuery() { return Call{"sector", {kUnderlyingSector, kTrade, std::nullopt}}; }
// The codes are one comma-joined text, in the order the list gave them. It is empty when the list
// query failed, since the option query is made all the same.
Call optionQuery(const Variant& v, const std::string& codes) {
    return Call{"css", {codes, v.optionIndicators, "Tradedate=" + kTrade}};
}
// Serves both St (trade date) and S0 (start date). For kBase on the trade date the options read
// "Tradedate=2024-03-15,AdjustFlag=1".
Call closeQuery(const Variant& v, const std::string& underlying, const std::string& date) {
    return Call{"css", {underlying, "CLOSE", "Tradedate=" + date + v.closeOptions}};
}
// Takes no variant, because both exports send the same text here, without an AdjustFlag.
Call annualQuery(const std::string& underlying, const std::string& start,
                 const std::string& trade = kTrade) {
    return Call{"css",
                {underlying, "ANNUSTDEV",
                 "StartDate=" + start + ",EndDate=" + trade + ",ComputingCycle=1,CalcType=2"}};
}
Call stdQuery(const Variant& v, const std::string& underlying, const std::string& trade = kTrade) {
    return Call{"css", {underlying, "STD", "Tradedate=" + trade + v.stdOptions}};
}
// A release is logged without saying which record it returned. The call lists therefore check its
// place in the order, and expectAllRecordsReleased checks the totals.
const Call kRelease{"releasedata", {}};
const Call kStop{"stop", {}};

// Replies.
sim::Reply listed(std::vector<std::string> codes) {
    // The answer carries the option codes alone, with no indicators and no values; the codes are
    // what the following option query is built from.
    return sim::ok(sim::record(std::move(codes), {}, {kTrade}, {}));
}
// An option answer with one row of values per code; indicators are named as requested,
// and more are named when a row holds more values.
sim::RecordContents optionRecord(const std::vector<std::string>& codes,
                                 const std::vector<std::vector<sim::Value>>& rows) {
    std::vector<std::string> indicators;
    std::vector<sim::Value> values;
    // The first row sets the width for all, so the rows must be equally long. Without rows the
    // seven usual indicators are still named, which gives an answer with indicators but no codes.
    const size_t width = rows.empty() ? 7 : rows.front().size();
    for (size_t j = 0; j < width; ++j)
        indicators.push_back(j < kSevenIndicators.size() ? kSevenIndicators[j]
                                                         : "EXTRA" + std::to_string(j));
    // Values are laid out code by code: the value of code i and indicator j is at i * width + j.
    // With seven indicators the second code starts at index 7.
    for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
    return sim::record(codes, indicators, {kTrade}, values);
}
// The labels stay the same whichever underlying or indicator was asked for, and this also answers
// the volatility queries. The tests thus rest on the value, not on the names in the answer.
sim::RecordContents single(sim::Value value) {
    return sim::record({kUnderlying}, {"CLOSE"}, {kTrade}, {value});
}
sim::Reply number(double value) { return sim::ok(single(sim::float64(value))); }
// A reply whose one value count says two: not usable.
sim::Reply inconsistent() { return sim::ok(single(sim::float64(1.0)).withValueCount(2)); }

// The first `columns` of each row.
template <class T>
std::vector<std::vector<T>> firstColumns(const std::vector<std::vector<T>>& rows, size_t columns) {
    std::vector<std::vector<T>> cut;
    // No row may be shorter than the requested number of columns, as the end iterator would then
    // lie past the row.
    for (const auto& row : rows) cut.emplace_back(row.begin(), row.begin() + columns);
    return cut;
}

// Equal as stored: NaN matches NaN, and -0.0 does not match 0.0.
bool sameNumber(double actual, double expected) {
    // NaN is unequal to everything, itself included, so it needs its own test before the
    // comparison.
    if (std::isnan(expected)) return std::isnan(actual);
    // The sign bit is compared too because == takes -0.0 and 0.0 as equal.
    return actual == expected && std::signbit(actual) == std::signbit(expected);
}

void expectNumbers(const std::vector<double>& actual, const std::vector<double>& expected) {
    // A failed assertion returns from this helper alone, which is enough to keep the loop within
    // both vectors; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(sameNumber(actual[i], expected[i]))
            << "element " << i << ": " << actual[i] << ", expected " << expected[i];
}

void expectAllRecordsReleased() {
    // Compares totals, so it holds after failed steps as well: a record handed out with a failing
    // status must also go back.
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

// Each test scripts replies, sets what the caller's containers hold, runs call() and then reads
// the outputs, the console text and the simulator's call log. The containers live as long as the
// fixture, so a test that loops over cases must reset the script and the outputs itself.
class OptionDataTest : public VendorTest {
protected:
    int call(const Variant& v, const std::string& start = kStart, const std::string& trade = kTrade,
             const std::string& underlying = kUnderlying) {
        // Arguments are given by name, so one list serves both variants. The call writes to the
        // fixture's containers and replaces the captured output.
        return callCapturing(v.id,
                             argumentsFor(v.id, {{"account", "acct"},
                                                 {"password", "pw"},
                                                 {"serverListDir", kServerListDir},
                                                 {"startDate", start},
                                                 {"tradeDate", trade},
                                                 {"underlying", underlying},
                                                 {"reserved", "reserved"}}),
                             outputs, output);
    }

    // St, the volatility and S0 of a call whose start date orders first.
    static void scriptUnderlyingInputs(double st = 2.85, double vol = 18.34, double s0 = 2.6) {
        // Replies are used up in the order they are queued, which must match the order of the
        // queries. For an underlying with an option chain, queue the list and option replies
        // before calling this.
        sim::state().replies.push_back(number(st));
        sim::state().replies.push_back(number(vol));
        sim::state().replies.push_back(number(s0));
    }

    // Declared before the two references below, which bind to its members: members are initialised
    // in the order of their declaration.
    Outputs outputs;
    std::vector<double>& underlyingData = outputs.numbers;
    std::vector<std::vector<double>>& optionRows = outputs.rows;
    Output output;
};

TEST_F(OptionDataTest, EachVariantMakesItsFiveQueriesInOrderAndFillsBothOutputs) {
    // The third row is neither a call nor a put, so its contract type is stored as 0.0, while the
    // first two give 1.0 and -1.0. The integers among the values check that they arrive as
    // doubles.
    const std::vector<std::vector<sim::Value>> values{
        {sim::float64(0.0712), sim::float64(0.2153), sim::float64(2.75), sim::int32(33),
         sim::text(kCallText), sim::float64(10000), sim::int64(22)},
        {sim::float64(0.0455), sim::float64(0.1988), sim::float64(2.80), sim::int32(33),
         sim::text(kPutText), sim::float64(10000), sim::int64(22)},
        {sim::float64(0.0101), sim::float64(0.2407), sim::float64(3.10), sim::int32(61),
         sim::text("ETF"), sim::int32(10265), sim::int64(40)}};
    const std::vector<std::vector<double>> rows{{0.0712, 0.2153, 2.75, 33, 1.0, 10000, 22},
                                                {0.0455, 0.1988, 2.80, 33, -1.0, 10000, 22},
                                                {0.0101, 0.2407, 3.10, 61, 0.0, 10265, 40}};

    for (const Variant& v : kVariants) {
        SCOPED_TRACE(nameOf(v));
        // One fixture serves both passes, so the script, the log and the containers are emptied
        // before each.
        sim::resetScript();
        underlyingData.clear();
        optionRows.clear();
        sim::state().replies.push_back(listed(kOptionCodes));
        sim::state().replies.push_back(
            sim::ok(optionRecord(kOptionCodes, firstColumns(values, v.columns))));
        scriptUnderlyingInputs(2.85, 18.34, 2.6);

        EXPECT_EQ(call(v), 0);
        EXPECT_EQ(output.out, kDefaultLoginOutput);
        // Each record goes back before the next query is made. "stop" is among the names asked
        // for, so a session ended after success would show up as an extra call.
        EXPECT_EQ(sim::calls({"sector", "css", "releasedata", "stop"}),
                  (std::vector<Call>{listQuery(), kRelease,
                                     optionQuery(v, "10006001.SH,10006002.SH,10006003.SH"),
                                     kRelease, closeQuery(v, kUnderlying, kTrade), kRelease,
                                     annualQuery(kUnderlying, kStart), kRelease,
                                     closeQuery(v, kUnderlying, kStart), kRelease}));
        // The second and third elements come from no reply: they are 2.5 and 0.0 in each
        // successful call. The others are St, the volatility and S0.
        EXPECT_EQ(underlyingData, (std::vector<double>{2.85, 2.5, 0.0, 18.34, 2.6}));
        EXPECT_EQ(optionRows, firstColumns(rows, v.columns));
        expectAllRecordsReleased();
        // Success leaves the session open in both variants.
        EXPECT_EQ(releaseVendorLoads(), 1);
    }
}

TEST_F(OptionDataTest, FailedLoginLeavesBothOutputsAsPassed) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(nameOf(v));
        sim::resetScript();
        sim::state().startResults = {1, 2, 3, 4};
        // One element and a row of one value: a resize to five elements or to the option columns
        // would show, as would a write.
        underlyingData = {9.0};
        optionRows = {{5.0}};

        EXPECT_EQ(call(v), kLoginFailed);
        EXPECT_EQ(underlyingData, std::vector<double>{9.0});
        EXPECT_EQ(optionRows, std::vector<std::vector<double>>{{5.0}});
        // The failed login still leaves one vendor load held, which is given back here before the
        // next variant runs.
        EXPECT_EQ(releaseVendorLoads(), 1);
    }
}

TEST_F(OptionDataTest, UnderlyingWithoutAnOptionChainGetsOnlyItsOwnInputs) {
    const struct {
        std::string underlying;
        // What the caller's rows hold before the call and must still hold after it. The uneven
        // lengths would not survive a resize to a fixed width.
        std::vector<std::vector<double>> rows;
    } cases[] = {
        {kNoChainUnderlying, {{1.0, 2.0}, {3.0}}},
        {"510050.sh", {}},  // the table's codes match exactly only
    };
    for (const Variant& v : kVariants) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(v)) + " " + c.underlying);
            sim::resetScript();
            scriptUnderlyingInputs(4.1, 22.5, 3.9);
            // Seven elements, so the export must also shorten a container that is too long: five
            // are expected afterwards.
            underlyingData = {9, 9, 9, 9, 9, 9, 9};
            optionRows = c.rows;

            EXPECT_EQ(call(v, kStart, kTrade, c.underlying), 0);
            EXPECT_EQ(output.out, kDefaultLoginOutput);
            EXPECT_EQ(sim::calls({"sector", "css"}),
                      (std::vector<Call>{closeQuery(v, c.underlying, kTrade),
                                         annualQuery(c.underlying, kStart),
                                         closeQuery(v, c.underlying, kStart)}));
            // The volatility is stored as delivered on this path, 22.5 for 22.5; the factor for
            // annualising belongs to the STD path.
            EXPECT_EQ(underlyingData, (std::vector<double>{4.1, 2.5, 0.0, 22.5, 3.9}));
            EXPECT_EQ(optionRows, c.rows);
            expectAllRecordsReleased();
        }
    }
}

// The simulated market keeps its own list of option underlyings; each of the library's must
// have a chain there, or the tool, the examples and the demo would show none for it.
TEST_F(OptionDataTest, TheMarketListsAChainForEachUnderlyingOfTheLibrary) {
    // Lets the simulated market answer instead of the queued replies, so the option list and the
    // values come from its own data.
    sim::state().scripted = false;
    sim::setMarketSize({12, 24});  // whole strikes for four expiries and for six
    // Walks the library's own table, so a row added there without a chain in the simulated market
    // fails here.
    for (const option::UnderlyingSector& row : option::kUnderlyingSectors) {
        const std::string underlying(row.underlying);
        SCOPED_TRACE(underlying);
        // Emptied for each underlying, so the 24 rows counted below cannot be left over from the
        // one before.
        optionRows.clear();
        EXPECT_EQ(call(kBase, kStart, kTrade, underlying), 0);
        EXPECT_EQ(optionRows.size(), 24u) << output.out;
    }
}

TEST_F(OptionDataTest, StdBranchAnnualisesTheThirtyDayDeviationOnTheTradeDate) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(nameOf(v));
        sim::resetScript();
        // With the start date equal to the trade date the second query is STD, and its 0.0123 is
        // scaled by the square root of 252 and by 100, to about 19.53.
        scriptUnderlyingInputs(2.85, 0.0123, 2.84);

        EXPECT_EQ(call(v, kTrade, kTrade, kNoChainUnderlying), 0);
        // S0 is asked for on the trade date again.
        EXPECT_EQ(sim::calls({"css"}),
                  (std::vector<Call>{closeQuery(v, kNoChainUnderlying, kTrade),
                                     stdQuery(v, kNoChainUnderlying),
                                     closeQuery(v, kNoChainUnderlying, kTrade)}));
        // The vectors are compared exactly, so the factors stand in a fixed order: multiplying
        // them in another could change the last bit.
        EXPECT_EQ(underlyingData,
                  (std::vector<double>{2.85, 2.5, 0.0, std::sqrt(252.0) * 0.0123 * 100.0, 2.84}));
    }
}

TEST_F(OptionDataTest, VolatilitySourceFollowsTheByteOrderOfTheDateTexts) {
    const struct {
        // ANNUSTDEV is used just when the start text orders before the trade text; equal or later
        // gives STD. No date is parsed: "2024/03/01" and "20240301" both order after "2024-03-15",
        // because at the fifth character '/' and '0' are greater than '-'.
        std::string start, trade;
        bool annual;
    } cases[] = {
        {"2024-03-14", "2024-03-15", true},
        {"2024-03-15", "2024-03-15", false},
        {"2024-03-16", "2024-03-15", false},
        {"", "2024-03-15", true},           // the empty text orders first
        {"2024-03-1", "2024-03-15", true},  // so does a proper prefix
        {"2024/03/01", "2024-03-15", false},
        {"\xC8\xCF", "2024-03-15", false},  // bytes compare unsigned
        {"20240301", "2024-03-15", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + " / " + c.trade);
        sim::resetScript();
        // The volatility reply of 0.5 shows which path was taken: it is stored as 0.5 after
        // ANNUSTDEV and as about 793.7 after STD.
        scriptUnderlyingInputs(2.0, 0.5, 1.0);

        EXPECT_EQ(call(kBase, c.start, c.trade, kNoChainUnderlying), 0);
        const std::vector<Call> queries = sim::calls({"css"});
        // Stops the test on a wrong count, since the next checks index the list.
        ASSERT_EQ(queries.size(), 3u);
        EXPECT_EQ(queries[1], c.annual ? annualQuery(kNoChainUnderlying, c.start, c.trade)
                                       : stdQuery(kBase, kNoChainUnderlying, c.trade));
        // S0 is asked for on the start text exactly as given, also where that is empty, malformed
        // or later than the trade date.
        EXPECT_EQ(queries[2], closeQuery(kBase, kNoChainUnderlying, c.start));
        EXPECT_EQ(underlyingData[kUnderlyingVolatility],
                  c.annual ? 0.5 : std::sqrt(252.0) * 0.5 * 100.0);
    }
}

TEST_F(OptionDataTest, UnderlyingInputsAreTakenAsDeliveredWhenDoubles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::string start;
        // Just a double is taken over; a 32-bit or 64-bit integer, a float or a text gives 0.0,
        // and the call still succeeds. On the STD path a delivered -0.01 becomes about -15.87,
        // with its sign kept.
        sim::Value st, vol, s0;
        std::vector<double> expected;
        // clang-format off
    } cases[] = {
        {"negative, NaN and negative zero kept", kStart, sim::float64(-1.5), sim::float64(nan),
         sim::float64(-0.0), {-1.5, 2.5, 0.0, nan, -0.0}},
        {"other types give 0.0", kStart, sim::int32(3), sim::int64(5), sim::text("2.6"),
         {0.0, 2.5, 0.0, 0.0, 0.0}},
        {"STD of a negative double", kTrade, sim::float64(2.0), sim::float64(-0.01),
         sim::float32(2.5f), {2.0, 2.5, 0.0, std::sqrt(252.0) * -0.01 * 100.0, 0.0}},
        {"STD of an integer", kTrade, sim::float64(2.0), sim::int32(1), sim::float64(1.9),
         {2.0, 2.5, 0.0, 0.0, 1.9}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        // The braces fix the order St, volatility, S0, which is the order in which the export uses
        // the replies.
        for (const sim::Value& value : {c.st, c.vol, c.s0})
            sim::state().replies.push_back(sim::ok(single(value)));
        underlyingData = {9, 9, 9, 9, 9};

        EXPECT_EQ(call(kBase, c.start, kTrade, kNoChainUnderlying), 0);
        // The element-wise helper is needed here: comparing the vectors directly would fail on the
        // NaN and would let 0.0 pass for -0.0.
        expectNumbers(underlyingData, c.expected);
    }
}

TEST_F(OptionDataTest, RowsAreResizedAndOverwrittenOnlyWhereAValueCame) {
    const std::vector<std::string> twoCodes{"10006001.SH", "10006002.SH"};
    // What the caller's rows become when the answer brings no usable values: one row per code, the
    // first cut from nine elements to seven, the second extended from two by zeros, the third
    // dropped.
    const std::vector<std::vector<double>> untouchedRows{{100, 101, 102, 103, 104, 105, 106},
                                                         {200, 201, 0, 0, 0, 0, 0}};
    // Two codes by seven indicators make fourteen values; the case below keeps the list complete
    // and lowers the stated count to 13.
    const std::vector<sim::Value> fourteenValues(14, sim::float64(1.0));
    const struct {
        const char* name;
        sim::RecordContents answer;
        // In the first case five indicators arrive, so columns 5 and 6 keep what the resize left:
        // 105 and 106, then zeros. The call text in column 1 leaves 101 in place, while "x" in the
        // contract type column is written as 0.
        std::vector<std::vector<double>> expected;
    } cases[] = {
        {"fewer indicators than requested, a text outside the contract type",
         optionRecord(twoCodes, {{sim::float64(1), sim::text(kCallText), sim::float64(3),
                                  sim::int32(4), sim::text(kPutText)},
                                 {sim::float64(11), sim::float64(12), sim::float64(13),
                                  sim::int32(14), sim::text("x")}}),
         {{1, 101, 3, 4, -1, 105, 106}, {11, 12, 13, 14, 0, 0, 0}}},
        {"value count not codes x indicators",
         sim::record(twoCodes, kSevenIndicators, {kTrade}, fourteenValues).withValueCount(13),
         untouchedRows},
        {"value list missing",
         sim::record(twoCodes, kSevenIndicators, {kTrade}, {}).withValueCount(14), untouchedRows},
        {"no values", sim::record(twoCodes, kSevenIndicators, {kTrade}, {}), untouchedRows},
        {"no codes", optionRecord({}, {}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        sim::state().replies.push_back(listed(twoCodes));
        sim::state().replies.push_back(sim::ok(c.answer));
        scriptUnderlyingInputs();
        // Longer and shorter rows than seven, and one row more than the answer has codes.
        optionRows = {{100, 101, 102, 103, 104, 105, 106, 107, 108}, {200, 201}, {300}};

        EXPECT_EQ(call(kBase), 0);
        EXPECT_EQ(output.out, kDefaultLoginOutput);
        // An answer whose values cannot be used is not a failure: status and console text are
        // those of success, and the resize is the one effect on the rows.
        EXPECT_EQ(optionRows, c.expected);
        expectAllRecordsReleased();
    }
}

TEST_F(OptionDataTest, OptionValuesAreStoredByTheirType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    constexpr double kUnchanged = 7.0;  // what the caller's row held
    const struct {
        const char* name;
        // Indexes kSevenIndicators, so 4 is the contract type. The same text gives different
        // results by column: the call text is 1.0 in column 4 and leaves the cell alone in column
        // 1.
        size_t column;
        sim::Value value;
        // Negative doubles become 0.0, but 32-bit and 64-bit integers keep their sign: -2.75 gives
        // 0.0 and -3 gives -3.0. The two large integers are powers of two, which a double holds
        // exactly. Types outside these and text give 0.0.
        double expected;
    } cases[] = {
        {"positive double", 0, sim::float64(0.0712), 0.0712},
        {"zero double", 0, sim::float64(0.0), 0.0},
        {"negative zero becomes zero", 1, sim::float64(-0.0), 0.0},
        {"negative double becomes zero", 2, sim::float64(-2.75), 0.0},
        {"negative infinity becomes zero", 2, sim::float64(-infinity), 0.0},
        {"infinity kept", 2, sim::float64(infinity), infinity},
        {"NaN kept", 1, sim::float64(nan), nan},
        {"negative 32-bit integer unclamped", 3, sim::int32(-3), -3.0},
        {"negative 64-bit integer unclamped", 6, sim::int64(-(int64_t{1} << 40)), -1099511627776.0},
        {"large 64-bit integer", 5, sim::int64(int64_t{1} << 53), 9007199254740992.0},
        {"call", 4, sim::text(kCallText), 1.0},
        {"put", 4, sim::text(kPutText), -1.0},
        {"call with a trailing blank", 4, sim::text(kCallText + " "), 0.0},
        {"call cut short", 4, sim::text(kCallText.substr(0, 3)), 0.0},
        {"call in UTF-8", 4, sim::text("\xE8\xAE\xA4\xE8\xB4\xAD"), 0.0},
        {"other text", 4, sim::text("C"), 0.0},
        {"empty text", 4, sim::text(""), 0.0},
        {"text without characters", 4, sim::raw(13, 0, std::nullopt), 0.0},
        {"contract type as a double", 4, sim::float64(1.0), 1.0},
        {"contract type as a negative double", 4, sim::float64(-1.0), 0.0},
        {"contract type as an integer", 4, sim::int32(-1), -1.0},
        {"call text outside the contract type", 1, sim::text(kCallText), kUnchanged},
        {"number text outside the contract type", 2, sim::text("2.75"), kUnchanged},
        {"float", 0, sim::float32(2.5f), 0.0},
        {"16-bit integer", 3, sim::int16(30), 0.0},
        {"unsigned 32-bit integer", 3, sim::uint32(30), 0.0},
        {"unsigned 64-bit integer", 6, sim::uint64(30), 0.0},
        {"empty value", 2, sim::empty(), 0.0},
        {"wide text as the contract type", 4, sim::wideText(kCallText), 0.0},
        {"unknown type code", 5, sim::raw(99, 1), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        // The other six columns hold plain doubles, so the answer stays complete and the value
        // under test is the one thing that varies.
        std::vector<sim::Value> row(7, sim::float64(1.0));
        row[c.column] = c.value;
        sim::state().replies.push_back(listed({"10006001.SH"}));
        sim::state().replies.push_back(sim::ok(optionRecord({"10006001.SH"}, {row})));
        scriptUnderlyingInputs();
        // The row starts at 7.0 so that a cell left alone can be told from one written as 0.0.
        optionRows = {std::vector<double>(7, kUnchanged)};

        EXPECT_EQ(call(kBase), 0);
        // Both sizes are asserted because the check below indexes the row.
        ASSERT_EQ(optionRows.size(), 1u);
        ASSERT_EQ(optionRows[0].size(), 7u);
        EXPECT_TRUE(sameNumber(optionRows[0][c.column], c.expected))
            << optionRows[0][c.column] << ", expected " << c.expected;
    }
}

TEST_F(OptionDataTest, IndicatorsBeyondThoseRequestedAreLeftOut) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(nameOf(v));
        sim::resetScript();
        // Two codes, two indicators more than requested: each row takes its code's first
        // values, found by the answer's own indicator count.
        const size_t width = v.columns + 2;
        std::vector<std::vector<sim::Value>> values(2);
        std::vector<std::vector<double>> expected(2);
        for (size_t i = 0; i < 2; ++i) {
            for (size_t j = 0; j < width; ++j) {
                // For kBase the rows are 1 to 9 and 101 to 109. Reading them with the requested
                // width of seven instead of the answer's nine would start the second row at 8.
                const double value = 100.0 * static_cast<double>(i) + static_cast<double>(j) + 1;
                values[i].push_back(sim::float64(value));
                // Values past the requested columns are sent but not expected, so each output row
                // keeps the variant's width.
                if (j < v.columns) expected[i].push_back(value);
            }
        }
        sim::state().replies.push_back(listed({"10006001.SH", "10006002.SH"}));
        sim::state().replies.push_back(
            sim::ok(optionRecord({"10006001.SH", "10006002.SH"}, values)));
        scriptUnderlyingInputs();

        EXPECT_EQ(call(v), 0);
        EXPECT_EQ(optionRows, expected);
        expectAllRecordsReleased();
    }
}

TEST_F(OptionDataTest, EachFailureLeavesItsOutputsAndEndsTheSessionAsTheExportDoes) {
    // The order matters: a step is used as an index into the scripted replies and, plus one, as
    // the number of queries made when the export stops there.
    enum Step { kList, kOptions, kSt, kVol, kS0 };
    const struct {
        const char* name;
        Step step;
        sim::Reply reply;
        // A failed list or option query still gives 0, and the underlying's inputs are fetched as
        // usual. St, the volatility and S0 each have their own status and end the call.
        int status;
        // Printed after the login text. A failing status or an absent record gives a message; a
        // record whose counts disagree gives the same status as a failed query but prints nothing.
        std::string message;
        // False just for a failed option query. A failed list leaves it true, because the option
        // query is still made and its scripted answer is stored.
        bool optionsWritten;
        std::vector<double> underlying;  // from {9, 9, 9, 9}, which the resize extends by 0.0
        // clang-format off
    } cases[] = {
        {"option list fails", kList, sim::fail(10002008), 0, "fail in getting option tickers\n",
         true, {2.85, 2.5, 0.0, 18.34, 2.6}},
        {"option list answered without a record", kList, sim::Reply{0, std::nullopt}, 0,
         "fail in getting option tickers\n", true, {2.85, 2.5, 0.0, 18.34, 2.6}},
        {"option values fail", kOptions, sim::fail(10002008), 0,
         "fail in getting option vol surface\n", false, {2.85, 2.5, 0.0, 18.34, 2.6}},
        {"St fails", kSt, sim::fail(10002008), kUnderlyingCloseFailed, "fail in getting St\n",
         true, {9, 9, 9, 9, 0}},
        {"St answered without a record", kSt, sim::Reply{0, std::nullopt},
         kUnderlyingCloseFailed, "fail in getting St\n", true, {9, 9, 9, 9, 0}},
        {"St not usable", kSt, inconsistent(), kUnderlyingCloseFailed, "", true, {9, 9, 9, 9, 0}},
        {"volatility fails", kVol, sim::fail(10002008), kVolatilityFailed,
         "fail in getting vol\n", true, {2.85, 2.5, 0.0, 9, 0}},
        {"volatility fails and still hands out a record", kVol,
         sim::Reply{10002008, single(sim::float64(18.0))}, kVolatilityFailed,
         "fail in getting vol\n", true, {2.85, 2.5, 0.0, 9, 0}},
        {"volatility not usable", kVol, inconsistent(), kVolatilityFailed, "", true,
         {2.85, 2.5, 0.0, 9, 0}},
        {"S0 fails", kS0, sim::fail(10002008), kStartCloseFailed, "fail in getting S0\n", true,
         {2.85, 2.5, 0.0, 18.34, 0}},
        {"S0 not usable", kS0, inconsistent(), kStartCloseFailed, "", true,
         {2.85, 2.5, 0.0, 18.34, 0}},
    };
    // clang-format on
    for (const Variant& v : kVariants) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(v)) + ": " + c.name);
            sim::resetScript();
            // One reply per step, in the order of the enum, so the replacement below hits the step
            // meant. Replies behind a step that ends the call stay unused.
            std::vector<sim::Reply> script{
                listed({"10006001.SH"}),
                sim::ok(optionRecord({"10006001.SH"},
                                     {std::vector<sim::Value>(v.columns, sim::float64(1.5))})),
                number(2.85), number(18.34), number(2.6)};
            script[c.step] = c.reply;
            for (sim::Reply& reply : script) sim::state().replies.push_back(reply);
            underlyingData = {9, 9, 9, 9};
            optionRows = {{5.0}};

            EXPECT_EQ(call(v), c.status);
            EXPECT_EQ(output.out, kDefaultLoginOutput + c.message);
            // Shows how far the call got: the resize to five comes before St is fetched, and the
            // first three elements are filled once St is there. A failed volatility therefore
            // leaves 2.85, 2.5, 0.0, then the caller's 9 and the added 0.
            EXPECT_EQ(underlyingData, c.underlying);
            EXPECT_EQ(optionRows,
                      c.optionsWritten
                          ? std::vector<std::vector<double>>{std::vector<double>(v.columns, 1.5)}
                          : std::vector<std::vector<double>>{{5.0}});
            // The option query is made even without a list; nothing follows a failed step.
            const std::vector<Call> queries = sim::calls({"sector", "css"});
            ASSERT_GE(queries.size(), 2u);
            EXPECT_EQ(queries[1], optionQuery(v, c.step == kList ? "" : "10006001.SH"));
            // With status 0 all five queries were made. Otherwise the failed step was the last: a
            // failed volatility, step 3, means four queries.
            EXPECT_EQ(queries.size(), c.status == 0 ? 5u : static_cast<size_t>(c.step) + 1);
            expectAllRecordsReleased();

            // Whether the session is closed depends on the export and its status, so it is looked
            // up per variant rather than written into the cases.
            const bool closes = dataExport(v.id).closesAfter(c.status);
            const std::vector<Call> ending = sim::calls({"releasedata", "stop"});
            EXPECT_EQ(sim::calls({"stop"}).size(), closes ? 1u : 0u);
            // Every record goes back before the session is stopped.
            if (closes) {
                // The list holds releases and stops together, so a stop in last place means that
                // no release came after it.
                EXPECT_EQ(ending.back(), kStop);
            }
            // Closing the session also gives back its vendor load, leaving 0 here; where the
            // export keeps the session open, one load remains to be released.
            EXPECT_EQ(releaseVendorLoads(), closes ? 0 : 1);
        }
    }
}

}  // namespace
}  // namespace tessal::testing
