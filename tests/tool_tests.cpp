// The command-line host `tessal`, run as a child process against the simulated market.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/names.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the tool with `args`; `environment` is prefixed to the command ("A=1 B=2");
// `program` replaces the tool's quoted path.
ToolRun tessal(const std::vector<std::string>& args, const std::string& environment = "",
               const fs::path& directory = fs::current_path(), const std::string& program = "") {
    // Test programs run side by side: each run has files of its own.
    static std::atomic<int> runs{0};
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++runs);
    const fs::path out = fs::path(::testing::TempDir()) / ("tessal-out-" + tag);
    const fs::path err = fs::path(::testing::TempDir()) / ("tessal-err-" + tag);
    // The table's width is the terminal's only when a test sets COLUMNS.
    std::string command = "cd " + quoted(directory.string()) + " && unset COLUMNS && " +
                          environment + " " + (program.empty() ? quoted(TESSAL_TOOL) : program);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

// The tool's CSV: no value of the simulated market needs quoting, so fields split at commas.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    std::size_t column(const std::string& name) const {
        const auto found = std::find(header.begin(), header.end(), name);
        EXPECT_NE(found, header.end()) << name;
        return static_cast<std::size_t>(found - header.begin());
    }
    const std::string& at(std::size_t row, const std::string& name) const {
        return rows.at(row).at(column(name));
    }
    double number(std::size_t row, const std::string& name) const {
        return std::stod(at(row, name));
    }
};

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

Csv csvOf(const ToolRun& run) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Csv csv;
    std::stringstream lines(run.out);
    std::string line;
    if (std::getline(lines, line)) csv.header = splitFields(line);
    while (std::getline(lines, line)) {
        csv.rows.push_back(splitFields(line));
        EXPECT_EQ(csv.rows.back().size(), csv.header.size()) << line;
    }
    return csv;
}

// A number of the tool's JSON output, by key.
double jsonNumber(const std::string& json, const std::string& key) {
    std::smatch match;
    const std::regex pattern("\"" + key + "\": (-?[0-9.eE+-]+)");
    EXPECT_TRUE(std::regex_search(json, match, pattern)) << key << " in " << json;
    return match.empty() ? 0.0 : std::stod(match[1]);
}

std::string jsonText(const std::string& json, const std::string& key) {
    std::smatch match;
    const std::regex pattern("\"" + key + "\": \"([^\"]*)\"");
    EXPECT_TRUE(std::regex_search(json, match, pattern)) << key << " in " << json;
    return match.empty() ? std::string() : std::string(match[1]);
}

// The close of `code` on `date` (a trading day), as the closes command gives it.
double closeOn(const std::string& code, const std::string& date) {
    const Csv closes =
        csvOf(tessal({"--format", "csv", "closes", code, "--from", date, "--to", date}));
    EXPECT_EQ(closes.rows.size(), 1u) << code << " " << date;
    return closes.rows.empty() ? 0.0 : closes.number(0, "close");
}

const std::string kTradeDate = "2024-03-15";

// ---- options ----------------------------------------------------------------------------

struct ChainCase {
    const char* underlying;
    double contractSize;
    double firstExpiryDays;         // calendar days to the nearest expiry on kTradeDate
    double firstExpiryTradingDays;  // trading days after kTradeDate up to it
};

TEST(ToolOptions, ListsCallsAndPutsOverExpiriesAndStrikes) {
    // Funds' options expire on the fourth Wednesday (27 March 2024), index options on the
    // third Friday (the trade date itself).
    const ChainCase cases[] = {
        {"510050.SH", 10000, 12, 8},
        {"159915.SZ", 10000, 12, 8},
        {"000300.SH", 100, 0, 0},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.underlying);
        const Csv chain =
            csvOf(tessal({"--format", "csv", "options", c.underlying, "--date", kTradeDate}));
        EXPECT_EQ(chain.header,
                  (std::vector<std::string>{"settlement", "implied_vol", "strike", "days", "type",
                                            "contract_size", "trading_days"}));
        ASSERT_EQ(chain.rows.size(), 72u);
        EXPECT_EQ(chain.number(0, "days"), c.firstExpiryDays);
        EXPECT_EQ(chain.number(0, "trading_days"), c.firstExpiryTradingDays);
        std::set<double> expiries;
        for (std::size_t r = 0; r < chain.rows.size(); ++r) {
            EXPECT_EQ(chain.at(r, "type"), r % 2 == 0 ? "call" : "put") << r;
            EXPECT_EQ(chain.number(r, "contract_size"), c.contractSize);
            EXPECT_GT(chain.number(r, "settlement"), 0.0);
            EXPECT_GT(chain.number(r, "implied_vol"), 5.0);
            EXPECT_LT(chain.number(r, "implied_vol"), 100.0);
            EXPECT_LE(chain.number(r, "trading_days"), chain.number(r, "days"));
            if (r > 0) {
                EXPECT_GE(chain.number(r, "days"), chain.number(r - 1, "days"));
            }
            expiries.insert(chain.number(r, "days"));
        }
        EXPECT_EQ(expiries.size(), c.contractSize == 100 ? 6u : 4u);
        // A call and its put share strike and volatility; the call falls as the strike rises.
        EXPECT_EQ(chain.at(0, "strike"), chain.at(1, "strike"));
        EXPECT_EQ(chain.at(0, "implied_vol"), chain.at(1, "implied_vol"));
        if (c.firstExpiryDays > 0) {
            EXPECT_GT(chain.number(0, "settlement"), chain.number(2, "settlement"));
        }
    }
}

TEST(ToolOptions, UnderlyingValuesAgreeWithItsCloses) {
    // A month before 15 March 2024 is 15 February, inside the Spring Festival closure: the
    // start date rolls back to 8 February.
    const ToolRun run = tessal({"--format", "json", "options", "510050.SH", "--date", kTradeDate});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(jsonText(run.out, "start_date"), "2024-02-08");
    EXPECT_EQ(jsonNumber(run.out, "close"), closeOn("510050.SH", kTradeDate));
    EXPECT_EQ(jsonNumber(run.out, "start_close"), closeOn("510050.SH", "2024-02-08"));
    EXPECT_EQ(jsonNumber(run.out, "fixed_1"), 2.5);
    EXPECT_GT(jsonNumber(run.out, "volatility"), 5.0);
    EXPECT_EQ(jsonNumber(run.out, "options"), 72.0);
}

TEST(ToolOptions, ServerListExportGivesRowsWithoutTradingDays) {
    const Csv chain = csvOf(tessal({"--format", "csv", "options", "510300.SH", "--date", kTradeDate,
                                    "--server-list", ::testing::TempDir()}));
    EXPECT_EQ(chain.header.size(), 6u);
    EXPECT_EQ(std::count(chain.header.begin(), chain.header.end(), "trading_days"), 0);
    EXPECT_EQ(chain.rows.size(), 72u);
}

TEST(ToolOptions, UnderlyingWithoutChainGivesItsOwnValuesOnly) {
    const ToolRun run = tessal({"--format", "json", "options", "600000.SH", "--date", kTradeDate});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(jsonNumber(run.out, "options"), 0.0);
    EXPECT_EQ(jsonNumber(run.out, "close"), closeOn("600000.SH", kTradeDate));
}

// ---- bonds ------------------------------------------------------------------------------

TEST(ToolBonds, UniverseHoldsListedBondsWithTermsAndCoupons) {
    const Csv bonds = csvOf(tessal({"--format", "csv", "bonds", "--date", kTradeDate}));
    ASSERT_EQ(bonds.header.size(), 21u);
    // About the default 320 are listed on any day.
    EXPECT_GE(bonds.rows.size(), 270u);
    EXPECT_LE(bonds.rows.size(), 320u);

    const std::string bondWord = "\xE8\xBD\xAC\xE5\x80\xBA";  // "转债" in UTF-8
    std::set<std::string> codes;
    bool shenzhenSeen = false;
    std::map<double, int> terms;
    for (std::size_t r = 0; r < bonds.rows.size(); ++r) {
        SCOPED_TRACE(bonds.at(r, "code"));
        const std::string& code = bonds.at(r, "code");
        EXPECT_TRUE(codes.insert(code).second);
        const bool shenzhen = code.substr(code.size() - 3) == ".SZ";
        EXPECT_TRUE(shenzhen || !shenzhenSeen) << "the Shanghai list comes first";
        shenzhenSeen = shenzhenSeen || shenzhen;
        EXPECT_EQ(bonds.at(r, "stock").substr(code.size() - 3), code.substr(code.size() - 3));
        const std::string& name = bonds.at(r, "name");
        EXPECT_EQ(name.substr(name.size() - bondWord.size()), bondWord);
        EXPECT_EQ(bonds.at(r, "stock_name").size(), 12u) << "four characters in UTF-8";

        EXPECT_LT(bonds.at(r, "issue"), bonds.at(r, "conversion_start"));
        EXPECT_LT(bonds.at(r, "conversion_start"), bonds.at(r, "maturity"));
        EXPECT_LE(bonds.at(r, "issue"), kTradeDate);
        EXPECT_GE(bonds.at(r, "maturity"), kTradeDate);
        EXPECT_GT(bonds.number(r, "stock_close"), 0.0);
        EXPECT_GT(bonds.number(r, "conversion_price"), 0.0);

        // One rate a year, rising, for 5- and 6-year bonds; none read for other terms, and
        // a year not read is an empty cell, not a zero coupon.
        const double term = bonds.number(r, "term");
        ++terms[term];
        const int rated = term == 5.0 || term == 6.0 ? static_cast<int>(term) : 0;
        for (int year = 1; year <= 6; ++year) {
            const std::string coupon = "coupon_" + std::to_string(year);
            if (year <= rated) {
                const double rate = bonds.number(r, coupon);
                EXPECT_GT(rate, 0.0);
                EXPECT_LT(rate, 0.04);
                if (year > 1) {
                    EXPECT_GE(rate, bonds.number(r, "coupon_" + std::to_string(year - 1)));
                }
            } else {
                EXPECT_EQ(bonds.at(r, coupon), "") << year;
            }
        }
    }
    EXPECT_TRUE(shenzhenSeen);
    EXPECT_GT(terms[6.0], terms[5.0]);
    EXPECT_GT(terms[5.0], 0);
    EXPECT_GT(bonds.rows.size(), static_cast<std::size_t>(terms[5.0] + terms[6.0]))
        << "a few odd terms";

    // The stock's close in the universe is the one its own closes give.
    for (std::size_t r : {std::size_t{0}, bonds.rows.size() - 1})
        EXPECT_EQ(bonds.number(r, "stock_close"), closeOn(bonds.at(r, "stock"), kTradeDate));
}

