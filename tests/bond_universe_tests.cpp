// The bond universe, driven through the vendor simulator: get_ConvertibleBondData_FromChoice
// and its _Path variant.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/bond_exports.h"
#include "support/vendor_queries.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

using sim::Call;

// These tests queue vendor replies in the simulator, call the universe export and compare its
// status, printed output, recorded vendor calls and the caller's containers. A successful run asks
// for a Shanghai list, a Shenzhen list and then one details record for all codes together, so
// replies must be queued in that order. The builders below make those records, and the fixture
// gives the shared output containers local names. Many tests preload the containers with marker
// values such as 9.0 or "old", so that a slot the export leaves alone can be told from one it
// writes.
constexpr DataExport kUniverse = DataExport::kConvertibleBondData;
constexpr DataExport kUniversePath = DataExport::kConvertibleBondDataPath;

// Bond and stock names as the vendor sends them, in GBK.
const std::string kPufaBond = "\xC6\xD6\xB7\xA2\xD7\xAA\xD5\xAE";     // 浦发转债
const std::string kXingyeBond = "\xD0\xCB\xD2\xB5\xD7\xAA\xD5\xAE";   // 兴业转债
const std::string kPinganBond = "\xC6\xBD\xD2\xF8\xD7\xAA\xD5\xAE";   // 平银转债
const std::string kPufaStock = "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0";    // 浦发银行
const std::string kXingyeStock = "\xD0\xCB\xD2\xB5\xD2\xF8\xD0\xD0";  // 兴业银行
const std::string kPinganStock = "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0";  // 平安银行

// A coupon explanation as the vendor writes it: "第一年0.30%、第二年0.50%、...", one year
// per rate text.
std::string couponExplanation(const std::vector<std::string>& rates) {
    // One entry per year from the first to the sixth, indexed by the rate's position, so a caller
    // may pass at most six rates.
    static const char* const kYears[] = {"\xB5\xDA\xD2\xBB\xC4\xEA", "\xB5\xDA\xB6\xFE\xC4\xEA",
                                         "\xB5\xDA\xC8\xFD\xC4\xEA", "\xB5\xDA\xCB\xC4\xC4\xEA",
                                         "\xB5\xDA\xCE\xE5\xC4\xEA", "\xB5\xDA\xC1\xF9\xC4\xEA"};
    std::string text;
    for (size_t i = 0; i < rates.size(); ++i) {
        // The separator goes between years only. Two rates give year, rate, separator, year, rate,
        // with nothing trailing.
        if (i > 0) text += "\xA1\xA2";  // 、
        text += kYears[i];
        // Rates are kept as text so that a test controls the exact digits: "0.30" keeps its final
        // zero and "12" has no decimal point.
        text += rates[i] + "%";
    }
    return text;
}

// --- The universe's records ------------------------------------------------------------

struct ListedBond {
    std::string code, name;
};

// A sector list: per bond its code and its name.
sim::RecordContents bondList(const std::vector<ListedBond>& bonds) {
    // Each code goes in twice, once in the record's own code list and once as the value of the
    // SECURITYCODE column. The values run bond by bond, code before name, to match the order of
    // the two indicator names. An empty list gives a record with no codes and no values, which
    // still counts as a successful answer.
    std::vector<std::string> codes;
    std::vector<sim::Value> values;
    for (const ListedBond& bond : bonds) {
        codes.push_back(bond.code);
        values.push_back(sim::text(bond.code));
        values.push_back(sim::text(bond.name));
    }
    return sim::record(codes, {"SECURITYCODE", "SECURITYSHORTNAME"}, {kValuationDate}, values);
}

// Copies the shared array into the vector that the record builder takes. A details row must hold
// its values in the order of these names.
std::vector<std::string> bondIndicatorNames() {
    return {std::begin(queries::kBondIndicatorNames), std::end(queries::kBondIndicatorNames)};
}

// The details of the given codes: one row of 14 values per code.
sim::RecordContents bondDetails(const std::vector<std::string>& codes,
                                const std::vector<std::vector<sim::Value>>& rows) {
    // The rows are laid end to end, so the first 14 values belong to the first code, the next 14
    // to the second. Nothing here checks that rows and codes agree in number, and the failure
    // tests use this to build a record with codes but no values.
    std::vector<sim::Value> values;
    for (const std::vector<sim::Value>& row : rows)
        values.insert(values.end(), row.begin(), row.end());
    return sim::record(codes, bondIndicatorNames(), {kValuationDate}, values);
}

