// A session's results against the exports', code by code, through the C interface: every
// session call on the simulated market's day 2024-03-15, on generated days and market
// sizes, with code lists holding bad codes among good ones, at several chunk sizes, and on
// a replay of a recorded session; and what the session asks of the vendor (one login, far
// fewer requests than the exports make for the same codes, one request per chunk for a
// window without a trading day, a few new logins at most for a connection that every login
// loses again).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "sim/replay.h"
#include "support/session_calls.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

namespace fs = std::filesystem;

// The underlyings of the library's option table, written out here as the oracle.
const std::vector<std::string> kUnderlyings{"510050.SH", "510300.SH", "510500.SH", "588000.SH",
                                            "588080.SH", "159901.SZ", "159915.SZ", "159919.SZ",
                                            "159922.SZ", "000016.SH", "000300.SH", "000852.SH"};

// Codes the exports refuse or fail, each for a reason of its own.
const std::string kNulCode("510050.SH\0X", 11);
const std::vector<std::string> kBadCodes{
    "",                     // empty
    "510050",               // of no known form
    "510050.SH,510300.SH",  // two codes in one text
    "510\x01"
    "050.SH",       // a control byte
    "\xFF\xFE.SH",  // bytes of no UTF-8 character
    "\xB9\xA4.SH",  // GBK
    kNulCode,       // a NUL inside
    "600000.sh",    // a market in small letters
};

// `good` with every bad code and a duplicate of the first good code spread among them.
std::vector<std::string> mixed(const std::vector<std::string>& good) {
    std::vector<std::string> codes;
    for (size_t i = 0; i < good.size() || i < kBadCodes.size(); ++i) {
        if (i < good.size()) codes.push_back(good[i]);
        if (i < kBadCodes.size()) codes.push_back(kBadCodes[i]);
        if (i == 2) codes.push_back(good.front());
    }
    return codes;
}

// Every `stride`-th of `codes`, the last one included.
std::vector<size_t> sample(size_t count, size_t stride) {
    std::vector<size_t> picked;
    for (size_t i = 0; i < count; i += stride) picked.push_back(i);
    if (count != 0 && picked.back() != count - 1) picked.push_back(count - 1);
    return picked;
}

// The query requests (csd, css, sector) in the simulator's log.
size_t queriesLogged() { return sim::calls({"csd", "css", "sector"}).size(); }

// A morning's arguments: the day, the window's start, and how much to ask for.
struct Day {
    std::string tradeDate;
    std::string startDate;
    std::vector<Date> requestedDates;
};

Day marketDay() {
    return {"2024-03-15",
            "2024-02-01",
            {makeDate(2024, 2, 1), makeDate(2024, 2, 10) /* Saturday, in the holidays */,
             makeDate(2024, 3, 15), makeDate(2024, 3, 15), makeDate(2023, 12, 29),
             makeDate(2024, 3, 18) /* after the window */, makeDate(2024, 2, 29)}};
}

// A session call's output less the lines of a new login it began with.
std::string afterNewLogin(const std::string& out) {
    return out.rfind(kMarketLogin, 0) == 0 ? out.substr(kMarketLogin.size()) : out;
}

class SessionResultsTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // The market, its calls logged.
        sim::state().scripted = false;
        sim::state().marketLogsCalls = true;
        sim::setMarketSize({});
    }
    void TearDown() override {
        captureOutput([&] { session_.reset(); });
        sim::setMarketSize({});
        sim::state().marketLogsCalls = false;
        VendorTest::TearDown();
    }

    void open(const Session::Options& options) {
        captureOutput([&] { session_ = std::make_unique<Session>(options); });
        ASSERT_EQ(session_->openStatus(), TESSAL_OK);
        ASSERT_NE(session_->handle(), nullptr);
    }

    // Each session call on `day` for `underlyings` and `stocks` against the exports: the
    // chains, the universe, the updates (the exports for every `stride`-th stock code), the
    // closes and the closes on the day's dates; and what each call writes against what the
    // exports write after their logins (the updates' only where every code's export ran);
    // the exports between the calls make each call log in again first, with its lines.
    // `stocks` empty: the universe's.
    void expectDayEqualsExports(Login login, const Day& day,
                                const std::vector<std::string>& underlyings,
                                std::vector<std::string> stocks, size_t stride = 1) {
        std::vector<CodeResult> got, expected;
        int status = -1;
        Output console = captureOutput(
            [&] { status = session_->chains(day.startDate, day.tradeDate, underlyings, got); });
        EXPECT_EQ(status, TESSAL_OK);
        for (const std::string& underlying : underlyings)
            expected.push_back(exportChain(login, day.startDate, day.tradeDate, underlying));
        {
            SCOPED_TRACE("option chains");
            expectSameResults(got, expected, underlyings);
            EXPECT_EQ(afterNewLogin(console.out), afterLogins(expected));
        }

        CodeResult universe;
        console = captureOutput([&] { status = session_->universe(day.tradeDate, universe); });
        EXPECT_EQ(status, TESSAL_OK);
        const CodeResult exportedUniverse = exportUniverse(login, day.tradeDate);
        {
            SCOPED_TRACE("bond universe");
            expectSameResults({universe}, {exportedUniverse}, {day.tradeDate});
            EXPECT_EQ(afterNewLogin(console.out), afterLogins({exportedUniverse}));
        }
        if (stocks.empty()) stocks = stockCodesOf(exportedUniverse);

        console = captureOutput([&] { status = session_->updates(day.tradeDate, stocks, got); });
        EXPECT_EQ(status, TESSAL_OK);
        ASSERT_EQ(got.size(), stocks.size());
        std::vector<CodeResult> sampledGot;
        std::vector<std::string> sampledCodes;
        expected.clear();
        for (const size_t i : sample(stocks.size(), stride)) {
            sampledGot.push_back(got[i]);
            sampledCodes.push_back(stocks[i]);
            expected.push_back(exportUpdate(login, day.tradeDate, stocks[i]));
        }
        {
            SCOPED_TRACE("bond updates");
            expectSameResults(sampledGot, expected, sampledCodes);
            if (stride == 1) {
                EXPECT_EQ(afterNewLogin(console.out), afterLogins(expected));
            }
        }

        // Closes for a list of the stocks, an underlying and the bad codes.
        std::vector<std::string> codes(stocks.begin(),
                                       stocks.begin() + std::min<size_t>(stocks.size(), 12));
        codes.push_back(underlyings.front());
        codes = mixed(codes);
        console = captureOutput(
            [&] { status = session_->closes(day.startDate, day.tradeDate, codes, got); });
        EXPECT_EQ(status, TESSAL_OK);
        expected.clear();
        for (const std::string& code : codes)
            expected.push_back(exportCloses(day.startDate, day.tradeDate, code));
        {
            SCOPED_TRACE("closes");
            expectSameResults(got, expected, codes);
            EXPECT_EQ(afterNewLogin(console.out), afterLogins(expected));
        }

        console = captureOutput([&] {
            status =
                session_->closesOn(day.startDate, day.tradeDate, codes, day.requestedDates, got);
        });
        EXPECT_EQ(status, TESSAL_OK);
        expected.clear();
        for (const std::string& code : codes)
            expected.push_back(
                exportClosesOn(day.startDate, day.tradeDate, code, day.requestedDates));
        {
            SCOPED_TRACE("closes on dates");
            expectSameResults(got, expected, codes);
            EXPECT_EQ(afterNewLogin(console.out), afterLogins(expected));
        }
    }

    std::unique_ptr<Session> session_;
};

// ---- The market's day -------------------------------------------------------------------

class MarketDayTest : public SessionResultsTest, public ::testing::WithParamInterface<Login> {};

TEST_P(MarketDayTest, EveryCallEqualsTheExportsCodeByCode) {
    open({GetParam(), 0, nullptr});
    const std::vector<sim::Call> directories = sim::calls({"setserverlistdir"});
    if (GetParam() == Login::kPath) {
        const std::vector<sim::Call> expected{{"setserverlistdir", {kServerListDir}}};
        EXPECT_EQ(directories, expected);
    } else {
        EXPECT_TRUE(directories.empty());
    }
    expectDayEqualsExports(GetParam(), marketDay(), kUnderlyings, {});
}

INSTANTIATE_TEST_SUITE_P(Sessions, MarketDayTest, ::testing::Values(Login::kPlain, Login::kPath),
                         [](const ::testing::TestParamInfo<Login>& login) {
                             return login.param == Login::kPath ? "WithServerList" : "Plain";
                         });

// ---- Generated days and market sizes ----------------------------------------------------

struct GeneratedMarket {
    const char* name;
    sim::MarketSize size;
    Login login;
    size_t chunkSize;
    size_t stride;  // the exports check every stride-th bond's update
};

// The date of a day serial (days from 30 December 1899), by the days-to-civil algorithm
// of the proleptic Gregorian calendar.
Date dateOf(int32_t serial) {
    const int32_t z = serial - 25569 + 719468;  // days from 1 March of year 0
    const int32_t era = z / 146097;
    const int32_t dayOfEra = z - era * 146097;
    const int32_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int32_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const int32_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const int32_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return makeDate(year, month, day);
}

std::string textOf(const Date& date) {
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", static_cast<int>(date.year),
                  static_cast<int>(date.month), static_cast<int>(date.day));
    return out;
}