// The years a bond's coupon text was not read for are null in JSON and blank in the table,
// for the same bonds as in the CSV: years past a 5-year term, every year of other terms.
TEST(ToolBonds, CouponsNotReadAreNullInJsonAndBlankInTheTable) {
    const Csv bonds = csvOf(tessal({"--format", "csv", "bonds", "--date", kTradeDate}));
    const std::string json = tessal({"--format", "json", "bonds", "--date", kTradeDate}).out;
    const std::string table = tessal({"bonds", "--date", kTradeDate}).out;
    std::set<double> termsSeen;
    for (std::size_t r = 0; r < bonds.rows.size(); ++r) {
        const std::string& code = bonds.at(r, "code");
        SCOPED_TRACE(code);
        const double term = bonds.number(r, "term");
        termsSeen.insert(term);
        const std::size_t read = term == 5.0 || term == 6.0 ? static_cast<std::size_t>(term) : 0;

        const std::size_t jsonAt = json.find("{\"code\": \"" + code + "\"");
        ASSERT_NE(jsonAt, std::string::npos);
        const std::string jsonRow = json.substr(jsonAt, json.find('}', jsonAt) - jsonAt);
        for (std::size_t year = 1; year <= 6; ++year) {
            const bool null =
                jsonRow.find("\"coupon_" + std::to_string(year) + "\": null") != std::string::npos;
            EXPECT_EQ(null, year > read) << year << " in " << jsonRow;
        }

        // The table's line ends with the term and the years read: blank cells are trimmed.
        const std::size_t lineAt = table.find("\n" + code + " ");
        ASSERT_NE(lineAt, std::string::npos);
        std::istringstream line(
            table.substr(lineAt + 1, table.find('\n', lineAt + 1) - lineAt - 1));
        const std::vector<std::string> words{std::istream_iterator<std::string>(line),
                                             std::istream_iterator<std::string>()};
        ASSERT_GT(words.size(), read + 1);
        EXPECT_EQ(std::stod(words[words.size() - 1 - read]), term) << table.substr(lineAt, 300);
    }
    EXPECT_GT(termsSeen.size(), 2u) << "bonds of other terms than 5 and 6 years";
}

TEST(ToolBonds, MarketSizeComesFromTheEnvironment) {
    const Csv bonds = csvOf(tessal({"--format", "csv", "bonds", "--date", kTradeDate},
                                   std::string(sim::variables::kBonds) + "=40"));
    EXPECT_GE(bonds.rows.size(), 30u);
    EXPECT_LE(bonds.rows.size(), 40u);
    const Csv chain =
        csvOf(tessal({"--format", "csv", "options", "510050.SH", "--date", kTradeDate},
                     std::string(sim::variables::kOptions) + "=400"));
    EXPECT_EQ(chain.rows.size(), 400u);
}

// A size that is no whole number in its range is refused, never replaced by a nearby one:
// the market then fails every call, and says why once.
TEST(ToolBonds, MarketSizeOutOfItsRangeIsRefused) {
    const struct {
        const char* setting;
        const char* why;
    } cases[] = {
        {"TESSAL_SIM_OPTIONS=abc",
         "TESSAL_SIM_OPTIONS must be a whole number from 2 to 999, not \"abc\""},
        {"TESSAL_SIM_OPTIONS=1000",
         "TESSAL_SIM_OPTIONS must be a whole number from 2 to 999, not \"1000\""},
        {"TESSAL_SIM_OPTIONS=",
         "TESSAL_SIM_OPTIONS must be a whole number from 2 to 999, not \"\""},
        {"TESSAL_SIM_BONDS=0",
         "TESSAL_SIM_BONDS must be a whole number from 1 to 100000, not \"0\""},
        {"TESSAL_SIM_BONDS=99999999999999999999",
         "TESSAL_SIM_BONDS must be a whole number from 1 to 100000, not \"99999999999999999999\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const ToolRun run = tessal({"--verbose", "bonds", "--date", kTradeDate}, c.setting);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(sim::messages::kSimulator + std::string(c.why) + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("Login fail [" + std::to_string(sim::statuses::kMarketBadSetting) +
                               "] " + c.why),
                  std::string::npos)
            << run.err;
    }
}

// The latency model the environment sets: the market's calls come late by its figures, and
// a setting it cannot use fails every call, saying why once.
TEST(ToolLatency, TheEnvironmentSetsTheMarketsLatencyModel) {
    const std::vector<std::string> closes{"--verbose", "closes", "600000.SH", "--to", kTradeDate};
    const auto started = std::chrono::steady_clock::now();
    const ToolRun late =
        tessal(closes, std::string(sim::variables::kLatency) + "=login=400ms,request=400ms");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(late.exitCode, 0) << late.err;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 800)
        << "one login and one csd";

    const std::string why =
        "TESSAL_SIM_LATENCY must be on, off or figures such as "
        "login=250ms,request=40ms,value=2us, not \"request=40\": \"40\" is no whole number of "
        "ms or us";
    const ToolRun refused = tessal(closes, std::string(sim::variables::kLatency) + "=request=40");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find(sim::messages::kSimulator + why + "\n"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("Login fail [" + std::to_string(sim::statuses::kLatencyUnusable) +
                               "] " + why),
              std::string::npos)
        << refused.err;
}

// ---- bond history -----------------------------------------------------------------------

TEST(ToolBondHistory, LastThirtyTradingDaysAgreeWithTheCloses) {
    const Csv history =
        csvOf(tessal({"--format", "csv", "bond-history", "600000.SH", "--date", kTradeDate}));
    EXPECT_EQ(history.header, (std::vector<std::string>{"date", "close", "stdev24", "stdev60"}));
    ASSERT_EQ(history.rows.size(), 30u);
    EXPECT_EQ(history.at(29, "date"), kTradeDate);

    const Csv closes = csvOf(tessal({"--format", "csv", "closes", "600000.SH", "--from",
                                     history.at(0, "date"), "--to", kTradeDate}));
    ASSERT_EQ(closes.rows.size(), 30u);
    for (std::size_t r = 0; r < 30; ++r) {
        EXPECT_EQ(history.at(r, "date"), closes.at(r, "date"));
        EXPECT_EQ(history.number(r, "close"), closes.number(r, "close"));
        EXPECT_GT(history.number(r, "stdev24"), 0.0);
        EXPECT_GT(history.number(r, "stdev60"), 0.0);
    }

    const ToolRun json =
        tessal({"--format", "json", "bond-history", "600000.SH", "--date", kTradeDate});
    const double yield = jsonNumber(json.out, "dividend_yield");
    EXPECT_GT(yield, 0.0);
    EXPECT_LT(yield, 0.05);
}

// ---- closes -----------------------------------------------------------------------------

TEST(ToolCloses, TradingDaysFollowTheExchangeCalendar) {
    // The exchanges closed from 1 to 7 October 2024 for the National Day.
    const Csv closes = csvOf(tessal(
        {"--format", "csv", "closes", "600000.SH", "--from", "2024-09-26", "--to", "2024-10-10"}));
    std::vector<std::string> dates;
    for (std::size_t r = 0; r < closes.rows.size(); ++r) dates.push_back(closes.at(r, "date"));
    EXPECT_EQ(dates, (std::vector<std::string>{"2024-09-26", "2024-09-27", "2024-09-30",
                                               "2024-10-08", "2024-10-09", "2024-10-10"}));
}

TEST(ToolCloses, OnDatesTakesTheLatestTradingDayOnOrBefore) {
    const Csv closes = csvOf(tessal(
        {"--format", "csv", "closes-on", "600000.SH", "2024-02-10", "2024-02-08", "2024-02-19"}));
    ASSERT_EQ(closes.rows.size(), 3u);
    EXPECT_EQ(closes.at(0, "date"), "2024-02-10");
    EXPECT_EQ(closes.number(0, "close"), closeOn("600000.SH", "2024-02-08"));
    EXPECT_EQ(closes.number(1, "close"), closeOn("600000.SH", "2024-02-08"));
    EXPECT_EQ(closes.number(2, "close"), closeOn("600000.SH", "2024-02-19"));
}

TEST(ToolCloses, DatesDefaultToTheLatestTradingDay) {
    const Csv closes = csvOf(tessal({"--format", "csv", "closes", "510050.SH"}));
    ASSERT_FALSE(closes.rows.empty());
    const std::time_t now = std::time(nullptr);
    char today[16], tenDaysAgo[16];
    const std::time_t earlier = now - 10 * 24 * 3600;
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    std::strftime(tenDaysAgo, sizeof tenDaysAgo, "%Y-%m-%d", std::localtime(&earlier));
    const std::string& last = closes.rows.back()[0];
    EXPECT_LE(last, std::string(today));
    EXPECT_GE(last, std::string(tenDaysAgo));
}

// ---- working directory, console, failures -----------------------------------------------

TEST(ToolWorkingDirectory, IsTheDirectoryTheToolRunsIn) {
    const fs::path directory = fs::canonical(::testing::TempDir());
    const Csv cwd = csvOf(tessal({"--format", "csv", "cwd"}, "", directory));
    EXPECT_EQ(cwd.header, std::vector<std::string>{"directory"});
    ASSERT_EQ(cwd.rows.size(), 1u);
    EXPECT_EQ(fs::path(cwd.rows[0][0]), directory);
}