// Positions in a details row.
// clang-format off
enum Indicator {
    // The first two positions are texts that go to the info row. The others go to the terms row
    // two slots lower: the close at 2 lands in slot 0, the start date at 4 in slot 2, the term at
    // 12 in slot 10. The coupon text at 13 spreads over slots 11 to 16.
    kStockCodeAt, kStockNameAt, kCloseAt, kConvPriceAt, kStartDateAt, kTermAt = 12, kCouponAt
};
// clang-format on

const std::vector<std::string> kSixRates = {"0.30", "0.50", "1.00", "1.50", "1.80", "2.00"};
// The same six rates as fractions: 0.30% becomes 0.003 and 2.00% becomes 0.02. Keep the two lists
// in step, since the expected terms rest on both.
const std::vector<double> kSixCoupons = {0.003, 0.005, 0.01, 0.015, 0.018, 0.02};

// A bond with a six-year term and every value of the kind the vendor normally sends.
std::vector<sim::Value> typicalDetails() {
    // The 14 values are two stock texts, two prices, five dates as text, three further numbers,
    // the term and the coupon text. Tests copy this row and change single positions, so a change
    // here must also be made in kTypicalTerms, which lists the 17 slots it turns into.
    return {sim::text("600000.SH"),  sim::text(kPufaStock),
            sim::float64(10.5),      sim::float64(13.97),
            sim::text("2019-10-28"), sim::text("2020-05-04"),
            sim::text("2023-10-28"), sim::text("2022-10-28"),
            sim::text("2025-10-27"), sim::float64(130.0),
            sim::float64(70.0),      sim::float64(110.0),
            sim::float64(6.0),       sim::text(couponExplanation(kSixRates))};
}
// clang-format off
const std::vector<double> kTypicalTerms = {
    10.5, 13.97, serialOf(2019, 10, 28), serialOf(2020, 5, 4), serialOf(2023, 10, 28),
    serialOf(2022, 10, 28), serialOf(2025, 10, 27), 130.0, 70.0, 110.0, 6.0,
    0.003, 0.005, 0.01, 0.015, 0.018, 0.02};
// clang-format on

void expectTerms(const std::vector<double>& actual, const std::vector<double>& expected) {
    // The size check has to be fatal, because the loop indexes both vectors by the actual size. It
    // ends this helper only, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "slot " << i;
}

// Fixture for the universe tests. It adds helpers that queue the three replies and gives the base
// fixture's generic outputs names that fit this export.
class BondUniverseTest : public BondExportTest {
protected:
    void scriptUniverse(sim::RecordContents shanghai, sim::RecordContents shenzhen,
                        sim::RecordContents details) {
        // The queue order is the order of the export's queries: Shanghai, Shenzhen, details.
        // Swapping two of these lines would hand a query the wrong record.
        sim::state().replies.push_back(sim::ok(std::move(shanghai)));
        sim::state().replies.push_back(sim::ok(std::move(shenzhen)));
        sim::state().replies.push_back(sim::ok(std::move(details)));
    }

    // One bond in the Shanghai list, with the given details.
    void scriptOneBond(std::vector<sim::Value> details) {
        // The Shenzhen list is empty but successful, so the export goes on to the details with a
        // single code.
        scriptUniverse(bondList({{"110059.SH", kPufaBond}}), bondList({}),
                       bondDetails({"110059.SH"}, {std::move(details)}));
    }

    // These three are references into the base fixture's outputs, not copies. Assigning to them
    // before a call sets what the export finds, and reading them afterwards shows what it left.
    double& presetValue = outputs.scalar;
    std::vector<std::vector<double>>& bondTerms = outputs.rows;
    std::vector<std::vector<std::string>>& bondInfo = outputs.texts;
};

// Two Shanghai bonds and one Shenzhen bond.
const std::vector<ListedBond> kShanghaiBonds = {{"110059.SH", kPufaBond},
                                                {"113052.SH", kXingyeBond}};
// The Shenzhen bond comes last in the expected results, because the second list's bonds follow the
// first's.
const std::vector<ListedBond> kShenzhenBonds = {{"127001.SZ", kPinganBond}};