// A day drawn from the seed between 2011 and 2044 (any weekday, a holiday or a weekend
// too), the window's start five weeks before it, and dates around it to ask for.
Day generatedDay(unsigned seed) {
    std::mt19937 draw(seed);
    const int32_t first = YmdToSerial(2011, 1, 3), last = YmdToSerial(2044, 12, 1);
    const int32_t serial =
        first + static_cast<int32_t>(draw() % static_cast<uint32_t>(last - first));
    Day day{textOf(dateOf(serial)), textOf(dateOf(serial - 35)), {}};
    for (const int32_t offset : {-35, -34, -20, -7, -1, 0, 0, 3, -400})
        day.requestedDates.push_back(dateOf(serial + offset));
    return day;
}

void PrintTo(const GeneratedMarket& market, std::ostream* os) { *os << market.name; }

class GeneratedMarketTest : public SessionResultsTest,
                            public ::testing::WithParamInterface<GeneratedMarket> {};

TEST_P(GeneratedMarketTest, EveryCallEqualsTheExportsCodeByCode) {
    const GeneratedMarket& market = GetParam();
    sim::setMarketSize(market.size);
    open({market.login, market.chunkSize, nullptr});
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const Day day = generatedDay(seed * 7919u + static_cast<unsigned>(market.size.bonds));
        SCOPED_TRACE(day.tradeDate);
        expectDayEqualsExports(market.login, day, kUnderlyings, {}, market.stride);
    }
    // A Saturday, and a day before the market's history.
    for (const char* tradeDate : {"2024-03-16", "2009-06-30"}) {
        SCOPED_TRACE(tradeDate);
        Day day = marketDay();
        day.tradeDate = tradeDate;
        expectDayEqualsExports(market.login, day, kUnderlyings, {}, market.stride);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, GeneratedMarketTest,
    ::testing::Values(GeneratedMarket{"Small", {40, 8}, Login::kPlain, 3, 1},
                      GeneratedMarket{"TwoOptionsChunksOfOne", {12, 2}, Login::kPath, 1, 1},
                      GeneratedMarket{"ManyBonds", {1500, 24}, Login::kPlain, 0, 37},
                      GeneratedMarket{"LongChains", {60, 400}, Login::kPath, 0, 3}),
    [](const ::testing::TestParamInfo<GeneratedMarket>& market) { return market.param.name; });

// ---- Bad codes among good ones, at each chunk size --------------------------------------