TEST(ToolConsole, AdapterMessagesGoToStandardErrorOnlyWhenVerbose) {
    const std::vector<std::string> query{
        "--format",       "csv",    "--account", "acct-4711", "--password",
        "pw-secret-4711", "closes", "600000.SH", "--to",      kTradeDate};
    const ToolRun quiet = tessal(query);
    std::vector<std::string> verboseQuery = query;
    verboseQuery.push_back("--verbose");
    const ToolRun verbose = tessal(verboseQuery, "TESSAL_PASSWORD=env-secret-4711");
    ASSERT_EQ(quiet.exitCode, 0);
    ASSERT_EQ(verbose.exitCode, 0);
    EXPECT_EQ(quiet.out, verbose.out);
    EXPECT_EQ(quiet.err, "");
    // The simulated market hands the adapter a log line only when asked to.
    EXPECT_EQ(verbose.err.find("[sim]"), std::string::npos) << verbose.err;
    const ToolRun simulatorLog = tessal(verboseQuery, std::string(sim::variables::kLog) + "=1");
    EXPECT_NE(simulatorLog.err.find("[sim] login accepted"), std::string::npos) << simulatorLog.err;
    // The login line, "登录成功", turned from GBK into UTF-8.
    EXPECT_NE(verbose.err.find("\xE7\x99\xBB\xE5\xBD\x95\xE6\x88\x90\xE5\x8A\x9F"),
              std::string::npos);
    for (const ToolRun* run : {&quiet, &verbose}) {
        EXPECT_EQ(run->out.find("login"), std::string::npos);
        for (const char* secret : {"pw-secret-4711", "env-secret-4711"}) {
            EXPECT_EQ(run->out.find(secret), std::string::npos);
            EXPECT_EQ(run->err.find(secret), std::string::npos);
        }
    }
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // part of the first line on standard error
    int lines = 0;        // lines on standard error; 0: 2 for exit status 2 (with the
                          // pointer to --help), else 1
};

TEST(ToolFailures, EndWithOneLineAndTheirExitCode) {
    const fs::path notALibrary =
        fs::path(::testing::TempDir()) / ("not-a-library-" + std::to_string(getpid()) + ".so");
    std::ofstream(notALibrary) << "plain text\n";
    const FailureCase cases[] = {
        {"close query fails", {"closes", "NOT-A-CODE"}, 1, "no close prices (status -1001)"},
        {"underlying close fails",
         {"options", "510050", "--date", kTradeDate},
         1,
         "(status -1003); '510050' has no exchange suffix"},
        {"stock history fails", {"bond-history", "600000"}, 1, "(status -2005)"},
        {"vendor lacks an entry point",
         {"--vendor", TESSAL_INCOMPLETE_VENDOR, "closes", "600000.SH"},
         1,
         "lacks an entry point the adapter needs (status -2)"},
        {"bond universe without vendor entry point",
         {"--vendor", TESSAL_INCOMPLETE_VENDOR, "bonds"},
         1,
         "(status -2)"},
        {"vendor file is not a library",
         {"--vendor", notALibrary.string(), "cwd"},
         3,
         "cannot load the vendor library"},
        {"vendor file missing", {"--vendor", "/no/such/vendor.so", "cwd"}, 3, "no such file"},
        {"adapter file missing",
         {"--library", "/no/such/adapter.so", "cwd"},
         3,
         "cannot use the adapter library"},
        {"unknown command", {"quotes"}, 2, "unknown command 'quotes'"},
        {"missing argument", {"closes"}, 2, "closes needs an argument"},
        {"surplus argument", {"bonds", "extra"}, 2, "takes no argument 'extra'"},
        {"option of another command",
         {"closes", "600000.SH", "--date", kTradeDate},
         2,
         "takes no option --date"},
        {"day that does not exist",
         {"bonds", "--date", "2024-02-30"},
         2,
         "'2024-02-30' is no date (YYYY-MM-DD or YYYYMMDD)"},
        {"unknown format", {"--format", "xml", "cwd"}, 2, "table, csv, json or svg"},
        {"mistyped option",
         {"--form", "csv", "cwd"},
         2,
         "tessal: unknown option --form (did you mean --format?); the options are --format, "
         "--account, "},
        {"mistyped command",
         {"closs", "600000.SH"},
         2,
         "tessal: unknown command 'closs' (did you mean 'closes'?); the commands are options, "
         "bonds, bond-history, closes, closes-on, morning, cwd, trace\n"},
        {"command without a chart", {"--format", "svg", "bonds"}, 2, "bonds has no chart"},
        {"smile against an unknown axis",
         {"--format", "svg", "options", "510050.SH", "--x", "delta"},
         2,
         "--x is strike or moneyness, not 'delta'"},
        {"code without exchange suffix",
         {"closes", "600000"},
         1,
         "(status -1001); '600000' has no exchange suffix: a code looks like 600000.SH or "
         "000001.SZ\n"},
        {"code with lowercase exchange suffix",
         {"closes", "510050.sh"},
         1,
         "(status -1001); the exchange suffix of '510050.sh' is in lowercase: write 510050.SH"},
        {"recording into a missing folder",
         {"--record", "/no/such/folder/day.jsonl", "closes", "600000.SH"},
         2,
         "tessal: cannot record into /no/such/folder/day.jsonl: there is no folder "
         "/no/such/folder; give --record a file in an existing folder\n",
         1},
        {"recording into a folder",
         {"--record", ::testing::TempDir(), "closes", "600000.SH"},
         2,
         "it is not a regular file",
         1},
        {"trace of a file that is no recording",
         {"trace", notALibrary.string()},
         2,
         "is no recording of vendor calls (line 1: ",
         1},
        {"trace of a missing file",
         {"trace", "/no/such/day.jsonl"},
         2,
         "cannot trace /no/such/day.jsonl: it does not exist",
         1},
        // Refused as what it is, before a read that would fail or never end.
        {"trace of a folder", {"trace", "/"}, 2, "cannot trace /: it is a folder", 1},
        {"trace of a device",
         {"trace", "/dev/zero"},
         2,
         "cannot trace /dev/zero: it is not a regular file",
         1},
        {"option without value", {"closes", "600000.SH", "--from"}, 2, "--from needs a value"},
        {"recording to replay missing",
         {"--replay", "/no/such/recording.jsonl", "cwd"},
         3,
         "cannot replay /no/such/recording.jsonl: it does not exist"},
        {"recording to replay a folder",
         {"--replay", "/", "cwd"},
         3,
         "cannot replay /: it is a folder"},
        {"morning with another format",
         {"--format", "json", "morning", "day"},
         2,
         "morning writes CSV files: --format csv, or no --format"},
        {"morning with a chunk of no codes",
         {"morning", "day", "--chunk", "0"},
         2,
         "--chunk is a number of codes from 1 to 100000, not '0'"},
        {"morning into a folder that cannot be made",
         {"morning", (notALibrary / "day").string()},
         2,
         "tessal: cannot write into the folder " + (notALibrary / "day").string() + ": ",
         1},
        {"morning without the C interface library",
         {"morning", (fs::path(::testing::TempDir()) / "no-c-library").string(), "--c-library",
          "/no/such/c.so"},
         3,
         "tessal: cannot use the C interface library /no/such/c.so: "},
        {"morning with a C interface library of another version",
         {"morning", (fs::path(::testing::TempDir()) / "other-version").string(), "--c-library",
          TESSAL_OTHER_VERSION_C_LIBRARY},
         3,
         "it has interface version " + std::to_string(TESSAL_C_INTERFACE_VERSION + 1) +
             ", this tool needs " + std::to_string(TESSAL_C_INTERFACE_VERSION) +
             "; give one with --c-library PATH\n"},
        {"morning when the vendor lacks an entry point",
         {"--vendor", TESSAL_INCOMPLETE_VENDOR, "morning",
          (fs::path(::testing::TempDir()) / "no-entry-point").string()},
         1,
         "tessal: morning: the vendor library lacks an entry point the adapter needs (status "
         "-2); "},
        {"replay with a vendor library",
         {"--replay", "day.jsonl", "--vendor", TESSAL_INCOMPLETE_VENDOR, "cwd"},
         2,
         "--replay answers from the recording: no --record or --vendor with it"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = tessal(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        const int lines = c.lines != 0 ? c.lines : c.exitCode == 2 ? 2 : 1;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), lines) << run.err;
    }
}