// Fixes the whole conversation with the vendor. Each record is released before the next query is
// sent, the details of all three bonds are asked for in one css call with comma-joined codes, and
// stop comes last.
TEST_F(BondUniverseTest, AsksForBothListsThenForAllBondsInOneRequestAndCloses) {
    scriptUniverse(bondList(kShanghaiBonds), bondList(kShenzhenBonds),
                   bondDetails({"110059.SH", "113052.SH", "127001.SZ"},
                               {typicalDetails(), typicalDetails(), typicalDetails()}));
    EXPECT_EQ(call(kUniverse), 0);

    EXPECT_EQ(output.out, kDefaultLoginOutput);
    EXPECT_EQ(presetValue, 2.5);
    // The filter also names csd, which this export is not expected to call, so a stray history
    // query would make the lists differ.
    EXPECT_EQ(sim::calls({"csd", "css", "sector", "releasedata", "stop"}),
              (std::vector<Call>{
                  Call{"sector", {queries::kShanghaiBondList, kValuationDate, std::nullopt}},
                  Call{"releasedata", {}},
                  Call{"sector", {queries::kShenzhenBondList, kValuationDate, std::nullopt}},
                  Call{"releasedata", {}},
                  Call{"css",
                       {"110059.SH,113052.SH,127001.SZ", queries::bondIndicators(),
                        queries::bondOptions(kValuationDate)}},
                  Call{"releasedata", {}},
                  Call{"stop", {}},
              }));
    // The count is 0 after a run that called stop. Runs that end without a stop give 1 in the
    // tests further down.
    EXPECT_EQ(releaseVendorLoads(), 0);
}

// The caller passes four rows for three bonds, and info rows of five texts. Afterwards there are
// three rows, each info row has exactly four texts, and no "old" remains.
TEST_F(BondUniverseTest, FillsOneRowAndOneRecordPerBondCuttingTheCallersExtraRows) {
    std::vector<sim::Value> xingye = typicalDetails();
    xingye[kStockCodeAt] = sim::text("601166.SH");
    xingye[kStockNameAt] = sim::text(kXingyeStock);
    // The fourth decimal is there to show rounding: 104.2346 is expected back as 104.235.
    xingye[kCloseAt] = sim::float64(104.2346);
    std::vector<sim::Value> pingan = typicalDetails();
    pingan[kStockCodeAt] = sim::text("000001.SZ");
    pingan[kStockNameAt] = sim::text(kPinganStock);
    // A term other than the typical six years makes this bond's row show that the number of
    // coupons read depends on the bond's own term.
    pingan[kTermAt] = sim::float64(5.0);
    pingan[kCouponAt] = sim::text(couponExplanation({"0.20", "0.40", "0.60", "1.50", "12"}));
    scriptUniverse(
        bondList(kShanghaiBonds), bondList(kShenzhenBonds),
        bondDetails({"110059.SH", "113052.SH", "127001.SZ"}, {typicalDetails(), xingye, pingan}));
    // Rows already have their full width of 17, so resizing adds no zeros to the three kept rows
    // and an unwritten slot still shows 9.0.
    bondTerms.assign(4, std::vector<double>(17, 9.0));
    bondInfo.assign(4, std::vector<std::string>{"old", "old", "old", "old", "old"});

    EXPECT_EQ(call(kUniverse), 0);

    EXPECT_EQ(bondInfo, (std::vector<std::vector<std::string>>{
                            {"110059.SH", kPufaBond, "600000.SH", kPufaStock},
                            {"113052.SH", kXingyeBond, "601166.SH", kXingyeStock},
                            {"127001.SZ", kPinganBond, "000001.SZ", kPinganStock}}));
    ASSERT_EQ(bondTerms.size(), 3u);
    expectTerms(bondTerms[0], kTypicalTerms);
    std::vector<double> xingyeTerms = kTypicalTerms;
    xingyeTerms[0] = 104.235;  // the vendor's double, read back from three decimals
    expectTerms(bondTerms[1], xingyeTerms);
    // An exact comparison on top of the tolerant one in expectTerms: the stored value must be the
    // very double that the text 104.235 reads as.
    EXPECT_EQ(bondTerms[1][kBondStockClose], 104.235);
    // A five-year bond fills five coupon slots; the sixth keeps what it held.
    std::vector<double> pinganTerms = kTypicalTerms;
    // Slot 10 holds the term, and the six coupon slots start right after it at 11. The list copied
    // there has six entries, which ends exactly at the row's 17th slot.
    pinganTerms[10] = 5.0;
    const std::vector<double> pinganCoupons = {0.002, 0.004, 0.006, 0.015, 0.12, 9.0};
    std::copy(pinganCoupons.begin(), pinganCoupons.end(), pinganTerms.begin() + 11);
    expectTerms(bondTerms[2], pinganTerms);
}