class BadCodesTest : public SessionResultsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(BadCodesTest, FailAloneWithTheExportsStatusWhileTheOthersEqualTheExports) {
    sim::setMarketSize({40, 8});
    for (const Login login : {Login::kPlain, Login::kPath}) {
        SCOPED_TRACE(login == Login::kPath ? "with a server list" : "plain");
        open({login, GetParam(), nullptr});
        const Day day = marketDay();
        // Bad codes among the underlyings, and a well-formed code the table lacks.
        std::vector<std::string> underlyings = {"510050.SH", "510300.SH", "600000.SH",
                                                "159915.SZ", "000300.SH", "510500.SH"};
        underlyings = mixed(underlyings);
        std::vector<std::string> stocks =
            mixed({"600000.SH", "000001.SZ", "600036.SH", "300750.SZ", "601318.SH", "ABC-1.SZ"});
        expectDayEqualsExports(login, day, underlyings, stocks);
        captureOutput([&] { session_.reset(); });
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, BadCodesTest, ::testing::Values(1, 3, 0, ~size_t{0}),
                         [](const ::testing::TestParamInfo<size_t>& chunk) {
                             if (chunk.param == 0) return std::string("DefaultChunk");
                             if (chunk.param == ~size_t{0}) return std::string("LargestChunk");
                             return "ChunksOf" + std::to_string(chunk.param);
                         });

// ---- Faults on one code's requests -----------------------------------------------------

// A faults file acts on every request naming one code, alone or in a chunk: the chunk's
// request fails, or answers what does not fit, and its codes are asked again alone; that
// code fails as its export fails under the same faults, the others equal their exports.
struct FaultOnOneCode {
    const char* name;
    const char* rule;
};

void PrintTo(const FaultOnOneCode& fault, std::ostream* os) { *os << fault.rule; }

class FaultOnOneCodeTest : public SessionResultsTest,
                           public ::testing::WithParamInterface<FaultOnOneCode> {
protected:
    void TearDown() override {
        sim::useFaults(std::nullopt);
        SessionResultsTest::TearDown();
        fs::remove(faults_);
    }
    std::string faults_ = (fs::path(::testing::TempDir()) /
                           ("session-faults-" + std::to_string(std::random_device{}()) + ".jsonl"))
                              .string();
};

TEST_P(FaultOnOneCodeTest, FailsThatCodeAloneAsItsExport) {
    sim::setMarketSize({40, 8});
    std::ofstream(faults_, std::ios::binary) << GetParam().rule << "\n";
    sim::useFaults(faults_);
    const std::vector<std::string> underlyings{"510050.SH", "510300.SH", "159915.SZ", "000300.SH"};
    const std::vector<std::string> stocks{"600000.SH", "000001.SZ", "600036.SH", "601318.SH",
                                          "300750.SZ"};
    for (const size_t chunkSize : {size_t{0}, size_t{2}}) {
        SCOPED_TRACE("chunk size " + std::to_string(chunkSize));
        open({Login::kPlain, chunkSize, nullptr});
        expectDayEqualsExports(Login::kPlain, marketDay(), underlyings, stocks);
        captureOutput([&] { session_.reset(); });
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, FaultOnOneCodeTest,
    ::testing::Values(
        FaultOnOneCode{"HistoryFails",
                       R"({"call": "csd", "args": "600036.SH", "status": 10002008})"},
        FaultOnOneCode{"HistoryEmpty",
                       R"({"call": "csd", "args": "600036.SH", "answer": "empty"})"},
        FaultOnOneCode{"HistoryInconsistent",
                       R"({"call": "csd", "args": "600036.SH", "answer": "inconsistent"})"},
        FaultOnOneCode{"PayYearFails",
                       R"({"call": "css", "args": "600036.SH", "status": 10002008})"},
        FaultOnOneCode{"PayYearEmpty",
                       R"({"call": "css", "args": "600036.SH", "answer": "empty"})"},
        FaultOnOneCode{"PayYearInconsistent",
                       R"({"call": "css", "args": "600036.SH", "answer": "inconsistent"})"},
        FaultOnOneCode{"UnderlyingFails",
                       R"({"call": "css", "args": "510300.SH", "status": 10002008})"},
        FaultOnOneCode{"UnderlyingEmpty",
                       R"({"call": "css", "args": "510300.SH", "answer": "empty"})"},
        FaultOnOneCode{"UnderlyingInconsistent",
                       R"({"call": "css", "args": "510300.SH", "answer": "inconsistent"})"},
        FaultOnOneCode{"UnderlyingVolatilityFails",
                       R"({"call": "css", "args": "ANNUSTDEV", "status": 10002008})"},
        FaultOnOneCode{"OptionsListFails",
                       R"({"call": "sector", "args": "121007001", "status": 10002008})"},
        FaultOnOneCode{"OptionsListEmpty",
                       R"({"call": "sector", "args": "121007001", "answer": "empty"})"},
        FaultOnOneCode{"OptionValuesInconsistent",
                       R"({"call": "css", "args": "EMBLSIMPV", "answer": "inconsistent"})"}),
    [](const ::testing::TestParamInfo<FaultOnOneCode>& fault) { return fault.param.name; });

// ---- Dates of every kind -----------------------------------------------------------------

// The exports read the dates as they come: other spellings, a start on or after the trade
// date (the volatility from daily deviations), dates of no form; each code's result
// stays its export's.
TEST_F(SessionResultsTest, EveryKindOfDateGivesTheExportsResults) {
    sim::setMarketSize({40, 8});
    const std::vector<std::string> underlyings{"510050.SH", "159915.SZ", "000300.SH"};
    const std::vector<std::string> stocks{"600000.SH", "000001.SZ", "600036.SH"};
    const std::vector<std::pair<std::string, std::string>> windows{
        {"2024-03-15", "2024-03-15"}, {"2024-04-01", "2024-03-15"}, {"2024/2/1", "2024/3/15"},
        {"20240201", "20240315"},     {"", "2024-03-15"},           {"2024-02-01", ""},
        {"2024-13-45", "2024-03-15"}, {"2024-02-01", "yesterday"},  {"2024-02-01", "2045-12-29"},
    };
    for (const Login login : {Login::kPlain, Login::kPath}) {
        open({login, 2, nullptr});
        for (const auto& [start, trade] : windows) {
            SCOPED_TRACE("from \"" + start + "\" to \"" + trade + "\"");
            Day day = marketDay();
            day.startDate = start;
            day.tradeDate = trade;
            expectDayEqualsExports(login, day, underlyings, stocks);
        }
        captureOutput([&] { session_.reset(); });
    }
}

// ---- A replay -----------------------------------------------------------------------------

// A session's requests are not those of the exports: a session run is recorded on the
// market, then replayed by another session (the market made another size, so that only
// the recording can answer), and compared with the exports on the market.
TEST_F(SessionResultsTest, AReplayOfARecordedSessionEqualsTheExportsOnTheMarket) {
    const fs::path file =
        fs::path(::testing::TempDir()) /
        ("session-recording-" + std::to_string(std::random_device{}()) + ".jsonl");
    fs::remove(file);
    const Day day = marketDay();
    const std::vector<std::string> stocks = mixed({"600000.SH", "000001.SZ", "600036.SH"});

    struct Run {
        std::vector<CodeResult> chains, updates, closes, closesOn;
        CodeResult universe;
    };
    const auto runSession = [&](Run& run) {
        open({Login::kPlain, 3, nullptr});
        captureOutput([&] {
            EXPECT_EQ(session_->chains(day.startDate, day.tradeDate, kUnderlyings, run.chains),
                      TESSAL_OK);
            EXPECT_EQ(session_->universe(day.tradeDate, run.universe), TESSAL_OK);
            EXPECT_EQ(session_->updates(day.tradeDate, stocks, run.updates), TESSAL_OK);
            EXPECT_EQ(session_->closes(day.startDate, day.tradeDate, stocks, run.closes),
                      TESSAL_OK);
            EXPECT_EQ(session_->closesOn(day.startDate, day.tradeDate, stocks, day.requestedDates,
                                         run.closesOn),
                      TESSAL_OK);
            EXPECT_EQ(session_->close(), TESSAL_OK);
        });
        session_.reset();
    };

    ASSERT_EQ(sim::recordInto(file.string()), "");
    Run recorded;
    runSession(recorded);
    sim::endRecording();

    Run expected;
    for (const std::string& underlying : kUnderlyings)
        expected.chains.push_back(
            exportChain(Login::kPlain, day.startDate, day.tradeDate, underlying));
    expected.universe = exportUniverse(Login::kPlain, day.tradeDate);
    for (const std::string& code : stocks) {
        expected.updates.push_back(exportUpdate(Login::kPlain, day.tradeDate, code));
        expected.closes.push_back(exportCloses(day.startDate, day.tradeDate, code));
        expected.closesOn.push_back(
            exportClosesOn(day.startDate, day.tradeDate, code, day.requestedDates));
    }

    sim::setMarketSize({7, 4});
    sim::replayRecording(file.string());
    Run replayed;
    runSession(replayed);
    sim::endReplay();
    fs::remove(file);

    for (const Run* run : {&recorded, &replayed}) {
        SCOPED_TRACE(run == &recorded ? "recorded" : "replayed");
        expectSameResults(run->chains, expected.chains, kUnderlyings);
        expectSameResults({run->universe}, {expected.universe}, {day.tradeDate});
        expectSameResults(run->updates, expected.updates, stocks);
        expectSameResults(run->closes, expected.closes, stocks);
        expectSameResults(run->closesOn, expected.closesOn, stocks);
    }
}

// ---- What the session asks of the vendor ------------------------------------------------

size_t chunksOf(size_t codes, size_t chunkSize) { return (codes + chunkSize - 1) / chunkSize; }

TEST_F(SessionResultsTest, OneLoginAndFarFewerRequestsThanTheExports) {
    const Day day = marketDay();
    const std::string directory = workingDirectory();

    // The exports, for the count of their requests.
    const CodeResult universe = exportUniverse(Login::kPlain, day.tradeDate);
    std::vector<std::string> stocks = stockCodesOf(universe);
    ASSERT_GE(stocks.size(), 40u);
    stocks.resize(40);
    sim::state().calls.clear();
    std::vector<size_t> options;  // per chain
    for (const std::string& underlying : kUnderlyings) {
        const CodeResult chain =
            exportChain(Login::kPlain, day.startDate, day.tradeDate, underlying);
        EXPECT_EQ(chain.status, TESSAL_OK);
        options.push_back(chain.outputs.rows.size());
    }
    const size_t chainExportRequests = queriesLogged();
    sim::state().calls.clear();
    for (const std::string& code : stocks) exportUpdate(Login::kPlain, day.tradeDate, code);
    const size_t updateExportRequests = queriesLogged();
    EXPECT_EQ(chainExportRequests, 5 * kUnderlyings.size());
    EXPECT_EQ(updateExportRequests, 4 * stocks.size());

    for (const size_t chunkSize : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE("chunk size " + std::to_string(chunkSize));
        const size_t chunk = chunkSize == 0 ? TESSAL_SESSION_DEFAULT_CHUNK_SIZE : chunkSize;
        sim::state().calls.clear();
        open({Login::kPlain, chunkSize, nullptr});
        EXPECT_EQ(sim::calls({"start"}).size(), 1u) << "the open logs in once";
        EXPECT_EQ(queriesLogged(), 0u);
        Counts counts;
        ASSERT_EQ(session_->counts(counts), TESSAL_OK);
        EXPECT_EQ(counts.logins, 1u);
        EXPECT_EQ(counts.requests, 0u);

        // The number of requests each call may take: the universe's three, as its export;
        // per chain its options' sector and a request per chunk of its options, and per
        // chunk of underlyings their closes on two days and their volatilities; per chunk
        // of stocks their history and three pay years; per chunk of codes one.
        size_t chainRequests = kUnderlyings.size() + 3 * chunksOf(kUnderlyings.size(), chunk);
        for (const size_t count : options) chainRequests += chunksOf(count, chunk);
        std::vector<CodeResult> results;
        struct Step {
            const char* call;
            size_t atMost;
            std::function<int()> run;
        };
        CodeResult got;
        const std::vector<Step> steps{
            {"chains", chainRequests,
             [&] { return session_->chains(day.startDate, day.tradeDate, kUnderlyings, results); }},
            {"universe", 3, [&] { return session_->universe(day.tradeDate, got); }},
            {"updates", 4 * chunksOf(stocks.size(), chunk),
             [&] { return session_->updates(day.tradeDate, stocks, results); }},
            {"closes", chunksOf(stocks.size(), chunk),
             [&] { return session_->closes(day.startDate, day.tradeDate, stocks, results); }},
            {"closes on dates", chunksOf(stocks.size(), chunk),
             [&] {
                 return session_->closesOn(day.startDate, day.tradeDate, stocks, day.requestedDates,
                                           results);
             }},
        };
        uint64_t requests = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.call);
            sim::state().calls.clear();
            int status = -1;
            captureOutput([&] { status = step.run(); });
            EXPECT_EQ(status, TESSAL_OK);
            const size_t made = queriesLogged();
            EXPECT_LE(made, step.atMost);
            EXPECT_GT(made, 0u);
            EXPECT_TRUE(sim::calls({"start", "stop"}).empty()) << "a login or logout per call";
            // No request of a many-code call carries more codes than a chunk (the universe
            // asks as its export does).
            for (const sim::Call& query : sim::calls({"csd", "css"})) {
                if (std::string(step.call) == "universe") break;
                ASSERT_FALSE(query.args.empty());
                const std::string codes = query.args[0].value_or("");
                EXPECT_LE(static_cast<size_t>(std::count(codes.begin(), codes.end(), ',')) + 1,
                          chunk)
                    << query.name << "(\"" << codes << "\")";
            }
            requests += made;
            ASSERT_EQ(session_->counts(counts), TESSAL_OK);
            EXPECT_EQ(counts.logins, 1u);
            EXPECT_EQ(counts.requests, requests) << "the session counts the requests it made";
        }
        EXPECT_GT(counts.values, 0u);
        if (chunkSize == 0) {
            EXPECT_LE(steps[0].atMost * 2, chainExportRequests);
            EXPECT_LE(steps[2].atMost * 40, updateExportRequests);
        }
        EXPECT_EQ(workingDirectory(), directory) << "the session changed the working directory";

        sim::state().calls.clear();
        int closed = -1;
        captureOutput([&] { closed = session_->close(); });
        EXPECT_EQ(closed, TESSAL_OK);
        EXPECT_EQ(sim::calls({"stop"}).size(), 1u) << "the close logs out once";
        EXPECT_TRUE(sim::calls({"start"}).empty());
        session_.reset();
    }
    EXPECT_EQ(sim::state().recordsReleased, sim::state().recordsHandedOut);
}