// A window that starts after it ends is a mistake in the values, told in one line.
TEST(ToolFailures, WindowStartingAfterItsEndIsRefused) {
    const std::vector<std::string> cases[] = {
        {"closes", "600000.SH", "--from", "2024-03-15", "--to", "2024-03-14"},
        {"closes-on", "600000.SH", "2024-03-01", "--from", "2024-03-20", "--to", "2024-03-10"},
        {"options", "510050.SH", "--date", "2024-03-15", "--start", "20240318"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = tessal(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tessal: the window starts after it ends: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // A window of one day is a window.
    EXPECT_EQ(
        tessal({"closes", "600000.SH", "--from", "2024-03-15", "--to", "2024-03-15"}).exitCode, 0);
}

// Without the simulator beside it and with nothing on the library search, the adapter
// finds no vendor library: the line says where it was looked for and how to give one.
TEST(ToolFailures, MissingVendorLibrarySaysWhereItWasLookedForAndWhatToDo) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("lonely-tool-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path tool = folder / "tessal";
    fs::copy_file(TESSAL_TOOL, tool, fs::copy_options::overwrite_existing);
    const std::string adapter =
        (fs::path(TESSAL_TOOL).parent_path() / TESSAL_ADAPTER_FILE).string();
    const std::string command = "env -u LD_LIBRARY_PATH " + quoted(tool.string()) + " --library " +
                                quoted(adapter) + " closes 600000.SH";
    const ToolRun run = tessal({}, "", fs::current_path(), command);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tessal: closes: the adapter could not load the vendor library " +
                           std::string(TESSAL_VENDOR_FILE) +
                           " (status -1): it was looked for in the folders of LD_LIBRARY_PATH, "
                           "then the system's, then as the simulator " +
                           (folder / "vendor" / TESSAL_VENDOR_FILE).string() +
                           "; give one with --vendor PATH, or put its folder on "
                           "LD_LIBRARY_PATH\n");
    fs::remove_all(folder);
}

// The sentences come from the C interface library of the adapter's build, beside the adapter
// or the tool; where neither has one, the line says which library it lacks, and the rest of
// the line (status, hint) is as ever.
TEST(ToolFailures, StatusSentenceComesFromTheCLibraryBesideTheAdapter) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("lonely-pair-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path built = fs::path(TESSAL_TOOL).parent_path();
    const fs::path tool = folder / "tool" / "tessal";
    fs::create_directories(tool.parent_path());
    fs::copy_file(TESSAL_TOOL, tool, fs::copy_options::overwrite_existing);
    const fs::path adapter = folder / "adapter" / TESSAL_ADAPTER_FILE;
    fs::create_directories(adapter.parent_path());
    fs::copy_file(built / TESSAL_ADAPTER_FILE, adapter, fs::copy_options::overwrite_existing);
    const std::string command = "env -u LD_LIBRARY_PATH " + quoted(tool.string()) + " --library " +
                                quoted(adapter.string()) + " closes 600000.SH";
    const std::string hint = " (status -1): it was looked for in the folders of LD_LIBRARY_PATH";

    const ToolRun lacking = tessal({}, "", fs::current_path(), command);
    EXPECT_EQ(lacking.exitCode, 1);
    const std::string told = "tessal: closes: the adapter returned a status this tool cannot "
                             "tell: the C interface library " +
                             (adapter.parent_path() / TESSAL_C_LIBRARY_FILE_NAME).string() +
                             ", which tells the statuses, cannot be used (";
    EXPECT_EQ(lacking.err.rfind(told, 0), 0u) << lacking.err;
    EXPECT_NE(lacking.err.find(")" + hint), std::string::npos) << lacking.err;

    fs::copy_file(built / TESSAL_C_LIBRARY_FILE_NAME,
                  adapter.parent_path() / TESSAL_C_LIBRARY_FILE_NAME);
    const ToolRun beside = tessal({}, "", fs::current_path(), command);
    EXPECT_EQ(beside.err.rfind("tessal: closes: the adapter could not load the vendor library " +
                                   std::string(TESSAL_VENDOR_FILE) + hint,
                               0),
              0u)
        << beside.err;
    fs::remove_all(folder);
}

TEST(ToolCommandLine, VersionAndEndOfOptions) {
    const ToolRun version = tessal({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tessal " + std::to_string(TESSAL_VERSION_MAJOR) + "." +
                               std::to_string(TESSAL_VERSION_MINOR) + "." +
                               std::to_string(TESSAL_VERSION_PATCH) + "\n");
    // After "--" a code that looks like an option is an argument: the vendor gets it.
    const ToolRun code = tessal({"closes", "--", "-600000"});
    EXPECT_EQ(code.exitCode, 1) << code.err;
    EXPECT_NE(code.err.find("(status -1001)"), std::string::npos) << code.err;
    const ToolRun option = tessal({"closes", "-600000"});
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_NE(option.err.find("unknown option -600000"), std::string::npos) << option.err;
    const ToolRun ordinary = tessal({"--format", "csv", "--", "closes", "600000.SH"});
    EXPECT_EQ(ordinary.exitCode, 0) << ordinary.err;
    EXPECT_EQ(ordinary.out.rfind("date,close\n", 0), 0u) << ordinary.out;
}

// ---- recording and replaying -------------------------------------------------------------

fs::path recordingFile(const std::string& name) {
    const fs::path file = fs::path(::testing::TempDir()) /
                          ("tool-" + name + "-" + std::to_string(getpid()) + ".jsonl");
    fs::remove(file);
    return file;
}

TEST(ToolRecording, EveryCommandPrintsTheSameBytesReplayedAsRecorded) {
    const std::vector<std::vector<std::string>> commands{
        {"options", "510050.SH", "--date", kTradeDate},
        {"--format", "json", "options", "000300.SH", "--date", kTradeDate, "--start", "2024-02-20"},
        {"--format", "csv", "options", "510300.SH", "--date", kTradeDate, "--server-list", "srv"},
        {"bonds", "--date", kTradeDate},
        {"--format", "csv", "bonds", "--date", kTradeDate, "--server-list", "srv"},
        {"--format", "json", "bond-history", "600000.SH", "--date", kTradeDate},
        {"closes", "600000.SH", "--from", "2024-01-02", "--to", kTradeDate},
        {"--format", "csv", "closes-on", "000001.SZ", "2024-02-09", "2024-02-10", kTradeDate},
        {"closes", "NOT-A-CODE", "--to", kTradeDate},  // a failed query, recorded too
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i][0] + " " + commands[i][1]);
        const fs::path file = recordingFile("command-" + std::to_string(i));
        std::vector<std::string> record{"--verbose", "--record", file.string()};
        record.insert(record.end(), commands[i].begin(), commands[i].end());
        const ToolRun recorded =
            tessal(record, "TESSAL_ACCOUNT=acct-4711 TESSAL_PASSWORD=pw-secret-4711");
        // The one failed query ends the tool with 1; a recording that failed would not.
        EXPECT_EQ(recorded.exitCode, i + 1 == commands.size() ? 1 : 0) << recorded.err;
        EXPECT_NE(recorded.out + recorded.err, "");

        // Another market size during the replay: the answers come from the recording.
        std::vector<std::string> replay{"--verbose", "--replay", file.string()};
        replay.insert(replay.end(), commands[i].begin(), commands[i].end());
        const ToolRun replayed = tessal(
            replay, std::string(sim::variables::kBonds) + "=3 " + sim::variables::kOptions + "=4");
        EXPECT_EQ(replayed.exitCode, recorded.exitCode);
        EXPECT_EQ(replayed.out, recorded.out);
        EXPECT_EQ(replayed.err, recorded.err);

        const std::string recording = readFile(file);
        EXPECT_EQ(recording.find("pw-secret-4711"), std::string::npos);
        EXPECT_EQ(recording.find("acct-4711"), std::string::npos);
        fs::remove(file);
    }
}

// Eight tools recording into one file at once: every line whole, and the file replays.
TEST(ToolRecording, ConcurrentRecordersKeepTheirLinesWhole) {
    const fs::path file = recordingFile("concurrent");
    const std::vector<std::string> bonds{"bonds", "--date", kTradeDate};
    std::vector<std::string> record{"--record", file.string()};
    record.insert(record.end(), bonds.begin(), bonds.end());
    std::vector<ToolRun> runs(8);
    std::vector<std::thread> threads;
    for (ToolRun& run : runs) threads.emplace_back([&] { run = tessal(record); });
    for (std::thread& t : threads) t.join();
    for (const ToolRun& run : runs) ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> replay{"--replay", file.string()};
    replay.insert(replay.end(), bonds.begin(), bonds.end());
    const ToolRun replayed = tessal(replay);
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(replayed.out, runs[0].out);
    EXPECT_EQ(replayed.err, "");
    fs::remove(file);
}

TEST(ToolRecording, ReplayOfAnotherCallNamesTheQueryTheRecordingLacks) {
    const fs::path file = recordingFile("other-call");
    ASSERT_EQ(
        tessal({"--record", file.string(), "closes", "600000.SH", "--to", kTradeDate}).exitCode, 0);
    const ToolRun other =
        tessal({"--replay", file.string(), "closes", "600000.SH", "--to", "2024-03-14"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.out, "");
    // Its own line only: the failure that follows from it would mislead.
    EXPECT_EQ(other.err.rfind("tessal simulator: the recording " + file.string() +
                                  " has no answer to csd(\"600000.SH\", \"CLOSE\", "
                                  "\"2024-02-14\", \"2024-03-14\"",
                              0),
              0u)
        << other.err;
    EXPECT_EQ(std::count(other.err.begin(), other.err.end(), '\n'), 1) << other.err;
    fs::remove(file);
}

TEST(ToolRecording, RecordsTheVendorLibraryTheSearchFinds) {
    // The library search finds the incomplete simulator: the recorder loads that one, and
    // says why it cannot record it.
    const fs::path file = recordingFile("search");
    const std::string folder = fs::path(TESSAL_INCOMPLETE_VENDOR).parent_path().string();
    const ToolRun run = tessal({"--record", file.string(), "closes", "600000.SH"},
                               "LD_LIBRARY_PATH=" + quoted(folder));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("tessal recorder: cannot record: " +
                           std::string(TESSAL_INCOMPLETE_VENDOR) + " has no entry point cec"),
              std::string::npos)
        << run.err;
    fs::remove(file);
}

// A recording of a refused login, with a connection event and an error text ("refused",
// in GBK): replayed, the adapter retries in its working directories, which do not exist
// here.
const char kRefusedLogin[] =
    "{\"format\":\"tessal-vendor-recording\",\"version\":1}\n"
    "{\"call\":\"setcallback\",\"args\":[],\"status\":0}\n"
    "{\"call\":\"start\",\"args\":[\"TestLatency=0,ForceLogin=1\"],\"login\":false,"
    "\"status\":10001009,\"log\":[\"no user file\"],\"microseconds\":251234}\n"
    "{\"event\":{\"version\":0,\"kind\":1,\"eventCode\":10001009,\"requestId\":0,\"channel\":2}}\n"
    "{\"call\":\"start\",\"args\":[\"TestLatency=0,ForceLogin=1\"],\"login\":true,"
    "\"status\":10001009,\"log\":[]}\n"
    "{\"call\":\"geterrstring\",\"args\":[\"10001009\",\"1\"],"
    "\"text\":\"\\u00be\\u00dc\\u00be\\u00f8\"}\n";  // "拒绝" in GBK

fs::path fixtureFile(const std::string& name, const std::string& content) {
    const fs::path file = recordingFile(name);
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

TEST(ToolConsole, AdapterStandardErrorLinesOnlyWhenVerbose) {
    const fs::path file = fixtureFile("refused-login", kRefusedLogin);
    const std::vector<std::string> query{"--replay",  file.string(), "closes",
                                         "600000.SH", "--to",        kTradeDate};
    const ToolRun quiet = tessal(query);
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.err,
              "tessal: closes: the vendor login failed, with the default user-information file "
              "and with the account and password (status -3); --verbose shows the adapter's "
              "messages\n");
    std::vector<std::string> verboseQuery = query;
    verboseQuery.push_back("-v");
    const ToolRun verbose = tessal(verboseQuery);
    EXPECT_EQ(verbose.exitCode, 1);
    EXPECT_NE(verbose.err.find("Error changing directory.\n"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("(status -3)\n"), std::string::npos) << verbose.err;
    fs::remove(file);
}

TEST(ToolTrace, ShowsEachCallAndEventInItsPlace) {
    const fs::path file = fixtureFile("trace", kRefusedLogin);
    const ToolRun table = tessal({"trace", file.string()});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.err, "");
    // "×" and "拒绝" in UTF-8; the arguments last, the note as wide as its characters; the
    // time only where the recording has it.
    EXPECT_EQ(
        table.out,
        "file    " + file.string() +
            "\n"
            "calls   4\n"
            "events  1\n"
            "\n"
            "#  call            status       ms  codes \xC3\x97 indicators \xC3\x97 dates  "
            "value types  note                         arguments\n"
            "-  ------------  --------  -------  --------------------------  -----------  "
            "---------------------------  -------------------------------------------\n"
            "1  setcallback          0\n"
            "2  start         10001009  251.234                                           no "
            "login record, 1 log line  \"TestLatency=0,ForceLogin=1\"\n"
            "3  event                                                                        "
            "                          code 10001009, kind 1, request 0, channel 2\n"
            "4  start         10001009                                                    login "
            "record given           \"TestLatency=0,ForceLogin=1\"\n"
            "5  geterrstring                                                              text "
            "\"\xE6\x8B\x92\xE7\xBB\x9D\"                  \"10001009\", \"1\"\n");
    fs::remove(file);
}

// A call's recorded time in ms, worked out exactly: the largest the format holds too.
TEST(ToolTrace, TimesAreShownExactlyInMilliseconds) {
    const struct {
        const char* microseconds;
        const char* ms;
    } cases[] = {
        {"0", "0.000"},
        {"1", "0.001"},
        {"251234", "251.234"},
        {"9007199254740993", "9007199254740.993"},  // 2^53 + 1: no double
        {"9223372036854775807", "9223372036854775.807"},
    };
    std::string recording = "{\"format\":\"tessal-vendor-recording\",\"version\":1}\n";
    for (const auto& c : cases)
        recording += std::string("{\"call\":\"setcallback\",\"args\":[],\"status\":0,") +
                     "\"microseconds\":" + c.microseconds + "}\n";
    const fs::path file = fixtureFile("times", recording);
    const ToolRun csv = tessal({"--format", "csv", "trace", file.string()});
    const ToolRun json = tessal({"--format", "json", "trace", file.string()});
    const ToolRun table = tessal({"trace", file.string()});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    std::stringstream lines(csv.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "line,call,status,ms,shape,types,note,arguments");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].microseconds);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, std::to_string(i + 1) + ",setcallback,0," + cases[i].ms + ",,,,");
        EXPECT_NE(json.out.find(std::string("\"ms\": ") + cases[i].ms + ","), std::string::npos)
            << json.out;
        EXPECT_NE(table.out.find(std::string(" ") + cases[i].ms + "\n"), std::string::npos)
            << table.out;
    }
    fs::remove(file);
}

