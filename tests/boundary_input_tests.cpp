// What a host may pass in every text argument of every data export: empty texts, texts of a
// megabyte, bytes that are not ASCII, texts holding a NUL, credentials that do not fit the
// vendor's login record, and date texts the calendar rejects. Each call ends with a status and its
// message, hands the vendor every text whole, and keeps the caller's containers as an
// ordinary call would; no password reaches the console.

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

constexpr size_t kMegabyte = 1 << 20;

// Every byte from 0x80 to 0xFF, and GBK text ("测试").
std::string nonAsciiBytes() {
    std::string bytes = "\xB2\xE2\xCA\xD4";
    for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    return bytes;
}

struct Value {
    const char* name;
    std::string text;
};

// The odd values of one argument, built from its ordinary value so that what the value
// means to the export (a date that orders the same, say) stays where it can.
std::vector<Value> oddValues(const std::string& ordinary) {
    const std::string nul(1, '\0');
    return {{"empty", ""},
            {"a megabyte", ordinary + std::string(kMegabyte - ordinary.size(), 'x')},
            {"non-ASCII bytes", ordinary + nonAsciiBytes()},
            {"only non-ASCII bytes", nonAsciiBytes()},
            // Codes, dates and the server-list directory end at their first NUL; an
            // account or password holding one is refused.
            {"a NUL, then more", ordinary + nul + "9" + ordinary},
            {"a NUL first", nul + ordinary}};
}

// The text as a C text: up to its first NUL.
std::string cText(const std::string& text) { return text.substr(0, text.find('\0')); }

class BoundaryInputTest : public VendorTest, public ::testing::WithParamInterface<DataExport> {
protected:
    struct Result {
        int status;
        Output console;
        Outputs outputs;
    };

    Result call(DataExport id, std::vector<std::string> arguments,
                const std::vector<VendorStep>& replies) {
        sim::resetScript();
        // The first login fails, so that the account and password are sent.
        sim::state().startResults = {1, 0};
        scriptReplies(replies);
        Result r{kOk, {}, typicalOutputs(id)};
        r.status = callCapturing(id, std::move(arguments), r.outputs, r.console);
        EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
        EXPECT_EQ(sim::state().unexpectedQueries, 0);
        return r;
    }

    // Whether some call the vendor received carries the whole text.
    static bool vendorReceived(const std::string& text) {
        for (const sim::Call& c : sim::state().calls)
            for (const auto& argument : c.args)
                if (argument && argument->find(text) != std::string::npos) return true;
        return false;
    }
};

constexpr char kLoginLines[] =
    "try not login with default userinfo file...\n[sim] login refused\n"
    "login fail with default userinfo file.\ntry not login with account&passward...\n";
const std::string kLoginAccepted = std::string("[sim] login accepted\n") + kLoginSucceededLine;

constexpr DataExport kOptionExports[] = {DataExport::kOptionData, DataExport::kOptionDataPath};
constexpr DataExport kUniverseExports[] = {DataExport::kConvertibleBondData,
                                           DataExport::kConvertibleBondDataPath};
constexpr DataExport kOtherExports[] = {
    DataExport::kOptionData,          DataExport::kOptionDataPath,
    DataExport::kEachConvertibleBond, DataExport::kEachConvertibleBondPath,
    DataExport::kEquityCloseData,     DataExport::kSpecificEquityCloseData};

// The containers' end: the ordinary call's, or the caller's own as they went in.
enum class From { kOrdinaryCall, kCallersContainers };

// An odd value that does not end as the ordinary call does, and how it ends instead.
// Every odd value of every argument not listed here ends exactly as the ordinary call.
struct Departure {
    std::vector<DataExport> exports;
    std::vector<std::string> arguments;
    std::vector<std::string> values;  // names from oddValues
    size_t firstReply;                // the ordinary replies from this one on are asked for
    int status;
    From from;
    std::function<void(Outputs&)> change;  // then made to what `from` holds
    std::optional<std::string> log;        // after the login lines; none: the ordinary call's
};

