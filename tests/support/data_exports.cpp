/*
 * Supplies one complete, successful call for each data export: its arguments, the vendor replies
 * it consumes and the outputs it starts from. A test takes all three for the same export, loads
 * the replies with scriptReplies and makes the call, directly or through callCapturing. The
 * replies form a queue, so their order must be the order of the export's queries. A test can
 * damage one step of the list before loading it, which is how faults are placed.
 */
#include "support/data_exports.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <utility>

#include "support/vendor_queries.h"
#include "support/vendor_test.h"

namespace tessal::testing {

// The route is the outer loop: every export comes once by kExport, then every export again by
// kCInterface.
std::vector<RoutedExport> allRoutedExports() {
    std::vector<RoutedExport> routed;
    for (Route route : {Route::kExport, Route::kCInterface})
        for (DataExport id : allDataExports()) routed.push_back({id, route});
    return routed;
}

// The texts are handed on to the call, so the caller should treat its vector as spent and build a
// new one for another call. The console is assigned only after the capture ends.
int callCapturing(DataExport id, std::vector<std::string>&& texts, Outputs& outputs,
                  Output& console, Route route) {
    int status = 0;
    console = captureOutput([&] { status = callDataExport(id, std::move(texts), outputs, route); });
    return status;
}

// One table serves every export, and argumentsFor makes the export's own list from it. The
// password is the one captureOutput searches for, so any captured call with these arguments also
// checks that it was not written.
std::vector<std::string> typicalArguments(DataExport id) {
    static const std::map<std::string, std::string> typical{
        {"account", "acct"},
        {"password", kSecretPassword},
        {"serverListDir", "C:\\Vendor\\servers"},
        {"startDate", "2024-03-01"},
        {"tradeDate", "2024-03-15"},
        {"endDate", "2024-03-15"},
        {"valuationDate", "2024-04-15"},
        {"underlying", "510050.SH"},
        {"stockCode", "600000.SH"},
        {"codes", "600000.SH"},
        {"reserved", "reserved"},
    };
    return argumentsFor(id, typical);
}

namespace {

// "认购" (call) in code page 936.
const char kCallText[] = "\xC8\xCF\xB9\xBA";

sim::RecordContents oneValue(const char* code, const char* indicator, const char* date,
                             sim::Value value) {
    return sim::record({code}, {indicator}, {date}, {std::move(value)});
}

// A sector list: per code its code and its name.
sim::RecordContents sectorList(const char* code, const char* name, const char* date) {
    return sim::record({code}, {"SECURITYCODE", "SECURITYSHORTNAME"}, {date},
                       {sim::text(code), sim::text(name)});
}

// The first `columns` indicators and the first `columns` values are taken together, so the two
// lists must stay in step: 2.75 answers STRIKEPRICE, 33 answers PTMNATUREDAY. With 7 all are used;
// with 6 the last, PTMTRADEDAY and its 22, is left out. More than 7 would run past the end of
// both.
std::vector<VendorStep> optionReplies(size_t columns) {
    const std::vector<std::string> indicators{"CLEAR",        "EMBLSIMPV",  "STRIKEPRICE",
                                              "PTMNATUREDAY", "CONTRATYPE", "CONTRASIZE",
                                              "PTMTRADEDAY"};
    const std::vector<sim::Value> values{
        sim::float64(0.0712), sim::float64(0.2153), sim::float64(2.75), sim::int32(33),
        sim::text(kCallText), sim::float64(10000),  sim::int64(22)};
    // The option's name is split into adjacent literals because a hex escape takes every hex digit
    // after it: written in one piece, \xBA followed by 3 would be read as \xBA3, which does not
    // fit in a char.
    return {
        {"sector: options listed", sim::ok(sectorList("10006001.SH",
                                                      "50ETF\xB9\xBA"
                                                      "3\xD4\xC2",
                                                      "2024-03-15"))},
        {"css: option values",
         sim::ok(sim::record({"10006001.SH"}, {indicators.begin(), indicators.begin() + columns},
                             {"2024-03-15"}, {values.begin(), values.begin() + columns}))},
        {"css: St", sim::ok(oneValue("510050.SH", "CLOSE", "2024-03-15", sim::float64(2.85)))},
        {"css: volatility",
         sim::ok(oneValue("510050.SH", "ANNUSTDEV", "2024-03-15", sim::float64(18.34)))},
        {"css: S0", sim::ok(oneValue("510050.SH", "CLOSE", "2024-03-01", sim::float64(2.6)))},
    };
}

// One bond's 14 values, in the order of queries::kBondIndicatorNames, which labels them in
// universeReplies. Adding, removing or moving an indicator there needs the same change here, or
// values land under the wrong names.
std::vector<sim::Value> bondDetails(const char* stockCode, const char* stockName) {
    return {sim::text(stockCode), sim::text(stockName), sim::float64(10.5), sim::float64(13.97),
            sim::text("2019-10-28"), sim::text("2020-05-04"), sim::text("2023-10-28"),
            sim::text("2022-10-28"), sim::text("2025-10-27"), sim::float64(130.0),
            sim::float64(70.0), sim::float64(110.0), sim::float64(6.0),
            // "第一年0.30%、第二年0.50%、..."
            sim::text("\xB5\xDA\xD2\xBB\xC4\xEA"
                      "0.30%\xA1\xA2\xB5\xDA\xB6\xFE\xC4\xEA"
                      "0.50%"
                      "\xA1\xA2 1.00%\xA1\xA2 1.50%\xA1\xA2 1.80%\xA1\xA2 2.00%")};
}

std::vector<VendorStep> universeReplies() {
    std::vector<sim::Value> details = bondDetails("600000.SH", "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0");
    const std::vector<sim::Value> second =
        bondDetails("000001.SZ", "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0");
    // A record's values run code by code: all 14 of 110059.SH, then all 14 of 127005.SZ, 28 for
    // the two codes and one date. The codes in the record must keep that order.
    details.insert(details.end(), second.begin(), second.end());
    return {
        {"sector: Shanghai bonds",
         sim::ok(sectorList("110059.SH", "\xC6\xD6\xB7\xA2\xD7\xAA\xD5\xAE", "2024-04-15"))},
        {"sector: Shenzhen bonds",
         sim::ok(sectorList("127005.SZ", "\xC6\xBD\xD2\xF8\xD7\xAA\xD5\xAE", "2024-04-15"))},
        {"css: bond details", sim::ok(sim::record({"110059.SH", "127005.SZ"},
                                                  {std::begin(queries::kBondIndicatorNames),
                                                   std::end(queries::kBondIndicatorNames)},
                                                  {"2024-04-15"}, details))},
    };
}

// A single code and a single date, so the record holds just two values: the close, then the
// dividend.
sim::Reply payYear(const char* yearEnd, double close, double dividend) {
    return sim::ok(sim::record({"600000.SH"}, {"CLOSEY", "DIVANNUCASHBFTAX"}, {yearEnd},
                               {sim::float64(close), sim::float64(dividend)}));
}

// The history's values run date by date, three indicators each: 10.5, 0.25 and 0.3 belong to
// 2024-04-12, the next three to 2024-04-15. The pay years follow newest first, the three year ends
// before the typical valuation date.
std::vector<VendorStep> updateReplies() {
    return {
        {"csd: price history",
         sim::ok(sim::record({"600000.SH"}, {"CLOSE", "STDEVR24", "STDEVR60"},
                             {"2024-04-12", "2024-04-15"},
                             {sim::float64(10.5), sim::float64(0.25), sim::float64(0.3),
                              sim::float64(10.6), sim::float64(0.26), sim::float64(0.31)}))},
        {"css: pay year 2023", payYear("2023-12-31", 10.0, 0.5)},
        {"css: pay year 2022", payYear("2022-12-31", 10.0, 1.0)},
        {"css: pay year 2021", payYear("2021-12-31", 20.0, 0.4)},
    };
}

std::vector<VendorStep> closeReplies() {
    return {
        {"csd: closes", sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-11", "2024-03-12"},
                                            {sim::float64(9.5), sim::float64(9.75)}))}};
}

}  // namespace