// A recording whose last line was cut short (its disk ran full) is traced up to that line,
// and the user is told what was left out.
TEST(ToolTrace, SaysWhatItLeftOutOfATornRecording) {
    const fs::path file =
        fixtureFile("torn", std::string(kRefusedLogin) + "{\"call\":\"stop\",\"args\":[],\"sta");
    const ToolRun torn = tessal({"--format", "csv", "trace", file.string()});
    const ToolRun whole =
        tessal({"--format", "csv", "trace", fixtureFile("whole", kRefusedLogin).string()});
    EXPECT_EQ(torn.exitCode, 0);
    EXPECT_EQ(torn.out, whole.out);
    EXPECT_EQ(torn.err, "tessal: " + file.string() +
                            ": line 7 is cut short and was left out, with the call it was "
                            "writing\n");
    fs::remove(file);
    fs::remove(recordingFile("whole"));
}

// The recordings that the tool makes, traced: one row per vendor call, the queries with the
// shape of their records and never an account or password.
TEST(ToolTrace, RecordingsOfTheToolShowTheirQueries) {
    const fs::path file = recordingFile("traced");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"closes", "600000.SH", "--from", "2024-03-11", "--to",
                                   kTradeDate},
          std::vector<std::string>{"options", "510050.SH", "--date", kTradeDate}}) {
        std::vector<std::string> record{"--record", file.string()};
        record.insert(record.end(), command.begin(), command.end());
        ASSERT_EQ(
            tessal(record, "TESSAL_ACCOUNT=acct-4711 TESSAL_PASSWORD=pw-secret-4711").exitCode, 0);
    }
    const ToolRun json = tessal({"--format", "json", "trace", file.string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto count = [&](const std::string& pattern) {
        const std::regex re(pattern);
        return std::distance(std::sregex_iterator(json.out.begin(), json.out.end(), re),
                             std::sregex_iterator());
    };
    const std::string recording = readFile(file);
    EXPECT_EQ(count("\\{\"line\": "), std::count(recording.begin(), recording.end(), '\n') - 1)
        << "one row per line after the header";
    // Every query with its time and the shape of its record; closes: five trading days of
    // one code.
    const std::string times = " \xC3\x97 ";  // "×" in UTF-8
    const std::string time = "\"ms\": [0-9]+(\\.[0-9]+)?, ";
    const auto queries = count("\"call\": \"(csd|css|sector)\"");
    EXPECT_GE(queries, 5) << "the closes, and the chain's sector and css queries";
    EXPECT_EQ(count("\"call\": \"(csd|css|sector)\", \"status\": 0, " + time +
                    "\"shape\": \"[0-9]+" + times + "[0-9]+" + times + "[0-9]+\""),
              queries);
    EXPECT_EQ(count("\"line\": 3, \"call\": \"csd\", \"status\": 0, " + time + "\"shape\": \"1" +
                    times + "1" + times +
                    "5\", \"types\": \"double\", \"note\": \"\", \"arguments\": "
                    "\"\\\\\"600000.SH\\\\\", \\\\\"CLOSE\\\\\", \\\\\"2024-03-11\\\\\", "
                    "\\\\\"2024-03-15\\\\\", "),
              1)
        << json.out;
    // A login shows whether a login record was given, and nothing of it.
    EXPECT_EQ(count("\"call\": \"start\", \"status\": 0, " + time +
                    "\"shape\": null, \"types\": null, "
                    "\"note\": \"(no login record|login record given)\""),
              count("\"call\": \"start\""));
    EXPECT_EQ(json.out.find("acct-4711"), std::string::npos);
    EXPECT_EQ(json.out.find("pw-secret-4711"), std::string::npos);
    fs::remove(file);
}

// A query of 307 codes: its arguments cut at the terminal's width in a table, unless --wide;
// whole in CSV.
TEST(ToolTrace, LongArgumentsEndAtTheTerminalsWidth) {
    std::string codes;
    for (int i = 0; i < 307; ++i) codes += (i > 0 ? "," : "") + std::to_string(600000 + i) + ".SH";
    const fs::path file = fixtureFile(
        "long",
        "{\"format\":\"tessal-vendor-recording\",\"version\":1}\n"
        "{\"call\":\"css\",\"args\":[\"" +
            codes +
            "\",\"CLOSE\",\"TradeDate=2024-03-15\"],\"status\":10000002,\"record\":null}\n");
    // Columns of a line: its code points ("×" is one).
    const auto widestLine = [](const std::string& text) {
        std::size_t widest = 0, width = 0;
        for (char c : text) {
            if (c == '\n') {
                widest = std::max(widest, width);
                width = 0;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++width;
            }
        }
        return widest;
    };
    const ToolRun cut = tessal({"trace", file.string()}, "COLUMNS=120");
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(widestLine(cut.out), 120u) << cut.out;
    EXPECT_NE(cut.out.find("\"600000.SH,600001.SH,"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("\xE2\x80\xA6\n"), std::string::npos) << "an ellipsis ends it";
    for (const std::vector<std::string>& whole :
         {std::vector<std::string>{"trace", "--wide", file.string()},
          std::vector<std::string>{"--format", "csv", "trace", file.string()}}) {
        const ToolRun run = tessal(whole, "COLUMNS=120");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(codes.substr(codes.size() - 30)), std::string::npos) << run.out;
        EXPECT_GT(widestLine(run.out), codes.size());
    }
    fs::remove(file);
}

// ---- charts and terminals with any numbers and any text ---------------------------------

// A text as a string of a recording: each byte a character of its own.
std::string recordedText(const std::string& bytes) {
    std::string json = "\"";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", byte);
        json += byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\' ? escape : std::string(1, c);
    }
    return json + "\"";
}

// A recording whose close query for `code` on 14 and 15 March 2024 is answered `closes`.
std::string closesRecording(const std::string& code, const std::vector<double>& closes) {
    std::string values;
    for (double close : closes) {
        uint64_t bits = 0;
        std::memcpy(&bits, &close, sizeof bits);
        char payload[24];
        std::snprintf(payload, sizeof payload, "%016llx", static_cast<unsigned long long>(bits));
        values += std::string(values.empty() ? "" : ",") + "{\"type\":11,\"payload\":\"" + payload +
                  "\",\"text\":\"\"}";
    }
    return "{\"format\":\"tessal-vendor-recording\",\"version\":1}\n"
           "{\"call\":\"setcallback\",\"args\":[],\"status\":0}\n"
           "{\"call\":\"start\",\"args\":[\"TestLatency=0,ForceLogin=1\"],\"login\":false,"
           "\"log\":[],\"status\":0}\n"
           "{\"call\":\"csd\",\"args\":[" +
           recordedText(code) +
           ",\"CLOSE\",\"2024-03-14\",\"2024-03-15\",\"period=1,adjustflag=3,curtype=1,order=1,"
           "market=CNSESH\"],\"status\":0,\"record\":{\"codes\":[" +
           recordedText(code) +
           "],\"indicators\":[\"CLOSE\"],\"dates\":[\"2024-03-14\",\"2024-03-15\"],"
           "\"values\":[" +
           values + "]}}\n";
}