// Each case replaces one value in a typical row and checks the whole row, so a value that spilled
// into a neighbouring slot would show too. Doubles and texts are converted, an empty value becomes
// 0.0, and the integer, float, wide text and boolean cases leave the slot as it was.
TEST_F(BondUniverseTest, EachValueTypeWritesItsTermSlotOrLeavesIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        // The position in the vendor's row, not in the terms row. Only positions from kCloseAt up
        // to the term fit here, since the two texts before it have no terms slot.
        Indicator at;
        sim::Value value;
        double expected;  // in slot at - 2, which held 9.0
    } cases[] = {
        {"double, read at three decimals", kCloseAt, sim::float64(104.2346), 104.235},
        {"double at a date position", kStartDateAt, sim::float64(45366.0), 45366.0},
        {"text as a date's serial", kCloseAt, sim::text("2024-03-15"), 45366.0},
        {"text in another date form", kStartDateAt, sim::text("2024/3/15"), 45366.0},
        {"empty value at a number position", kConvPriceAt, sim::empty(), 0.0},
        {"empty value at a date position, never parsed", kStartDateAt, sim::empty(), 0.0},
        {"int32 leaves the slot", kCloseAt, sim::int32(12), 9.0},
        {"int64 leaves the slot", kStartDateAt, sim::int64(45366), 9.0},
        {"float leaves the slot", kConvPriceAt, sim::float32(8.5f), 9.0},
        {"wide text leaves the slot", kStartDateAt, sim::wideText("2024-03-15"), 9.0},
        {"boolean leaves the slot", kCloseAt, sim::boolean(1), 9.0},
    };
    // Every case uses the same fixture, so the simulator's script and the caller's rows have to be
    // set afresh each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        std::vector<sim::Value> details = typicalDetails();
        details[c.at] = c.value;
        scriptOneBond(details);
        bondTerms.assign(1, std::vector<double>(17, 9.0));

        EXPECT_EQ(call(kUniverse), 0);
        std::vector<double> expected = kTypicalTerms;
        // The shift of two drops the stock code and name. For kStartDateAt, position 4, the
        // changed slot is 2, the third number of the row.
        expected[c.at - 2] = c.expected;
        expectTerms(bondTerms.at(0), expected);
    }
    // A NaN double is stored as NaN, not rejected.
    sim::resetScript();
    // NaN stands apart from the table because it compares unequal to itself, so expectTerms could
    // not confirm it. The test asks std::isnan instead.
    std::vector<sim::Value> details = typicalDetails();
    details[kCloseAt] = sim::float64(nan);
    scriptOneBond(details);
    EXPECT_EQ(call(kUniverse), 0);
    EXPECT_TRUE(std::isnan(bondTerms.at(0)[0]));
}

// Non-text values are written in a field ten characters wide, aligned right: the six digits of
// 600000 get four spaces in front, and an empty value becomes "--" after eight spaces.
TEST_F(BondUniverseTest, StockTextsAreTheValuesTextWhateverItsType) {
    std::vector<sim::Value> details = typicalDetails();
    details[kStockCodeAt] = sim::int32(600000);
    details[kStockNameAt] = sim::empty();
    scriptOneBond(details);
    EXPECT_EQ(call(kUniverse), 0);
    EXPECT_EQ(bondInfo.at(0),
              (std::vector<std::string>{"110059.SH", kPufaBond, "    600000", "        --"}));
}