// ---- Windows without a trading day -----------------------------------------------------

// `count` well-formed codes the market knows.
std::vector<std::string> manyCodes(size_t count) {
    std::vector<std::string> codes;
    for (size_t i = 0; i < count; ++i)
        codes.push_back(std::to_string(600000 + i / 2) + (i % 2 == 0 ? ".SH" : ".SZ"));
    return codes;
}

// A window without a trading day answers each chunk with its codes and no dates or values,
// which is each code's answer alone too: one request per chunk, and every code's result
// (a sample of many codes; bad codes among good ones, each) is its export's.
TEST_F(SessionResultsTest, AWindowWithoutATradingDayTakesOneRequestPerChunk) {
    const std::vector<std::pair<std::string, std::string>> windows{
        {"2024-03-16", "2024-03-17"},  // a weekend
        {"2024-02-12", "2024-02-16"},  // the Spring Festival's weekdays
        {"2009-06-01", "2009-06-30"},  // before the market's history
        {"2046-03-02", "2046-03-27"},  // after it
        {"2024-03-15", "2024-03-01"},  // a start after the end
    };
    const std::vector<Date> requestedDates = marketDay().requestedDates;
    const std::vector<std::string> many = manyCodes(2000);
    const std::vector<std::string> bad = mixed({"600000.SH", "000001.SZ", "600036.SH"});
    for (const size_t chunkSize : {size_t{0}, size_t{7}}) {
        SCOPED_TRACE("chunk size " + std::to_string(chunkSize));
        const size_t chunk = chunkSize == 0 ? TESSAL_SESSION_DEFAULT_CHUNK_SIZE : chunkSize;
        open({Login::kPlain, chunkSize, nullptr});
        for (const auto& [start, end] : windows) {
            SCOPED_TRACE("from " + start + " to " + end);
            std::vector<CodeResult> got, expected;
            std::vector<std::string> sampled;
            for (const size_t i : sample(many.size(), 97)) {
                sampled.push_back(many[i]);
                expected.push_back(exportCloses(start, end, many[i]));
                ASSERT_EQ(expected.back().status, TESSAL_OK);
                ASSERT_TRUE(expected.back().outputs.dates.empty()) << "a trading day in the window";
            }
            const auto sampledOf = [&](const std::vector<CodeResult>& results) {
                std::vector<CodeResult> picked;
                for (const size_t i : sample(results.size(), 97)) picked.push_back(results[i]);
                return picked;
            };

            sim::state().calls.clear();
            int status = -1;
            captureOutput([&] { status = session_->closes(start, end, many, got); });
            EXPECT_EQ(status, TESSAL_OK);
            EXPECT_EQ(queriesLogged(), chunksOf(many.size(), chunk)) << "closes";
            expectSameResults(sampledOf(got), expected, sampled);

            expected.clear();
            for (const std::string& code : sampled)
                expected.push_back(exportClosesOn(start, end, code, requestedDates));
            sim::state().calls.clear();
            captureOutput(
                [&] { status = session_->closesOn(start, end, many, requestedDates, got); });
            EXPECT_EQ(status, TESSAL_OK);
            EXPECT_EQ(queriesLogged(), chunksOf(many.size(), chunk)) << "closes on dates";
            expectSameResults(sampledOf(got), expected, sampled);

            expected.clear();
            captureOutput([&] { status = session_->closes(start, end, bad, got); });
            for (const std::string& code : bad) expected.push_back(exportCloses(start, end, code));
            expectSameResults(got, expected, bad);
            expected.clear();
            captureOutput(
                [&] { status = session_->closesOn(start, end, bad, requestedDates, got); });
            for (const std::string& code : bad)
                expected.push_back(exportClosesOn(start, end, code, requestedDates));
            expectSameResults(got, expected, bad);
        }
        captureOutput([&] { session_.reset(); });
    }
}