const std::vector<Departure>& departures() {
    const std::vector<std::string> every = {"empty", "a megabyte", "non-ASCII bytes",
                                            "only non-ASCII bytes"};
    const std::vector<std::string> nuls = {"a NUL, then more", "a NUL first"};
    const std::string refused =
        "Login fail: account or password longer than 254 characters. Press enter to continue\n";
    const std::string refusedNul =
        "Login fail: account or password holds a NUL character. Press enter to continue\n";
    // The 30-day deviation of the scripted reply (18.34), annualised.
    const auto thirtyDayVolatility = [](Outputs& o) {
        o.numbers[3] = std::sqrt(252.0) * 18.34 * 100.0;
    };
    // clang-format off
    static const std::vector<Departure> table{
        // Too long for the login record: no attempt is made with it.
        {{std::begin(kOtherExports), std::end(kOtherExports)}, {"account", "password"},
         {"a megabyte"}, 0, kLoginFailed, From::kCallersContainers, nullptr, refused},
        {{std::begin(kUniverseExports), std::end(kUniverseExports)}, {"account", "password"},
         {"a megabyte"}, 0, kLoginFailed, From::kCallersContainers,
         [](Outputs& o) { o.scalar = 2.5; }, refused},
        // Holding a NUL: it would reach the vendor cut, so no attempt is made with it.
        {{std::begin(kOtherExports), std::end(kOtherExports)}, {"account", "password"}, nuls, 0,
         kLoginFailed, From::kCallersContainers, nullptr, refusedNul},
        {{std::begin(kUniverseExports), std::end(kUniverseExports)}, {"account", "password"}, nuls,
         0, kLoginFailed, From::kCallersContainers, [](Outputs& o) { o.scalar = 2.5; },
         refusedNul},
        // A code or date that ends at a NUL first is an empty one.
        {{std::begin(kOptionExports), std::end(kOptionExports)}, {"underlying"}, {"a NUL first"},
         2, kOk, From::kOrdinaryCall, [](Outputs& o) { o.rows = {{5.0}}; }, std::nullopt},
        // Not an underlying with options: only its own inputs are asked for.
        {{std::begin(kOptionExports), std::end(kOptionExports)}, {"underlying"}, every, 2, kOk,
         From::kOrdinaryCall, [](Outputs& o) { o.rows = {{5.0}}; }, std::nullopt},
        // A start date that does not sort before the trade date (as bytes): the 30-day
        // deviation instead of the window's.
        {{std::begin(kOptionExports), std::end(kOptionExports)}, {"startDate"},
         {"only non-ASCII bytes"}, 0, kOk, From::kOrdinaryCall, thirtyDayVolatility,
         std::nullopt},
        {{std::begin(kOptionExports), std::end(kOptionExports)}, {"tradeDate"},
         {"empty", "a NUL first"}, 0, kOk, From::kOrdinaryCall, thirtyDayVolatility, std::nullopt},
        // Neither a separator nor 8 characters: no date, and the catch-all.
        {{DataExport::kEachConvertibleBond}, {"valuationDate"},
         {"empty", "only non-ASCII bytes", "a NUL first"}, 0, kUnexpectedError, From::kCallersContainers, [](Outputs& o) { o.scalar = 0.0; },
         kLoginAccepted + "error in choiceApi_dll/update_EachConvertibleBond_FromChoice!"},
        {{DataExport::kEachConvertibleBondPath}, {"valuationDate"},
         {"empty", "only non-ASCII bytes", "a NUL first"}, 0, kUnexpectedError, From::kCallersContainers,
         [](Outputs& o) { o.scalar = 0.0; },
         kLoginAccepted + "error in choiceApi_dll/update_EachConvertibleBond_FromChoice_Path!"},
    };
    // clang-format on
    return table;
}