// The position of a step is the index at which a test replaces a reply with a fault. The two
// option exports differ by one column; the other pairs share their replies.
std::vector<VendorStep> typicalReplies(DataExport id) {
    switch (id) {
        case DataExport::kOptionData: return optionReplies(7);
        case DataExport::kOptionDataPath: return optionReplies(6);
        case DataExport::kConvertibleBondData:
        case DataExport::kConvertibleBondDataPath: return universeReplies();
        case DataExport::kEachConvertibleBond:
        case DataExport::kEachConvertibleBondPath: return updateReplies();
        case DataExport::kEquityCloseData:
        case DataExport::kSpecificEquityCloseData: return closeReplies();
    }
    // Reached only by a value outside the cases. There is no default label, so a compiler that
    // warns about unhandled enumerators can point out a new export.
    return {};
}

// The outputs start filled with values that the typical replies do not contain, such as 8.0 where
// the closes are 9.5 and 9.75, so what a call left untouched can be told from what it wrote.
Outputs typicalOutputs(DataExport id) {
    Outputs o;
    switch (id) {
        case DataExport::kOptionData:
        case DataExport::kOptionDataPath:
            o.numbers = {9, 9, 9, 9};
            o.rows = {{5.0}};
            break;
        case DataExport::kConvertibleBondData:
        case DataExport::kConvertibleBondDataPath:
            o.rows = {{1.0}, {2.0}, {3.0}};
            o.texts = {{"x"}, {"y"}, {"z"}};
            break;
        case DataExport::kEachConvertibleBond:
        case DataExport::kEachConvertibleBondPath:
            o.rows = {{1.0}};
            o.scalar = 9.0;
            break;
        case DataExport::kEquityCloseData:
            o.dates = {makeDate(2023, 12, 29)};
            o.numbers = {8.0};
            break;
        case DataExport::kSpecificEquityCloseData:
            o.numbers = {8.0};
            // Only the two middle dates have a close in closeReplies. March 8 and March 13 have
            // none, so a typical call also covers requested dates without data, before and after
            // the returned ones.
            o.requestedDates = {makeDate(2024, 3, 8), makeDate(2024, 3, 11), makeDate(2024, 3, 12),
                                makeDate(2024, 3, 13)};
            break;
    }
    return o;
}

// Replies are added behind those already queued, so call sim::resetScript first, or leftovers from
// an earlier call would be served before these. Only the reply is queued; the step's name stays
// with the caller.
void scriptReplies(const std::vector<VendorStep>& steps) {
    for (const VendorStep& step : steps) sim::state().replies.push_back(step.reply);
}

}  // namespace tessal::testing