// The chart of the closes that `recording` answers for `code`, drawn by a tool that may
// take no more than a minute (and, outside the sanitizers, 4 GB of address space).
ToolRun closeChartOf(const std::string& code, const std::string& recording) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string bounds = "timeout 60 ";
#else
    const std::string bounds = "ulimit -v 4000000; timeout 60 ";
#endif
    const fs::path file = fixtureFile("chart", recording);
    const ToolRun run = tessal({"--replay", file.string(), "--format", "svg", "closes", code,
                                "--from", "2024-03-14", "--to", "2024-03-15"},
                               "", fs::current_path(), bounds + quoted(TESSAL_TOOL));
    fs::remove(file);
    return run;
}

// What xmllint says of `document`: nothing when it is well-formed XML.
std::string xmlComplaints(const std::string& document) {
    const fs::path file = recordingFile("chart-svg");
    std::ofstream(file, std::ios::binary) << document;
    const ToolRun lint =
        tessal({"--noout", file.string()}, "", fs::current_path(), quoted(TESSAL_XMLLINT));
    fs::remove(file);
    return lint.exitCode == 0 ? lint.err
                              : "exit " + std::to_string(lint.exitCode) + ": " + lint.err;
}

// The labels of the ticks of one axis ("xtick" or "ytick"), in their order.
std::vector<std::string> tickLabels(const std::string& svg, const std::string& axis) {
    const std::regex tick("<g class=\"" + axis + "\"[^>]*>.*?<text[^>]*>([^<]*)</text></g>");
    std::vector<std::string> labels;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator();
         ++it)
        labels.push_back((*it)[1]);
    return labels;
}

// Closes that no axis of fixed steps can reach: a range narrower than the doubles around
// it can be stepped through, values whose padding or outer tick overflows, a range wider
// than the largest double. Each draws a chart with a handful of distinct finite ticks.
TEST(ToolCharts, AnyFiniteClosesDrawAFiniteAxis) {
    const double largest = std::numeric_limits<double>::max();
    const std::vector<double> cases[] = {
        {1e17, 1e17 + 16}, {1.7e308, 1.7e308}, {-largest, largest}, {largest, largest},
        {1e-300, 2e-300},  {5e-324, 1e-323},   {-3.0, -3.0},        {8.15, 8.22},
    };
    for (const std::vector<double>& closes : cases) {
        SCOPED_TRACE(::testing::PrintToString(closes));
        const ToolRun run = closeChartOf("600000.SH", closesRecording("600000.SH", closes));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(xmlComplaints(run.out), "");
        EXPECT_FALSE(
            std::regex_search(run.out, std::regex("=\"[^\"]*(nan|inf)", std::regex::icase)))
            << run.out;
        const std::vector<std::string> ticks = tickLabels(run.out, "ytick");
        EXPECT_GE(ticks.size(), 2u);
        EXPECT_LE(ticks.size(), 12u);
        EXPECT_EQ(std::set<std::string>(ticks.begin(), ticks.end()).size(), ticks.size())
            << "distinct labels";
        EXPECT_EQ(tickLabels(run.out, "xtick"),
                  (std::vector<std::string>{"2024-03-14", "2024-03-15"}));
    }
}

// Codes with control characters, GBK bytes and bytes of no encoding make well-formed charts:
// UTF-8 stays, GBK is read as GBK, the rest becomes U+FFFD.
TEST(ToolCharts, AnyTextMakesWellFormedXml) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* code;
        std::string title;
    } cases[] = {
        // ESC ] 0 ; ... BEL, markup characters, "拒" in GBK, a byte that is no GBK.
        {"6\x1b]0;x\x07<&\xBE\xDC\xFF.SH", "6" + replacement + "]0;x" + replacement +
                                               "&lt;&amp;\xE6\x8B\x92" + replacement +
                                               ".SH closes"},
        // UTF-8 with C0, DEL and C1 (U+009B, a terminal's CSI) controls: only they go.
        {"\xE4\xB8\xAD\x01\x7F\xC2\x9B.SH",
         "\xE4\xB8\xAD" + replacement + replacement + replacement + ".SH closes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const ToolRun run = closeChartOf(c.code, closesRecording(c.code, {8.15, 8.22}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(xmlComplaints(run.out), "");
        EXPECT_NE(run.out.find("<title>" + c.title + "</title>"), std::string::npos) << run.out;
    }
}

// A recording that tries to retitle the terminal and clear its screen, traced as a table
// and as CSV: the control characters are shown, never written.
TEST(ToolTrace, ControlCharactersAreShownEscaped) {
    const fs::path file = fixtureFile(
        "hostile",
        "{\"format\":\"tessal-vendor-recording\",\"version\":1}\n"
        "{\"call\":\"geterrstring\",\"args\":[\"\\u001b]0;owned\\u0007\\u001b[2J\",\"1\"],"
        "\"text\":\"tab\\tline\\nend\\r\\u007f\"}\n");
    for (const char* format : {"table", "csv"}) {
        SCOPED_TRACE(format);
        const ToolRun run = tessal({"--format", format, "trace", file.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("\"\\x1b]0;owned\\x07\\x1b[2J\""), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"tab\\tline\\nend\\r\\x7f\""), std::string::npos) << run.out;
        EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(),
                                [](char c) {
                                    return c != '\n' &&
                                           (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
                                }),
                  0)
            << run.out;
    }
    fs::remove(file);
}

// ---- morning ----------------------------------------------------------------------------

// A folder of its own for each run of a test.
fs::path scratchFolder(const std::string& name) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / (name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    return folder;
}

struct MorningSummary {
    std::size_t chains = 0, bonds = 0, stocks = 0, failed = 0;
    std::uint64_t logins = 0, requests = 0, values = 0;
};

// The run's one line on standard output.
MorningSummary summaryOf(const ToolRun& run, const fs::path& folder) {
    std::smatch match;
    const std::regex line("morning " + kTradeDate + " into " + folder.string() +
                          ": ([0-9]+) option chains?, ([0-9]+) bonds?, ([0-9]+) stock updates?, "
                          "([0-9]+) failed; ([0-9]+) logins?, ([0-9]+) requests?, ([0-9]+) "
                          "values? in [0-9]+\\.[0-9]{2} s\n");
    MorningSummary summary;
    EXPECT_TRUE(std::regex_match(run.out, match, line)) << run.out;
    if (match.empty()) return summary;
    summary.chains = std::stoul(match[1]);
    summary.bonds = std::stoul(match[2]);
    summary.stocks = std::stoul(match[3]);
    summary.failed = std::stoul(match[4]);
    summary.logins = std::stoull(match[5]);
    summary.requests = std::stoull(match[6]);
    summary.values = std::stoull(match[7]);
    return summary;
}

Csv csvFile(const fs::path& path) {
    ToolRun asRun;
    asRun.exitCode = 0;
    asRun.out = readFile(path);
    EXPECT_FALSE(asRun.out.empty()) << path;
    return csvOf(asRun);
}