// Coupons are read only for a term of 5 or 6, and only when the text has at least that many rates.
// With a term of 6 and five rates no slot is written, not even the first five. Extra rates are
// ignored: a term of 5 with six rates stops after 1.80%.
TEST_F(BondUniverseTest, CouponsAreReadForTermsOfFiveAndSixYears) {
    // The expected result when no coupon is read: all six slots still hold the caller's 9.0.
    const std::vector<double> kept(6, 9.0);
    struct Case {
        const char* name;
        sim::Value term;
        std::string explanation;
        std::vector<double> couponSlots;  // slots 11 to 16, which held 9.0
    } cases[] = {
        {"term 6", sim::float64(6.0), couponExplanation(kSixRates), kSixCoupons},
        {"term 5, sixth slot kept, 12% read whole",
         sim::float64(5.0),
         couponExplanation({"0.5", "0.8", "1.2", "1.875", "12"}),
         {0.005, 0.008, 0.012, 0.01875, 0.12, 9.0}},
        {"term 5 with six rates: the first five",
         sim::float64(5.0),
         couponExplanation(kSixRates),
         {0.003, 0.005, 0.01, 0.015, 0.018, 9.0}},
        {"term 6 with five rates: none", sim::float64(6.0),
         couponExplanation({"0.5", "0.8", "1.2", "1.8", "2.0"}), kept},
        {"term 4: none", sim::float64(4.0), couponExplanation(kSixRates), kept},
        {"term 7: none", sim::float64(7.0), couponExplanation(kSixRates), kept},
        {"an integer term leaves slot 10, so none", sim::int32(6), couponExplanation(kSixRates),
         kept},
        {"a sign without a number in front is passed over", sim::float64(6.0),
         "%" + couponExplanation(kSixRates), kSixCoupons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        std::vector<sim::Value> details = typicalDetails();
        details[kTermAt] = c.term;
        details[kCouponAt] = sim::text(c.explanation);
        scriptOneBond(details);
        // Slot 10 starts at 9.0 as well. That matters for the integer term, which is not stored:
        // the export then finds a term that is neither 5 nor 6 and reads no coupons.
        bondTerms.assign(1, std::vector<double>(17, 9.0));

        EXPECT_EQ(call(kUniverse), 0);
        const std::vector<double>& row = bondTerms.at(0);
        // Slots 11 to 16 are cut out as a row of six, so the expected lists line up with them from
        // index 0.
        expectTerms(std::vector<double>(row.begin() + 11, row.end()), c.couponSlots);
    }
}

// The containers show how far a failed run got. Until both lists are in and hold at least one bond
// they stay as the caller passed them. After that they are resized and given codes and names, and
// a details failure leaves them in that state.
TEST_F(BondUniverseTest, FailuresReportTheirMessageAndWhatTheContainersHold) {
    // One short row on purpose: with two bonds it has to grow in both directions, to two rows and
    // from three values to 17.
    const std::vector<std::vector<double>> callersTerms = {{9.0, 9.0, 9.0}};
    const std::vector<std::vector<std::string>> callersInfo = {{"old0", "old1", "old2"}};
    const std::vector<std::vector<double>> untouchedTerms = callersTerms;
    const std::vector<std::vector<std::string>> untouchedInfo = callersInfo;
    // Resized to the two bonds; only the sector texts written.
    std::vector<double> firstRow(17, 0.0);
    // Resizing keeps the three values the row had and fills the 14 new slots with 0.0. The second
    // row is new, so all of it is 0.0.
    firstRow[0] = firstRow[1] = firstRow[2] = 9.0;
    const std::vector<std::vector<double>> resizedTerms = {firstRow, std::vector<double>(17, 0.0)};
    // In the first row the code and name replace "old0" and "old1". "old2" survives because the
    // stock code would have come from the details, and the fourth text is new and empty.
    const std::vector<std::vector<std::string>> resizedInfo = {{"110059.SH", kPufaBond, "old2", ""},
                                                               {"127001.SZ", kPinganBond, "", ""}};

    struct Case {
        const char* name;
        std::vector<sim::Reply> replies;
        int status;
        const char* message;
        // The expected vendor calls by name only. A releasedata follows a query only where the
        // reply carried a record, so a failed query and a reply without a record have none, while
        // a record without usable values is still handed back.
        std::vector<std::string> calls;
        std::vector<std::vector<double>> terms;
        std::vector<std::vector<std::string>> info;
    } cases[] = {
        {"Shanghai list failed",
         {sim::fail(10002008)},
         kBondListShFailed,
         "fail in getting CB tickers in SH market",
         {"sector", "stop"},
         untouchedTerms,
         untouchedInfo},
        {"Shenzhen list failed",
         {sim::ok(bondList({{"110059.SH", kPufaBond}})), sim::fail(10002008)},
         kBondListSzFailed,
         "fail in getting CB tickers in SZ market",
         {"sector", "releasedata", "sector", "stop"},
         untouchedTerms,
         untouchedInfo},
        {"no bond in either list",
         {sim::ok(bondList({})), sim::ok(bondList({}))},
         kNoConvertibleBond,
         "No convertible bond find on valuatation day!",
         {"sector", "releasedata", "sector", "releasedata", "stop"},
         untouchedTerms,
         untouchedInfo},
        {"details failed",
         {sim::ok(bondList({{"110059.SH", kPufaBond}})),
          sim::ok(bondList({{"127001.SZ", kPinganBond}})), sim::fail(10002008)},
         kBondDetailsFailed,
         "fail in getting basic info for all CB",
         {"sector", "releasedata", "sector", "releasedata", "css", "stop"},
         resizedTerms,
         resizedInfo},
        // A details answer that tells nothing of any bond fails as a failed query does,
        // handing its record back.
        {"details answered without values",
         {sim::ok(bondList({{"110059.SH", kPufaBond}})),
          sim::ok(bondList({{"127001.SZ", kPinganBond}})),
          sim::ok(bondDetails({"110059.SH", "127001.SZ"}, {}))},
         kBondDetailsFailed,
         "fail in getting basic info for all CB",
         {"sector", "releasedata", "sector", "releasedata", "css", "releasedata", "stop"},
         resizedTerms,
         resizedInfo},
        {"details answered with more values claimed than held",
         {sim::ok(bondList({{"110059.SH", kPufaBond}})),
          sim::ok(bondList({{"127001.SZ", kPinganBond}})),
          sim::ok(bondDetails({"110059.SH", "127001.SZ"}, {typicalDetails(), typicalDetails()})
                      .withValueCount(29))},
         kBondDetailsFailed,
         "fail in getting basic info for all CB",
         {"sector", "releasedata", "sector", "releasedata", "css", "releasedata", "stop"},
         resizedTerms,
         resizedInfo},
        {"details answered without a record",
         {sim::ok(bondList({{"110059.SH", kPufaBond}})),
          sim::ok(bondList({{"127001.SZ", kPinganBond}})), sim::Reply{}},
         kBondDetailsFailed,
         "fail in getting basic info for all CB",
         {"sector", "releasedata", "sector", "releasedata", "css", "stop"},
         resizedTerms,
         resizedInfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::resetScript();
        for (const sim::Reply& reply : c.replies) sim::state().replies.push_back(reply);
        // Restores the caller's state, since the previous case may have resized and filled both
        // containers.
        bondTerms = callersTerms;
        bondInfo = callersInfo;
        // Cleared so that the 2.5 expected below must come from this call. The preset value is
        // written even when the run fails.
        presetValue = 0.0;

        EXPECT_EQ(call(kUniverse), c.status);
        // The message follows the login output directly, with no line break added after it.
        EXPECT_EQ(output.out, kDefaultLoginOutput + c.message);
        EXPECT_EQ(presetValue, 2.5);
        EXPECT_EQ(callNames({"sector", "css", "releasedata", "stop"}), c.calls);
        EXPECT_EQ(bondTerms, c.terms);
        EXPECT_EQ(bondInfo, c.info);
        // Covers the failing paths too: each record the simulator handed out in this case has come
        // back.
        EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
        EXPECT_EQ(releaseVendorLoads(), 0);
    }
}

// Bonds are not merged by code. 127001.SZ stands in both lists, so it is asked for twice in the
// joined codes and gets two rows in each container.
TEST_F(BondUniverseTest, ACodeInBothListsIsTwoBonds) {
    scriptUniverse(bondList({{"110059.SH", kPufaBond}, {"127001.SZ", kPinganBond}}),
                   bondList({{"127001.SZ", kPinganBond}}),
                   bondDetails({"110059.SH", "127001.SZ", "127001.SZ"},
                               {typicalDetails(), typicalDetails(), typicalDetails()}));
    EXPECT_EQ(call(kUniverse), 0);
    // The first argument of css is the joined code text, which shows the repeat directly.
    EXPECT_EQ(sim::calls({"css"}).at(0).args.at(0), "110059.SH,127001.SZ,127001.SZ");
    ASSERT_EQ(bondInfo.size(), 3u);
    EXPECT_EQ(bondInfo[1][kBondCode], "127001.SZ");
    EXPECT_EQ(bondInfo[2][kBondCode], "127001.SZ");
    EXPECT_EQ(bondTerms.size(), 3u);
}

TEST_F(BondUniverseTest, ABondWithoutANameGetsAnEmptyOne) {
    // This list is built by hand because bondList also adds names. With SECURITYCODE as its only
    // column, the record has two codes and two values.
    sim::state().replies.push_back(
        sim::ok(sim::record({"110059.SH", "113052.SH"}, {"SECURITYCODE"}, {kValuationDate},
                            {sim::text("110059.SH"), sim::text("113052.SH")})));
    sim::state().replies.push_back(sim::ok(bondList({{"127001.SZ", kPinganBond}})));
    sim::state().replies.push_back(
        sim::ok(bondDetails({"110059.SH", "113052.SH", "127001.SZ"},
                            {typicalDetails(), typicalDetails(), typicalDetails()})));
    // A reused row's old name must not pass for the bond's.
    bondInfo = {{"old0", "old1"}};

    EXPECT_EQ(call(kUniverse), 0);
    // The Shenzhen name stays with the Shenzhen bond.
    ASSERT_EQ(bondInfo.size(), 3u);
    // The empty text has replaced "old1" in the reused row, while the stock code and name are
    // filled from the details as usual.
    EXPECT_EQ(bondInfo[0], (std::vector<std::string>{"110059.SH", "", "600000.SH", kPufaStock}));
    EXPECT_EQ(bondInfo[1], (std::vector<std::string>{"113052.SH", "", "600000.SH", kPufaStock}));
    EXPECT_EQ(bondInfo[2],
              (std::vector<std::string>{"127001.SZ", kPinganBond, "600000.SH", kPufaStock}));
}

// The details answer is read by position: every code, empty ones too, keeps its place in
// the joined codes, and each bond gets its own details.
TEST_F(BondUniverseTest, EmptyCodesKeepTheirPlaceInTheJoinedCodes) {
    // Each case gives the codes per list and the text expected from joining them. Two empty codes
    // before a third give ",,127001.SZ", and a single empty code gives an empty text yet still
    // counts as one bond, so the call succeeds and does not end as "no bond".
    const struct {
        std::vector<std::string> shanghai, shenzhen;
        const char* joined;
    } cases[] = {
        {{"", "110059.SH"}, {}, ",110059.SH"},
        {{"", ""}, {"127001.SZ"}, ",,127001.SZ"},
        {{"110059.SH"}, {""}, "110059.SH,"},
        {{"110059.SH", "", "113052.SH"}, {}, "110059.SH,,113052.SH"},
        {{""}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joined);
        sim::resetScript();
        std::vector<ListedBond> shanghai, shenzhen;
        std::vector<std::string> codes;
        std::vector<std::vector<sim::Value>> rows;
        for (const std::string& code : c.shanghai) shanghai.push_back({code, kPufaBond});
        for (const std::string& code : c.shenzhen) shenzhen.push_back({code, kPinganBond});
        // Walks the two lists in the order the export asks for them, so codes and rows end up in
        // the order of the joined text.
        for (const auto* list : {&c.shanghai, &c.shenzhen}) {
            for (const std::string& code : *list) {
                codes.push_back(code);
                std::vector<sim::Value> row = typicalDetails();
                // The close serves as a tag: 1.0 for the first bond, 2.0 for the second and so on.
                // Bonds given each other's details would show a wrong number here.
                row[kCloseAt] = sim::float64(static_cast<double>(codes.size()));
                rows.push_back(row);
            }
        }
        scriptUniverse(bondList(shanghai), bondList(shenzhen), bondDetails(codes, rows));
        bondTerms.clear();
        bondInfo.clear();
        EXPECT_EQ(call(kUniverse), 0);
        EXPECT_EQ(sim::calls({"css"}).at(0).args.at(0), c.joined);
        ASSERT_EQ(bondTerms.size(), codes.size());
        // Bond i was tagged with i + 1, so code and close together prove that the info row and the
        // terms row belong to the same bond.
        for (size_t i = 0; i < codes.size(); ++i) {
            EXPECT_EQ(bondInfo[i][kBondCode], codes[i]) << "bond " << i;
            EXPECT_EQ(bondTerms[i][kBondStockClose], static_cast<double>(i + 1)) << "bond " << i;
        }
    }
}

// The bonds come from the two lists, and the details record may hold more or fewer codes than
// that. Extra codes add no row, and missing ones do not fail the call.
TEST_F(BondUniverseTest, DetailsAreReadOnlyForTheBondsAskedFor) {
    // More codes than asked for: the extra code has no bond.
    scriptUniverse(bondList({{"110059.SH", kPufaBond}}), bondList({}),
                   bondDetails({"110059.SH", "999999.SH"}, {typicalDetails(), typicalDetails()}));
    EXPECT_EQ(call(kUniverse), 0);
    ASSERT_EQ(bondTerms.size(), 1u);
    expectTerms(bondTerms[0], kTypicalTerms);
    EXPECT_EQ(bondInfo.size(), 1u);

    // Fewer codes: the missing bond keeps what resizing gave it.
    sim::resetScript();
    scriptUniverse(bondList(kShanghaiBonds), bondList({}),
                   bondDetails({"110059.SH"}, {typicalDetails()}));
    // Clearing makes both rows new, so the bond without details shows plain zeros and empty texts,
    // not leftovers of the first half.
    bondTerms.clear();
    bondInfo.clear();
    EXPECT_EQ(call(kUniverse), 0);
    ASSERT_EQ(bondTerms.size(), 2u);
    expectTerms(bondTerms[0], kTypicalTerms);
    EXPECT_EQ(bondTerms[1], std::vector<double>(17, 0.0));
    // Code and name come from the list and are there without details. Only the stock's code and
    // name stay empty.
    EXPECT_EQ(bondInfo[1], (std::vector<std::string>{"113052.SH", kXingyeBond, "", ""}));
}

// A date text that cannot be read ends the call with kUnexpectedError but does not undo what was
// stored. The start date is the fifth value, so the two stock texts, the close and the conversion
// price are already in place.
TEST_F(BondUniverseTest, AnUnreadableDateEndsInTheCatchAllKeepingWhatWasFilled) {
    // Both exports are run because each prints its own catch-all line, which is looked up through
    // dataExport.
    for (DataExport which : {kUniverse, kUniversePath}) {
        SCOPED_TRACE(dataExport(which).name);
        sim::resetScript();
        std::vector<sim::Value> details = typicalDetails();
        details[kStartDateAt] = sim::text("28 Oct 2019");
        scriptOneBond(details);
        bondTerms.clear();
        bondInfo.clear();
        presetValue = 0.0;

        EXPECT_EQ(call(which), kUnexpectedError);
        EXPECT_EQ(output.out, kDefaultLoginOutput + dataExport(which).catchAllLine());
        EXPECT_EQ(presetValue, 2.5);
        // Filled indicator by indicator: the texts and the two numbers before the date.
        EXPECT_EQ(bondInfo.at(0),
                  (std::vector<std::string>{"110059.SH", kPufaBond, "600000.SH", kPufaStock}));
        std::vector<double> expected(17, 0.0);
        expected[0] = 10.5;
        expected[1] = 13.97;
        EXPECT_EQ(bondTerms.at(0), expected);
        // All three records, two lists and one details record, are returned although the run broke
        // off while the last one was being read.
        EXPECT_EQ(sim::state().recordsReleased, 3);
        // This exit makes no stop call, for the base export as well, and the count below is
        // therefore 1 and not 0.
        EXPECT_TRUE(sim::calls({"stop"}).empty());
        EXPECT_EQ(releaseVendorLoads(), 1);
    }
}

// Runs both exports through the same seven exits. The table gives only the replies and the status;
// what is expected of the session is decided in the shared helper. For the catch-all exit, the
// test before this one sees no stop call from either export.
TEST_F(BondUniverseTest, TheBaseExportClosesOnEveryExitAndThePathVariantNever) {
    std::vector<sim::Value> unreadable = typicalDetails();
    unreadable[kStartDateAt] = sim::text("not a date");
    // These replies are copied into several cases, so each case still has its full set when
    // another has used its own.
    const sim::Reply oneBond = sim::ok(bondList({{"110059.SH", kPufaBond}}));
    const sim::Reply noBond = sim::ok(bondList({}));
    const std::vector<Exit> exits = {
        {"success",
         {oneBond, noBond, sim::ok(bondDetails({"110059.SH"}, {typicalDetails()}))},
         kOk},
        {"Shanghai list failed", {sim::fail(1)}, kBondListShFailed},
        {"Shenzhen list failed", {oneBond, sim::fail(1)}, kBondListSzFailed},
        {"no bond", {noBond, noBond}, kNoConvertibleBond},
        {"details failed", {oneBond, noBond, sim::fail(1)}, kBondDetailsFailed},
        {"details without values",
         {oneBond, noBond, sim::ok(bondDetails({"110059.SH"}, {}))},
         kBondDetailsFailed},
        {"catch-all",
         {oneBond, noBond, sim::ok(bondDetails({"110059.SH"}, {unreadable}))},
         kUnexpectedError},
    };
    expectExitsFollowSessionPolicy({kUniverse, kUniversePath}, exits);
}

// A refused login comes after the preset value is written and before any container is touched, so
// the single marker row must come back unchanged.
TEST_F(BondUniverseTest, FailedLoginWritesOnlyThePresetValue) {
    for (DataExport which : {kUniverse, kUniversePath}) {
        SCOPED_TRACE(dataExport(which).name);
        presetValue = 0.0;
        bondTerms = {{9.0}};
        callWithLoginsRefused(which);
        // The preset value is written before the login; the rows are not.
        EXPECT_EQ(presetValue, 2.5);
        EXPECT_EQ(bondTerms, (std::vector<std::vector<double>>{{9.0}}));
    }
}

}  // namespace
}  // namespace tessal::testing