// ---- A connection that every login loses again ------------------------------------------

// The new logins one session call may make, as the header documents.
constexpr uint64_t kNewLoginsPerCall = 3;

struct LostConnection {
    const char* name;
    int32_t status;   // of every query
    bool loginsFail;  // every login after the open's
};

void PrintTo(const LostConnection& lost, std::ostream* os) { *os << lost.name; }

class LostConnectionTest : public SessionResultsTest,
                           public ::testing::WithParamInterface<LostConnection> {
protected:
    void TearDown() override {
        sim::useFaults(std::nullopt);
        SessionResultsTest::TearDown();
        fs::remove(faults_);
    }
    void useFaults(const std::string& rules) {
        std::ofstream(faults_, std::ios::binary) << rules;
        sim::useFaults(faults_);
    }
    std::string faults_ = (fs::path(::testing::TempDir()) /
                           ("session-lost-" + std::to_string(std::random_device{}()) + ".jsonl"))
                              .string();
};

// Every query fails for a lost connection: one call makes a few new logins at most, however
// many codes it has. The codes worked on get what their exports get under the same faults;
// from the first code that the call no longer asks for, each gets TESSAL_LOGIN_FAILED with
// empty outputs. Each call tries again, and once the connection is back the session serves.
// When the new logins fail too, the first call asks nothing after its first failed request,
// and the next calls fail their first login.
TEST_P(LostConnectionTest, OneCallMakesAFewNewLoginsAtMost) {
    const LostConnection& lost = GetParam();
    const Day day = marketDay();
    std::string rules;
    for (const char* call : {"csd", "css", "sector"})
        rules += std::string(R"({"call": ")") + call + R"(", "status": )" +
                 std::to_string(lost.status) + "}\n";

    struct Step {
        const char* call;
        std::vector<std::string> codes;
        std::function<int(const std::vector<std::string>&, std::vector<CodeResult>&)> run;
        std::function<CodeResult(const std::string&)> alone;
    };
    const std::vector<Step> steps{
        {"bond updates of 300 codes", manyCodes(300),
         [&](const auto& codes, auto& results) {
             return session_->updates(day.tradeDate, codes, results);
         },
         [&](const std::string& code) { return exportUpdate(Login::kPlain, day.tradeDate, code); }},
        {"bond updates of 5000 codes", manyCodes(5000),
         [&](const auto& codes, auto& results) {
             return session_->updates(day.tradeDate, codes, results);
         },
         [&](const std::string& code) { return exportUpdate(Login::kPlain, day.tradeDate, code); }},
        {"closes", manyCodes(300),
         [&](const auto& codes, auto& results) {
             return session_->closes(day.startDate, day.tradeDate, codes, results);
         },
         [&](const std::string& code) { return exportCloses(day.startDate, day.tradeDate, code); }},
        {"closes on dates", manyCodes(300),
         [&](const auto& codes, auto& results) {
             return session_->closesOn(day.startDate, day.tradeDate, codes, day.requestedDates,
                                       results);
         },
         [&](const std::string& code) {
             return exportClosesOn(day.startDate, day.tradeDate, code, day.requestedDates);
         }},
        {"option chains", kUnderlyings,
         [&](const auto& codes, auto& results) {
             return session_->chains(day.startDate, day.tradeDate, codes, results);
         },
         [&](const std::string& code) {
             return exportChain(Login::kPlain, day.startDate, day.tradeDate, code);
         }},
    };

    // The first codes' exports under the same faults, before the session opens: an export
    // between two session calls would make the next call log in first.
    useFaults(rules);
    std::vector<std::vector<CodeResult>> alone(steps.size());
    for (size_t s = 0; s < steps.size(); ++s)
        for (size_t i = 0; i <= kNewLoginsPerCall && i < steps[s].codes.size(); ++i)
            alone[s].push_back(steps[s].alone(steps[s].codes[i]));
    open({Login::kPlain, 0, nullptr});
    if (lost.loginsFail) useFaults(rules + R"({"call": "start", "status": 10000101})");

    const CodeResult notAsked{TESSAL_LOGIN_FAILED, {}, {}};
    for (size_t s = 0; s < steps.size(); ++s) {
        const Step& step = steps[s];
        SCOPED_TRACE(step.call);
        Counts before, after;
        ASSERT_EQ(session_->counts(before), TESSAL_OK);
        sim::state().calls.clear();
        std::vector<CodeResult> got;
        int status = -1;
        captureOutput([&] { status = step.run(step.codes, got); });
        ASSERT_EQ(session_->counts(after), TESSAL_OK);
        const uint64_t logins = after.logins - before.logins;
        const uint64_t requests = after.requests - before.requests;
        EXPECT_EQ(queriesLogged(), requests);
        if (lost.loginsFail) {
            EXPECT_EQ(logins, 1u);
            if (s > 0) {
                // The failed login of the call before is found: this call logs in first.
                EXPECT_EQ(status, TESSAL_LOGIN_FAILED);
                EXPECT_EQ(requests, 0u);
                EXPECT_TRUE(got.empty());
                continue;
            }
            EXPECT_EQ(requests, 1u);
        } else {
            EXPECT_EQ(logins, kNewLoginsPerCall);
            EXPECT_EQ(sim::calls({"start"}).size(), kNewLoginsPerCall);
            // A request found the connection gone before each new login and was asked again
            // after it; the code under way when a login would be past the bound asks its
            // remaining queries once each (an option chain's three at most, with no options).
            EXPECT_GE(requests, 2 * kNewLoginsPerCall + 1);
            EXPECT_LE(requests, 2 * kNewLoginsPerCall + 3);
        }
        EXPECT_EQ(status, TESSAL_OK);

        ASSERT_EQ(got.size(), step.codes.size());
        const size_t worked = static_cast<size_t>(
            std::find_if(got.begin(), got.end(),
                         [](const CodeResult& r) { return r.status == TESSAL_LOGIN_FAILED; }) -
            got.begin());
        EXPECT_LT(worked, got.size()) << "every code was asked for";
        ASSERT_LE(worked, alone[s].size());
        std::vector<CodeResult> expected(alone[s].begin(),
                                         alone[s].begin() + static_cast<std::ptrdiff_t>(worked));
        expected.resize(got.size(), notAsked);
        expectSameResults(got, expected, step.codes);
    }

    // The connection back, the next call is served.
    sim::useFaults(std::nullopt);
    const std::vector<std::string> codes{"600000.SH", "000001.SZ", "600036.SH"};
    std::vector<CodeResult> got, expected;
    int status = -1;
    captureOutput([&] { status = session_->closes(day.startDate, day.tradeDate, codes, got); });
    EXPECT_EQ(status, TESSAL_OK);
    for (const std::string& code : codes)
        expected.push_back(exportCloses(day.startDate, day.tradeDate, code));
    expectSameResults(got, expected, codes);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, LostConnectionTest,
    ::testing::Values(LostConnection{"Status10001009", 10001009, false},
                      LostConnection{"Status10001011", 10001011, false},
                      LostConnection{"Status10001009AndLoginsFail", 10001009, true}),
    [](const ::testing::TestParamInfo<LostConnection>& lost) { return lost.param.name; });

}  // namespace
}  // namespace tessal::testing