// Each file holds what the command for that code alone writes: the chains, the universe
// and a stock's history byte for byte in the same CSV, the values beside them the same
// numbers; one login and a few requests for all of it.
TEST(ToolMorning, WritesWhatEachCodesOwnCommandGivesInOneLogin) {
    const fs::path folder = scratchFolder("morning");
    const ToolRun run = tessal({"morning", folder.string(), "--date", kTradeDate});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no terminal: no bar, and the adapter's lines in the log only
    const MorningSummary summary = summaryOf(run, folder);
    EXPECT_EQ(readFile(folder / "run.txt"), run.out) << "the file that names the run's day";
    EXPECT_EQ(summary.chains, 12u);
    EXPECT_GT(summary.bonds, 100u);
    EXPECT_GT(summary.stocks, 100u);
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_EQ(summary.logins, 1u);
    EXPECT_LT(summary.requests, summary.chains + summary.stocks);
    EXPECT_GT(summary.values, summary.bonds);

    for (const char* underlying : {"510050.SH", "159915.SZ", "000300.SH"}) {
        SCOPED_TRACE(underlying);
        EXPECT_EQ(readFile(folder / (std::string(underlying) + ".csv")),
                  tessal({"--format", "csv", "options", underlying, "--date", kTradeDate}).out);
    }
    const Csv underlyings = csvFile(folder / "underlyings.csv");
    ASSERT_EQ(underlyings.rows.size(), 12u);
    EXPECT_EQ(underlyings.at(0, "underlying"), "510050.SH");
    const ToolRun chain =
        tessal({"--format", "json", "options", "510050.SH", "--date", kTradeDate});
    for (const char* key : {"close", "volatility", "start_close", "options"})
        EXPECT_EQ(underlyings.number(0, key), jsonNumber(chain.out, key)) << key;

    const std::string bonds = readFile(folder / "bonds.csv");
    EXPECT_EQ(bonds, tessal({"--format", "csv", "bonds", "--date", kTradeDate}).out);

    // The first stock's history and dividend yield.
    const Csv universe = csvFile(folder / "bonds.csv");
    const std::string stock = universe.at(0, "stock");
    const std::string history =
        tessal({"--format", "csv", "bond-history", stock, "--date", kTradeDate}).out;
    std::string expected = "stock," + history.substr(0, history.find('\n') + 1);
    std::stringstream lines(history.substr(history.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) expected += stock + "," + line + "\n";
    const std::string updates = readFile(folder / "updates.csv");
    EXPECT_EQ(updates.substr(0, expected.size()), expected);
    const Csv yields = csvFile(folder / "dividend-yields.csv");
    ASSERT_EQ(yields.rows.size(), summary.stocks);
    EXPECT_EQ(yields.at(0, "stock"), stock);
    EXPECT_EQ(
        yields.number(0, "dividend_yield"),
        jsonNumber(tessal({"--format", "json", "bond-history", stock, "--date", kTradeDate}).out,
                   "dividend_yield"));

    // One status per code: the underlyings, the universe, each stock once.
    const Csv statuses = csvFile(folder / "statuses.csv");
    EXPECT_EQ(statuses.header, (std::vector<std::string>{"command", "code", "status", "meaning"}));
    ASSERT_EQ(statuses.rows.size(), 12u + 1u + summary.stocks);
    EXPECT_EQ(statuses.rows[0], (std::vector<std::string>{"options", "510050.SH", "0", "success"}));
    EXPECT_EQ(statuses.rows[12], (std::vector<std::string>{"bonds", "", "0", "success"}));
    EXPECT_EQ(statuses.rows[13], (std::vector<std::string>{"bond-history", stock, "0", "success"}));

    // The adapter's lines, turned from GBK into UTF-8: the login, "登录成功".
    EXPECT_NE(
        readFile(folder / "morning.log").find("\xE7\x99\xBB\xE5\xBD\x95\xE6\x88\x90\xE5\x8A\x9F"),
        std::string::npos);
    fs::remove_all(folder);
}

// A smaller chunk asks more requests for the same files; --verbose shows the log's lines on
// standard error too; a code that fails is listed with its status, and the exit status
// says so.
TEST(ToolMorning, ChunkChangesTheRequestsOnlyAndFailuresAreListed) {
    const fs::path whole = scratchFolder("morning-whole");
    const fs::path chunked = scratchFolder("morning-chunked");
    const ToolRun first = tessal({"morning", whole.string(), "--date", kTradeDate});
    const ToolRun second =
        tessal({"morning", chunked.string(), "--date", kTradeDate, "--chunk", "7", "--verbose"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_GT(summaryOf(second, chunked).requests, summaryOf(first, whole).requests);
    for (const fs::directory_entry& file : fs::directory_iterator(whole)) {
        if (file.path().filename() == "morning.log" || file.path().filename() == "run.txt")
            continue;
        SCOPED_TRACE(file.path().filename().string());
        EXPECT_EQ(readFile(chunked / file.path().filename()), readFile(file.path()));
    }
    EXPECT_EQ(second.err, readFile(chunked / "morning.log"));

    // Every query naming 510050.SH fails: the request that holds it too, so its codes are
    // asked again one by one, and that underlying alone fails, with its command's status.
    // Run into the folder of the run before, it leaves no file of that run for it.
    const fs::path faults =
        fs::path(::testing::TempDir()) / ("morning-faults-" + std::to_string(getpid()) + ".jsonl");
    std::ofstream(faults) << "{\"call\": \"css\", \"args\": \"510050.SH\", \"status\": 10000009}\n";
    const std::string environment = "TESSAL_SIM_FAULTS=" + quoted(faults.string());
    const fs::path failing = scratchFolder("morning-failure");
    fs::copy(whole, failing);
    const ToolRun failed = tessal({"morning", failing.string(), "--date", kTradeDate}, environment);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err,
              "tessal: morning: 1 code failed; statuses.csv gives each code's status\n");
    const ToolRun alone = tessal({"options", "510050.SH", "--date", kTradeDate}, environment);
    EXPECT_NE(alone.err.find("(status -1003)"), std::string::npos) << alone.err;
    const Csv statuses = csvFile(failing / "statuses.csv");
    ASSERT_FALSE(statuses.rows.empty());
    EXPECT_EQ(statuses.rows[0],
              (std::vector<std::string>{"options", "510050.SH", "-1003",
                                        "the vendor gave no close of the underlying on the "
                                        "trade date"}));
    for (std::size_t r = 1; r < statuses.rows.size(); ++r)
        EXPECT_EQ(statuses.at(r, "status"), "0") << statuses.at(r, "code");
    EXPECT_FALSE(fs::exists(failing / "510050.SH.csv"));
    EXPECT_EQ(readFile(failing / "510300.SH.csv"), readFile(whole / "510300.SH.csv"));
    EXPECT_EQ(csvFile(failing / "underlyings.csv").rows.size(), 11u);
    fs::remove(faults);
    for (const fs::path& folder : {whole, chunked, failing}) fs::remove_all(folder);
}

// Through the server-list folder the chains are those of the export that takes one; the
// run recorded (no account or password in the recording) replays into the same files.
TEST(ToolMorning, WithAServerListReplaysAsRecorded) {
    const fs::path recorded = scratchFolder("morning-recorded");
    const fs::path replayed = scratchFolder("morning-replayed");
    const fs::path file = recordingFile("morning");
    const std::vector<std::string> run{"--date", kTradeDate, "--server-list", "srv"};
    std::vector<std::string> record{"--record", file.string(), "morning", recorded.string()};
    record.insert(record.end(), run.begin(), run.end());
    const ToolRun first = tessal(record, "TESSAL_ACCOUNT=acct-4711 TESSAL_PASSWORD=pw-secret-4711");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(readFile(recorded / "510050.SH.csv"),
              tessal({"--format", "csv", "options", "510050.SH", "--date", kTradeDate,
                      "--server-list", "srv"})
                  .out);

    std::vector<std::string> replay{"--replay", file.string(), "morning", replayed.string()};
    replay.insert(replay.end(), run.begin(), run.end());
    const ToolRun second = tessal(replay);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(recorded)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        if (entry.path().filename() == "run.txt") continue;  // its folder and its time
        EXPECT_EQ(readFile(replayed / entry.path().filename()), readFile(entry.path()));
    }
    EXPECT_EQ(files, 12u + 7u);
    const std::string recording = readFile(file);
    EXPECT_EQ(recording.find("pw-secret-4711"), std::string::npos);
    EXPECT_EQ(recording.find("acct-4711"), std::string::npos);
    for (const fs::path& path : {recorded, replayed, file}) fs::remove_all(path);
}

// On a terminal the run shows one bar per stage on standard error, each drawn again as it
// moves and erased at the end; the summary still goes to standard output.
TEST(ToolMorning, ShowsAProgressBarOnATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    // Held open by the test, so that the terminal outlives the tool until it is read.
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::string shown;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(n));
    });
    const fs::path folder = scratchFolder("morning-terminal");
    const fs::path out =
        fs::path(::testing::TempDir()) / ("morning-out-" + std::to_string(getpid()));
    const std::string command = quoted(TESSAL_TOOL) + " morning " + quoted(folder.string()) +
                                " --date " + kTradeDate + " --chunk 100 >" + quoted(out.string()) +
                                " 2>" + quoted(terminal) + " </dev/null";
    const int status = std::system(command.c_str());
    close(slave);  // the reader then reads the rest, and the end
    reader.join();
    close(master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    ToolRun run;
    run.out = readFile(out);
    const MorningSummary summary = summaryOf(run, folder);

    const auto bar = [](const std::string& stage, std::size_t done, std::size_t total) {
        const std::size_t filled = 30 * done / total;
        return stage + " [" + std::string(filled, '#') + std::string(30 - filled, '-') + "] " +
               std::to_string(done) + "/" + std::to_string(total);
    };
    // Stocks in batches of the chunk: one bar after each.
    std::vector<std::string> bars{bar("option chains", 0, 12), bar("option chains", 12, 12),
                                  bar("bond universe", 0, 1), bar("bond universe", 1, 1),
                                  bar("bond updates", 0, summary.stocks)};
    for (std::size_t done = 100; done < summary.stocks; done += 100)
        bars.push_back(bar("bond updates", done, summary.stocks));
    bars.push_back(bar("bond updates", summary.stocks, summary.stocks));
    std::size_t at = 0;
    for (const std::string& expected : bars) {
        SCOPED_TRACE(expected);
        const std::size_t found = shown.find(expected, at);
        ASSERT_NE(found, std::string::npos) << shown;
        at = found + expected.size();
    }
    // The last bar erased, and nothing else written.
    EXPECT_EQ(shown.substr(at), "\r" + std::string(bars.back().size(), ' ') + "\r");
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    fs::remove(out);
    fs::remove_all(folder);
}

// Vendor texts that a spreadsheet would take for formulas reach the CSV files as text: in
// quotes, after a single quote. Bond names of a recorded morning run, replaced in its
// recording by each case, replayed.
TEST(ToolMorning, TextsThatLookLikeFormulasAreWrittenAsText) {
    const struct {
        std::string name;  // as the vendor gives it
        std::string cell;  // in bonds.csv
    } cases[] = {
        {"=HYPERLINK(\"http://example.com\",\"x\")",
         "\"'=HYPERLINK(\"\"http://example.com\"\",\"\"x\"\")\""},
        {"=1+2,3", "\"'=1+2,3\""},
        {"+SUM(A1)", "\"'+SUM(A1)\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tTAB", "\"'\\tTAB\""},
        {"\rCR", "\"'\\rCR\""},
        {"-", "\"'-\""},
        {"-1.5", "-1.5"},  // a number, read as one
        {"+3", "+3"},
        {"A=B", "A=B"},
        {"\xD7\xAA\xD5\xAE", "\xE8\xBD\xAC\xE5\x80\xBA"},  // "转债", GBK in, UTF-8 out
    };
    const fs::path file = recordingFile("formulas");
    const fs::path recorded = scratchFolder("morning-formulas-recorded");
    const std::string small =
        std::string(sim::variables::kOptions) + "=2 " + sim::variables::kBonds + "=12";
    ASSERT_EQ(
        tessal({"--record", file.string(), "morning", recorded.string(), "--date", kTradeDate},
               small)
            .exitCode,
        0);
    // The names of the universe's two sectors (2001079...), in their order: each text that
    // is no code.
    std::stringstream lines(readFile(file));
    std::string edited;
    std::size_t next = 0;
    const std::regex name("\"text\":\"\\\\u00[^\"]*\"");
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"call\":\"sector\",\"args\":[\"2001079") != std::string::npos) {
            std::string rewritten;
            auto at = line.cbegin();
            for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it) {
                rewritten.append(at, (*it)[0].first);
                rewritten +=
                    "\"text\":" +
                    recordedText(next < std::size(cases) ? cases[next].name : std::string("plain"));
                ++next;
                at = (*it)[0].second;
            }
            line = rewritten.append(at, line.cend());
        }
        edited += line + "\n";
    }
    ASSERT_GE(next, std::size(cases)) << "bonds in the recorded universe";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << edited;

    const fs::path replayed = scratchFolder("morning-formulas");
    const ToolRun run =
        tessal({"--replay", file.string(), "morning", replayed.string(), "--date", kTradeDate});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::stringstream bonds(readFile(replayed / "bonds.csv"));
    std::string line;
    std::getline(bonds, line);
    EXPECT_EQ(line.rfind("code,name,", 0), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        ASSERT_TRUE(std::getline(bonds, line));
        const std::string afterCode = line.substr(line.find(',') + 1);
        EXPECT_EQ(afterCode.substr(0, c.cell.size() + 1), c.cell + ",") << line;
    }
    // Numbers stay numbers: negative closes replayed, as CSV.
    const fs::path closes = fixtureFile("negative", closesRecording("600000.SH", {-1.5, -2e-7}));
    const ToolRun negative = tessal({"--replay", closes.string(), "--format", "csv", "closes",
                                     "600000.SH", "--from", "2024-03-14", "--to", kTradeDate});
    EXPECT_EQ(negative.out, "date,close\n2024-03-14,-1.5\n2024-03-15,-2e-07\n") << negative.err;
    for (const fs::path& path : {file, recorded, replayed, closes}) fs::remove_all(path);
}