template <class T>
bool listed(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

const Departure* departureFor(DataExport id, const std::string& argument,
                              const std::string& value) {
    for (const Departure& d : departures())
        if (listed(d.exports, id) && listed(d.arguments, argument) && listed(d.values, value))
            return &d;
    return nullptr;
}

TEST_P(BoundaryInputTest, OddTextsInEveryArgumentEndAsAnOrdinaryCallWouldOrWithTheirStatus) {
    const DataExportInfo& info = dataExport(GetParam());
    const Result ordinary = call(info.id, typicalArguments(info.id), typicalReplies(info.id));
    ASSERT_EQ(ordinary.status, kOk);
    releaseVendorLoads();

    for (size_t a = 0; a < info.textArguments.size(); ++a) {
        const std::string argument = info.textArguments[a];
        for (const Value& value : oddValues(typicalArguments(info.id)[a])) {
            SCOPED_TRACE(argument + ": " + value.name);
            std::vector<std::string> arguments = typicalArguments(info.id);
            arguments[a] = value.text;
            std::vector<VendorStep> replies = typicalReplies(info.id);
            int status = kOk;
            Outputs expected = ordinary.outputs;
            std::string log = ordinary.console.out;
            if (const Departure* d = departureFor(info.id, argument, value.name)) {
                replies.erase(replies.begin(), replies.begin() + d->firstReply);
                status = d->status;
                if (d->from == From::kCallersContainers) expected = typicalOutputs(info.id);
                if (d->change) d->change(expected);
                if (d->log) log = kLoginLines + *d->log;
            }

            const Result r = call(info.id, std::move(arguments), replies);
            ASSERT_EQ(r.status, status);
            EXPECT_EQ(r.console.out, log);
            EXPECT_EQ(describe(r.outputs), describe(expected));
            if (argument == "password" && !cText(value.text).empty()) {
                EXPECT_EQ(r.console.out.find(cText(value.text)), std::string::npos);
            }
            // Every text that is passed on arrives whole, up to a NUL; the reserved text goes
            // nowhere.
            if (argument == "reserved") {
                EXPECT_FALSE(!cText(value.text).empty() && vendorReceived(cText(value.text)));
            } else if (status == kOk) {
                EXPECT_TRUE(vendorReceived(cText(value.text)));
            }
            releaseVendorLoads();
        }
    }
}

TEST_P(BoundaryInputTest, CredentialsUpToTheLoginRecordsRoomAreSentWholeAndLongerOnesNever) {
    const DataExportInfo& info = dataExport(GetParam());
    for (const char* argument : {"account", "password"}) {
        for (size_t length : {size_t{253}, size_t{254}, size_t{255}, size_t{256}, size_t{1000}}) {
            SCOPED_TRACE(std::string(argument) + " of " + std::to_string(length));
            std::vector<std::string> arguments = typicalArguments(info.id);
            std::string text(length, 'k');
            text.replace(0, 4, "\xC3\xA9\xC8\xCF");
            arguments[info.argument(argument)] = text;
            const Result r = call(info.id, std::move(arguments), typicalReplies(info.id));
            const std::vector<sim::Call> logins = sim::calls({"start"});
            if (length <= 254) {
                EXPECT_EQ(r.status, kOk);
                ASSERT_EQ(logins.size(), 2u);
                EXPECT_EQ(logins[1].args[std::string(argument) == "account" ? 0 : 1], text);
            } else {
                EXPECT_EQ(r.status, kLoginFailed);
                EXPECT_EQ(logins.size(), 1u);
                // A refused login leaves the library loaded, as every failed login does.
                EXPECT_TRUE(sim::calls({"stop", "csd", "css", "sector"}).empty());
            }
            EXPECT_EQ(r.console.out.find(text), std::string::npos);
            EXPECT_EQ(releaseVendorLoads(), info.closesAfter(r.status) ? 0 : 1);
        }
    }
}

// The password stays in the login record only while `start` runs: the vendor finds the
// record's password field cleared at the session's next call, a query after a login, the
// next attempt's `start` aside, or the failure's error text after the last attempt.
TEST_P(BoundaryInputTest, ThePasswordIsClearedFromTheLoginRecordOnceStartReturns) {
    const DataExportInfo& info = dataExport(GetParam());
    struct Script {
        const char* name;
        std::vector<int> startResults;
        int status;
    };
    for (const Script& script : {Script{"a login at the second attempt", {1, 0}, kOk},
                                 Script{"every attempt refused", {1, 1, 1, 1}, kLoginFailed}}) {
        SCOPED_TRACE(script.name);
        sim::resetScript();
        sim::state().startResults = {script.startResults.begin(), script.startResults.end()};
        scriptReplies(typicalReplies(info.id));
        sim::watchLoginRecords();
        Outputs outputs = typicalOutputs(info.id);
        Output console;
        ASSERT_EQ(callCapturing(info.id, typicalArguments(info.id), outputs, console),
                  script.status);
        // Sent whole to every attempt that has a record.
        const std::vector<sim::Call> logins = sim::calls({"start"});
        ASSERT_GE(logins.size(), 2u);
        for (size_t i = 1; i < logins.size(); ++i) EXPECT_EQ(logins[i].args[1], kSecretPassword);
        EXPECT_EQ(sim::passwordsClearedAtNextCall(), std::vector<bool>{true});
        releaseVendorLoads();
    }
}

INSTANTIATE_TEST_SUITE_P(DataExports, BoundaryInputTest, ::testing::ValuesIn(allDataExports()),
                         exportTestName);

using BoundaryDateTest = VendorTest;

// The one argument the exports parse as a date: every text the calendar rejects, or whose
// window it cannot reckon, ends the update in its catch-all before any query, with nothing
// appended and no yield.
TEST_F(BoundaryDateTest, RejectedValuationDatesEndTheUpdateBeforeAnyQuery) {
    const std::string rejected[] = {"", "2024.04.15", "15 April 2024", "2024041", "202404150",
                                    std::string(kMegabyte, '9'), nonAsciiBytes(),
                                    // Read as month 86,491,322: its window would start
                                    // millions of years away, beyond 32-bit serials.
                                    "-86491322", "-99999999"};
    for (DataExport id : {DataExport::kEachConvertibleBond, DataExport::kEachConvertibleBondPath}) {
        const DataExportInfo& info = dataExport(id);
        for (const std::string& date : rejected) {
            SCOPED_TRACE(std::string(info.name) + " with " + date.substr(0, 20));
            sim::resetScript();
            scriptReplies(typicalReplies(id));
            std::vector<std::string> arguments = typicalArguments(id);
            arguments[info.argument("valuationDate")] = date;
            Outputs outputs = typicalOutputs(id);
            Output console;
            const int status = callCapturing(id, std::move(arguments), outputs, console);

            EXPECT_EQ(status, kUnexpectedError);
            EXPECT_EQ(console.out, kDefaultLoginOutput + info.catchAllLine());
            Outputs expected = typicalOutputs(id);
            expected.scalar = 0.0;
            EXPECT_EQ(describe(outputs), describe(expected));
            EXPECT_TRUE(sim::calls({"csd", "css"}).empty());
            EXPECT_EQ(releaseVendorLoads(), 1);
        }
    }
}

// The one input that is not text: requested dates of any serial, and many of them.
TEST_F(BoundaryDateTest, RequestedDatesOfAnySerialGetACloseEach) {
    std::vector<Date> requested{Date{0, 0, 0, INT32_MIN}, Date{9999, 99, 99, INT32_MAX},
                                makeDate(2024, 3, 11), Date{-1, -1, -1, -1}};
    requested.resize(100000, makeDate(2024, 3, 12));
    sim::resetScript();
    scriptReplies(typicalReplies(DataExport::kSpecificEquityCloseData));
    Outputs outputs = typicalOutputs(DataExport::kSpecificEquityCloseData);
    outputs.requestedDates = requested;
    Output console;
    ASSERT_EQ(
        callCapturing(DataExport::kSpecificEquityCloseData,
                      typicalArguments(DataExport::kSpecificEquityCloseData), outputs, console),
        kOk);
    ASSERT_EQ(outputs.numbers.size(), requested.size());
    EXPECT_EQ(outputs.numbers[0], 0.0);
    EXPECT_EQ(outputs.numbers[1], 0.0);
    EXPECT_EQ(outputs.numbers[2], 9.5);
    EXPECT_EQ(outputs.numbers[3], 0.0);
    EXPECT_EQ(outputs.numbers.back(), 9.75);
    EXPECT_EQ(outputs.requestedDates.size(), requested.size());
}

}  // namespace
}  // namespace tessal::testing