// Each file of a folder, by name, with its bytes; a symbolic link as the path it holds.
std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                               : readFile(entry.path());
    return files;
}

// The folders beside `folder` that a run into it is writing or left: FOLDER.incomplete-...
std::vector<fs::path> incompleteBeside(const fs::path& folder) {
    std::vector<fs::path> found;
    const std::string prefix = folder.filename().string() + ".incomplete-";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// Ctrl-C, once today's chains are written into the folder of yesterday's run: the tool says
// it was interrupted and ends with 130, yesterday's run as it was and nothing of today's
// looking complete. The latency model makes the run slow enough to be caught.
TEST(ToolMorning, CtrlCLeavesTheEarlierRunAsItWasAndNothingComplete) {
    const fs::path folder = scratchFolder("morning-interrupted");
    for (const fs::path& left : incompleteBeside(folder)) fs::remove_all(left);
    ASSERT_EQ(tessal({"morning", folder.string(), "--date", "2024-03-14"}).exitCode, 0);
    const std::map<std::string, std::string> yesterday = filesOf(folder);

    const fs::path out =
        fs::path(::testing::TempDir()) / ("ctrl-c-out-" + std::to_string(getpid()));
    const fs::path err =
        fs::path(::testing::TempDir()) / ("ctrl-c-err-" + std::to_string(getpid()));
    std::vector<std::string> words{TESSAL_TOOL, "morning", folder.string(), "--date", kTradeDate};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables{std::string(sim::variables::kLatency) + "=request=300ms"};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string(*variable).rfind(std::string(sim::variables::kLatency) + "=", 0) != 0)
            variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Ctrl-C as a terminal delivers it, whatever the test's runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &interrupt);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, TESSAL_TOOL, &files, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);

    // Waits for the new folder's underlyings.csv, written after the last chain, or the end.
    fs::path incomplete;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (incomplete.empty() && !ended && std::chrono::steady_clock::now() < deadline) {
        for (const fs::path& candidate : incompleteBeside(folder))
            if (fs::exists(candidate / "underlyings.csv")) incomplete = candidate;
        ended = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(child, SIGINT);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    ASSERT_FALSE(incomplete.empty()) << "no new folder beside " << folder;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    EXPECT_EQ(readFile(out), "");
    EXPECT_EQ(readFile(err), "tessal: morning: interrupted; " + folder.string() +
                                 " is as it was, the run so far is in " + incomplete.string() +
                                 "\n");
    EXPECT_EQ(filesOf(folder), yesterday);
    EXPECT_FALSE(fs::exists(incomplete / "run.txt"));
    EXPECT_FALSE(fs::exists(incomplete / "statuses.csv"));
    EXPECT_FALSE(fs::exists(incomplete / "bonds.csv"));
    // Its log, written line by line, holds the login: "登录成功".
    EXPECT_NE(readFile(incomplete / "morning.log")
                  .find("\xE7\x99\xBB\xE5\xBD\x95\xE6\x88\x90\xE5\x8A\x9F"),
              std::string::npos);

    // The next run removes what the interrupted one left, and replaces yesterday's.
    const ToolRun next = tessal({"morning", folder.string(), "--date", kTradeDate});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(incompleteBeside(folder).empty());
    EXPECT_EQ(readFile(folder / "run.txt"), next.out);
    EXPECT_EQ(next.out.rfind("morning " + kTradeDate + " into ", 0), 0u) << next.out;
    for (const fs::path& path : {folder, out, err}) fs::remove_all(path);
}

// A log that cannot be written fails the run as a CSV file would: with no room for a byte
// (a file size limit of 0, its signal ignored), the log's first line at the login fails
// before any CSV file is written, and no run takes the folder's place.
TEST(ToolMorning, ALogWriteThatFailsFailsTheRun) {
    const fs::path folder = scratchFolder("morning-full");
    for (const fs::path& left : incompleteBeside(folder)) fs::remove_all(left);
    const std::string command = "(trap '' XFSZ; ulimit -f 0; " + quoted(TESSAL_TOOL) + " morning " +
                                quoted(folder.string()) + " --date " + kTradeDate +
                                " 2>&1 </dev/null; echo \"exit $?\")";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    const std::vector<fs::path> left = incompleteBeside(folder);
    ASSERT_EQ(left.size(), 1u) << output;
    EXPECT_EQ(output,
              "tessal: morning: cannot write " + (left[0] / "morning.log").string() + "\nexit 2\n");
    EXPECT_FALSE(fs::exists(folder));
    fs::remove_all(left[0]);
}

// What a run may not replace, each refused in one line before the session opens and left
// as it was: a symbolic link to a run's folder, a run's folder with a link planted in it
// (its log pointing at another file), a folder holding other files, a file.
TEST(ToolMorning, RefusesAFolderItMayNotReplace) {
    const fs::path run = scratchFolder("morning-refusals");
    ASSERT_EQ(tessal({"morning", run.string(), "--date", kTradeDate}).exitCode, 0);
    const fs::path notes = scratchFolder("morning-notes.txt");
    std::ofstream(notes, std::ios::binary) << "the desk's notes\n";
    const fs::path link = scratchFolder("morning-link");
    fs::create_symlink(run, link);
    const fs::path planted = scratchFolder("morning-planted");
    fs::copy(run, planted);
    fs::remove(planted / "morning.log");
    fs::create_symlink(notes, planted / "morning.log");
    const fs::path foreign = scratchFolder("morning-foreign");
    fs::create_directories(foreign);
    fs::copy_file(notes, foreign / "notes.txt");

    const std::string notARun =
        "it holds files that no morning run wrote; give a new or empty folder, or one of an "
        "earlier run";
    const struct {
        fs::path folder;
        std::string why;
    } cases[] = {
        {link, "it is a symbolic link; give the folder it points to"},
        {planted, notARun},
        {foreign, notARun},
        {notes, "it is no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const std::map<std::string, std::string> before =
            fs::is_directory(c.folder) ? filesOf(c.folder) : std::map<std::string, std::string>{};
        const ToolRun refused = tessal({"morning", c.folder.string(), "--date", kTradeDate});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "tessal: cannot write into the folder " + c.folder.string() + ": " +
                                   c.why + "\n");
        if (fs::is_directory(c.folder)) {
            EXPECT_EQ(filesOf(c.folder), before);
        }
        EXPECT_TRUE(incompleteBeside(c.folder).empty());
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(notes), "the desk's notes\n");
    for (const fs::path& path : {run, notes, link, planted, foreign}) fs::remove_all(path);
}

TEST(ToolHelp, ToolAndEveryCommandExplainThemselves) {
    const ToolRun tool = tessal({"--help"});
    EXPECT_EQ(tool.exitCode, 0);
    for (const char* command :
         {"options", "bonds", "bond-history", "closes", "closes-on", "morning", "cwd"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(tool.out.find(std::string("  ") + command + " "), std::string::npos);
        const ToolRun help = tessal({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: tessal ") + command, 0), 0u) << help.out;
    }
    // Both spellings of --verbose; an option of one command is described in its help only.
    EXPECT_NE(tool.out.find("-v, --verbose"), std::string::npos);
    EXPECT_EQ(tool.out.find("--server-list"), std::string::npos);
    const ToolRun bare = tessal({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.err, tool.out);
}

// The exit statuses as the help lists them ("  1  text", later lines of a text indented).
std::map<int, std::string> helpExitStatuses(const std::string& help) {
    std::map<int, std::string> statuses;
    std::stringstream lines(help.substr(help.find("\nExit status:\n") + 14));
    std::string line;
    int status = -1;
    while (std::getline(lines, line)) {
        if (line.rfind("     ", 0) == 0)
            statuses[status] += " " + line.substr(5);
        else if (line.size() > 5 && line[2] >= '0' && line[2] <= '9')
            statuses[status = line[2] - '0'] = line.substr(5);
    }
    return statuses;
}

// The README's table of exit statuses, its code marks left out.
std::map<int, std::string> readmeExitStatuses() {
    std::map<int, std::string> statuses;
    std::stringstream lines(readFile(TESSAL_README));
    std::string line;
    const std::regex row("\\| ([0-9]+) \\| (.*) \\|");
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line == "| Exit status | Meaning |") inTable = true;
        std::smatch match;
        if (inTable && std::regex_match(line, match, row)) {
            std::string meaning = match[2];
            meaning.erase(std::remove(meaning.begin(), meaning.end(), '`'), meaning.end());
            statuses[std::stoi(match[1])] = meaning;
        } else if (inTable && line.empty()) {
            break;
        }
    }
    return statuses;
}

// The help and the README describe the exit statuses from the same table, and the tool
// ends with them: 0, 1 (a failure status), 2 (bad arguments), 3 (a library not loaded).
TEST(ToolHelp, ExitStatusesAreTheReadmesTable) {
    const std::map<int, std::string> statuses = helpExitStatuses(tessal({"--help"}).out);
    EXPECT_EQ(statuses, readmeExitStatuses());
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses.at(0), "success");
    EXPECT_EQ(tessal({"closes", "NOT-A-CODE"}).exitCode, 1);
    EXPECT_EQ(tessal({"closes"}).exitCode, 2);
    EXPECT_EQ(tessal({"--library", "/no/such/adapter.so", "cwd"}).exitCode, 3);
}

}  // namespace
