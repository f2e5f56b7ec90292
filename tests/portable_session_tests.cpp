// The C++ face's session (tessal::portable::Session) against the simulated market: its
// results are the face's exports' results code by code, its console lines go to the
// callback, and it closes when destroyed.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <unistd.h>
#endif

#include "platform/text.h"
#include "src/api/each_parameter.h"
#include "support/vendor_test.h"
#include "tessal/portable.hpp"

namespace tessal::testing {
namespace {

namespace face = tessal::portable;

// portable.hpp's Session has each many-code call of the list, with the list's inputs and a
// vector of the list's results.
// clang-format off
#define TESSAL_FACE_INPUT(kind, name) TESSAL_FACE_INPUT_##kind
// Each input kind of the list has one spelling here as a parameter type. TESSAL_FACE_INPUT drops
// the name and pastes the kind onto its prefix, so (CODES, codes) becomes const
// std::vector<std::string>&. A kind used in session_calls.def without a line here leaves an
// undeclared identifier in the assertion below, which then fails to compile.
#define TESSAL_FACE_INPUT_TEXT const std::string&
#define TESSAL_FACE_INPUT_CODES const std::vector<std::string>&
#define TESSAL_FACE_INPUT_REQUESTED_DATES const std::vector<face::Date>&
// clang-format on
template <class List>
struct FaceResultOf;
// In the first reading of session_calls.def each list entry specialises FaceResultOf from the C
// list type to the face's result type. The primary template has no definition, so a call whose
// list has no entry stops the build.
#define TESSAL_SESSION_LIST(list, result) \
    template <>                           \
    struct FaceResultOf<tessal_##list> {  \
        using type = face::result;        \
    };
#include "src/api/session_calls.def"
// The second reading compares each method's exact member-pointer type: it returns int, takes the
// inputs in the list's order, then the result vector by non-const reference. A changed parameter,
// a const qualifier or a second overload of the method breaks the build here.
#define TESSAL_SESSION_CALL(name, method, list, output, ...)                                 \
    static_assert(std::is_same<decltype(&face::Session::method),                             \
                               int (face::Session::*)(                                       \
                                   TESSAL_EACH_PARAMETER(TESSAL_FACE_INPUT, __VA_ARGS__),    \
                                   std::vector<FaceResultOf<tessal_##list>::type>&)>::value, \
                  "portable.hpp: Session::" #method " is the list's tessal_session_" #name);
#include "src/api/session_calls.def"

const std::string kAccount = "acct";
const std::string kPassword = "secret";
const std::string kServerList = "C:\\Vendor\\servers";
const std::string kStart = "2024-02-15";
const std::string kDay = "2024-03-15";
const std::string kLoginSucceeded = "\xB5\xC7\xC2\xBC\xB3\xC9\xB9\xA6";  // "登录成功", GBK

// Codes the market lists, one of an exchange it does not list (it makes up its values all
// the same, as for any code), and last one without its exchange suffix, which fails.
const std::vector<std::string> kUnderlyings{"510050.SH", "000300.SH", "159915.SZ", "999999.XX",
                                            "510050"};
// The failing code stands last and a good one first because the tests read histories.back() for
// the failure and histories[0] for a success.
const std::vector<std::string> kCloseCodes{"600000.SH", "000001.SZ", "999999.XX", "600000"};

class PortableSessionTest : public VendorTest {
protected:
    // The flag is cleared after the base's SetUp, so that nothing the base does to the
    // simulation's state can set it again before the test runs.
    void SetUp() override {
        VendorTest::SetUp();
        sim::state().scripted = false;
    }
};

// What a session gave, to compare with the exports afterwards: the session is closed by
// then, so that each export logs in and out on its own as a host's loop does.
struct SessionResults {
    std::vector<face::OptionChain> chains;
    face::BondUniverse universe;
    // Kept with the results because these codes are taken from the universe at run time: the
    // comparison must ask the exports for the same codes in the same order.
    std::vector<std::string> stocks;
    std::vector<face::BondUpdate> updates;
    std::vector<face::CloseHistory> histories;
    std::vector<face::ClosesOnDates> closesOn;
};

// The dates all lie within the range 2024-03-01 to kDay that both the session and the exports are
// asked for.
const std::vector<face::Date> kRequestedDates{face::makeDate(2024, 3, 1),
                                              face::makeDate(2024, 3, 9),  // a Saturday
                                              face::makeDate(2024, 3, 15)};

// The stock codes of the universe's first bonds, then one between them without its exchange
// suffix, which fails.
std::vector<std::string> stocksOf(const face::BondUniverse& universe) {
    std::vector<std::string> stocks;
    // Takes up to four stocks and stops early if the universe has fewer bonds. The at() throws on
    // a row too short to hold a stock code.
    for (std::size_t i = 0; i < universe.bondInfo.size() && stocks.size() < 4; ++i)
        stocks.push_back(universe.bondInfo[i].at(kBondStockCode));
    // Four stocks A, B, C, D become A, 600000, B, C, D. The failure then sits at index 1 with
    // working codes on both sides, which shows that a failed code does not stop those after it.
    // The test's checks of updates[0] to updates[2] depend on this place.
    stocks.insert(stocks.begin() + 1, "600000");
    return stocks;
}

// Makes the session's many-code calls one after another and gathers their outputs. The checks are
// EXPECT and not ASSERT because a fatal assertion can only be used in a function returning void.
SessionResults runSession(face::Session& session) {
    SessionResults r;
    // The call as a whole gives TESSAL_OK although the last code fails: a code's failure is told
    // by the status in its own result.
    EXPECT_EQ(session.optionChains(kStart, kDay, kUnderlyings, r.chains), TESSAL_OK);
    EXPECT_EQ(session.bondUniverse(kDay, r.universe), TESSAL_OK);
    // The universe must have been read before this step, since the stocks for bondUpdates come out
    // of its bond rows.
    r.stocks = stocksOf(r.universe);
    EXPECT_EQ(session.bondUpdates(kDay, r.stocks, r.updates), TESSAL_OK);
    EXPECT_EQ(session.closes("2024-03-01", kDay, kCloseCodes, r.histories), TESSAL_OK);
    EXPECT_EQ(session.closesOn("2024-03-01", kDay, kCloseCodes, kRequestedDates, r.closesOn),
              TESSAL_OK);
    return r;
}

// Each code's result against the face's export for that code alone, with empty outputs.
void expectTheExports(const SessionResults& r, const std::string* serverList) {
    // Fatal, because the loop below indexes the chains by the position of the code in
    // kUnderlyings.
    ASSERT_EQ(r.chains.size(), kUnderlyings.size());
    for (std::size_t i = 0; i < kUnderlyings.size(); ++i) {
        SCOPED_TRACE(kUnderlyings[i]);
        std::vector<double> data;
        std::vector<std::vector<double>> rows;
        int status = 0;
        // Capturing keeps the export's console lines out of the test's own output. The status is
        // declared outside, so that the lambda can hand it out by reference.
        captureOutput([&] {
            // A null server list chooses the export without a folder, so the export logs in the
            // same way as the session it is compared with.
            status = serverList ? face::get_OptionData_FromChoice_Path(
                                      kAccount, kPassword, *serverList, kStart, kDay,
                                      kUnderlyings[i], "", data, rows)
                                : face::get_OptionData_FromChoice(kAccount, kPassword, kStart, kDay,
                                                                  kUnderlyings[i], "", data, rows);
        });
        EXPECT_EQ(r.chains[i].status, status);
        // The doubles are compared exactly, with no tolerance: both ways must give identical
        // values, and a NaN on either side would count as a difference.
        EXPECT_EQ(r.chains[i].underlyingData, data);
        EXPECT_EQ(r.chains[i].optionRows, rows);
    }

    double preset = 0.0;
    std::vector<std::vector<double>> terms;
    std::vector<std::vector<std::string>> info;
    // Reused for the closes further down, where each export call sets it anew before it is
    // compared.
    int status = 0;
    captureOutput([&] {
        status = serverList ? face::get_ConvertibleBondData_FromChoice_Path(
                                  kAccount, kPassword, *serverList, kDay, "", preset, terms, info)
                            : face::get_ConvertibleBondData_FromChoice(kAccount, kPassword, kDay,
                                                                       "", preset, terms, info);
    });
    EXPECT_EQ(r.universe.status, status);
    EXPECT_EQ(r.universe.presetValue, preset);
    EXPECT_EQ(r.universe.bondTerms, terms);
    EXPECT_EQ(r.universe.bondInfo, info);

    ASSERT_EQ(r.updates.size(), r.stocks.size());
    for (std::size_t i = 0; i < r.stocks.size(); ++i) {
        SCOPED_TRACE(r.stocks[i]);
        std::vector<std::vector<double>> prices;
        double dividendYield = 0.0;
        captureOutput([&] {
            status = serverList
                         ? face::update_EachConvertibleBond_FromChoice_Path(
                               kAccount, kPassword, *serverList, kDay, r.stocks[i], prices,
                               dividendYield)
                         : face::update_EachConvertibleBond_FromChoice(
                               kAccount, kPassword, kDay, r.stocks[i], prices, dividendYield);
        });
        EXPECT_EQ(r.updates[i].status, status);
        EXPECT_EQ(r.updates[i].priceRows, prices);
        EXPECT_EQ(r.updates[i].dividendYield, dividendYield);
    }

    // The closes' exports take no server-list folder.
    ASSERT_EQ(r.histories.size(), kCloseCodes.size());
    ASSERT_EQ(r.closesOn.size(), kCloseCodes.size());
    for (std::size_t i = 0; i < kCloseCodes.size(); ++i) {
        SCOPED_TRACE(kCloseCodes[i]);
        std::vector<face::Date> dates;
        std::vector<double> closes, closesOn;
        // Both closes exports run within one capture, so the second needs a status of its own or
        // it would overwrite the first.
        int onStatus = 0;
        captureOutput([&] {
            status = face::get_EquityCloseData_FromChoice(kAccount, kPassword, "2024-03-01", kDay,
                                                          kCloseCodes[i], dates, closes);
            onStatus = face::get_SpecificEquityCloseData_FromChoice(
                kAccount, kPassword, "2024-03-01", kDay, kCloseCodes[i], kRequestedDates, closesOn);
        });
        EXPECT_EQ(r.histories[i].status, status);
        // Fatal, so that the loop over the export's dates cannot index past the session's. The
        // dates are then compared field by field, by serial and by day.
        ASSERT_EQ(r.histories[i].dates.size(), dates.size());
        for (std::size_t d = 0; d < dates.size(); ++d) {
            EXPECT_EQ(r.histories[i].dates[d].serial, dates[d].serial);
            EXPECT_EQ(r.histories[i].dates[d].day, dates[d].day);
        }
        EXPECT_EQ(r.histories[i].closes, closes);
        EXPECT_EQ(r.closesOn[i].status, onStatus);
        EXPECT_EQ(r.closesOn[i].closes, closesOn);
    }
}

TEST_F(PortableSessionTest, ResultsAreTheExportsCodeByCode) {
    for (const bool withServerList : {false, true}) {
        SCOPED_TRACE(withServerList ? "with a server-list folder" : "without");
        SessionResults results;
        // The session lives inside this lambda, so it is destroyed before expectTheExports runs.
        // Were it still open there, the exports would not log in and out on their own.
        captureOutput([&] {
            face::Session session = withServerList ? face::Session(kAccount, kPassword, kServerList)
                                                   : face::Session(kAccount, kPassword);
            // A fatal failure here leaves only the lambda, not the test. The results then stay
            // empty, and the check of the chains' size after the capture ends the test.
            ASSERT_EQ(session.status(), kOk);
            results = runSession(session);
        });
        // The lists hold what the market knows, and failures for what it cannot know.
        ASSERT_EQ(results.chains.size(), kUnderlyings.size());
        EXPECT_EQ(results.chains[0].status, kOk);
        EXPECT_FALSE(results.chains[0].optionRows.empty());
        // The last underlying is 510050 without its suffix; the codes before it are still
        // answered.
        EXPECT_EQ(results.chains.back().status, kUnderlyingCloseFailed);
        EXPECT_EQ(results.universe.status, kOk);
        // More than four bonds, so that stocksOf finds its full four stocks.
        EXPECT_GT(results.universe.bondInfo.size(), 4u);
        ASSERT_FALSE(results.updates.empty());
        ASSERT_GE(results.updates.size(), 3u);
        EXPECT_EQ(results.updates[0].status, kOk);
        // Index 1 is the 600000 that stocksOf put between two working stocks.
        EXPECT_EQ(results.updates[1].status, kStockHistoryFailed);
        EXPECT_EQ(results.updates[2].status, kOk);
        EXPECT_EQ(results.histories.back().status, kClosePriceFailed);
        expectTheExports(results, withServerList ? &kServerList : nullptr);
    }
}

TEST_F(PortableSessionTest, LinesGoToTheCallbackAsTheyWouldToStandardOutput) {
    // Both runs go through the same steps and differ only in their options. The session is
    // destroyed inside the capture, so lines written while closing are caught too.
    const auto run = [](face::SessionOptions options) {
        return captureOutput([&] {
            face::Session session(kAccount, kPassword, std::move(options));
            ASSERT_EQ(session.status(), kOk);
            std::vector<face::OptionChain> chains;
            EXPECT_EQ(session.optionChains(kStart, kDay, {"510050.SH", "999999.XX"}, chains),
                      TESSAL_OK);
        });
    };
    const Output plain = run(face::SessionOptions());
    // Shows that the plain run printed something, at least the login line; otherwise two silent
    // runs would compare as equal. The captured text is still GBK here.
    EXPECT_NE(plain.out.find(kLoginSucceeded + "\n"), std::string::npos) << plain.out;

    std::vector<std::string> lines;
    face::SessionOptions options;
    // The callback holds lines by reference, so lines has to outlive the session; run destroys the
    // session before it returns.
    options.onLine = [&](const std::string& line) { lines.push_back(line); };
    const Output withCallback = run(std::move(options));
    EXPECT_EQ(withCallback.out, "");
    std::string joined;
    for (const std::string& line : lines) {
        // A line arrives without its line end, so the loop adds one back to each before comparing
        // with the captured output.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        joined += line + "\n";
    }
    // In UTF-8, as the C interface hands them over.
    EXPECT_EQ(joined, platform::gbkToUtf8(plain.out));
}

#if !defined(_WIN32)
// A host thread cancelled inside its line callback unwinds through the face and the library
// (a catch-all that swallowed the unwinding would abort the process), and the session stays
// usable.
TEST_F(PortableSessionTest, AThreadCancelledInsideTheLineCallbackLeavesTheSessionUsable) {
    // Shared between the test's thread and the one to be cancelled, hence atomic. Being static,
    // both flags can be used by the callback without a capture.
    static std::atomic<bool> armed{false};
    static std::atomic<bool> entered{false};
    face::SessionOptions options;
    options.onLine = [](const std::string&) {
        // Until the test arms it the callback returns at once, so that lines written while the
        // session opens do not block the test's own thread.
        if (!armed.load()) return;
        // Set before the endless loop: once the test sees it, the thread is inside the callback
        // and can leave it only by being cancelled.
        entered = true;
        for (;;) usleep(1000);  // a cancellation point
    };
    captureOutput([&] {
        // Static because pthread_create needs a plain function pointer, and only a lambda without
        // captures converts to one.
        static face::Session* session;
        face::Session open(kAccount, kPassword, std::move(options));
        ASSERT_EQ(open.status(), kOk);
        session = &open;
        // Armed only once the session is open, so the next line written is the one that blocks.
        armed = true;
        pthread_t thread{};
        const auto call = [](void*) -> void* {
            std::vector<face::CloseHistory> histories;
            // The code has no exchange suffix, so it fails and writes the line that enters the
            // callback.
            session->closes("2024-03-01", kDay, {"600000"}, histories);  // a failure line
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, nullptr, call, nullptr), 0);
        // The wait is bounded at 20 seconds, so a callback that is never reached fails the test
        // instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!entered.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(entered.load()) << "the callback was never entered";
        ASSERT_EQ(pthread_cancel(thread), 0);
        void* ended = nullptr;
        // The join returns only when the unwinding is over. PTHREAD_CANCELED then tells a
        // cancelled thread from one that returned nullptr normally.
        ASSERT_EQ(pthread_join(thread, &ended), 0);
        EXPECT_EQ(ended, PTHREAD_CANCELED);

        // Must come before the next call: kCloseCodes also holds a failing code, whose line would
        // otherwise trap this thread in the callback for good.
        armed = false;
        std::vector<face::CloseHistory> histories;
        EXPECT_EQ(open.closes("2024-03-01", kDay, kCloseCodes, histories), TESSAL_OK);
        ASSERT_EQ(histories.size(), kCloseCodes.size());
        EXPECT_EQ(histories[0].status, kOk);
        EXPECT_EQ(histories.back().status, kClosePriceFailed);
        // TESSAL_OK rather than TESSAL_SESSION_NOT_OPEN shows that the session was still open
        // after the cancellation.
        EXPECT_EQ(open.close(), TESSAL_OK);
    });
}
#endif

TEST_F(PortableSessionTest, DestructionClosesAndAMoveKeepsTheSessionOpen) {
    captureOutput([&] {
        {
            face::Session first(kAccount, kPassword);
            ASSERT_EQ(first.status(), kOk);
            // Opened while the first is still open, this one is refused. It exists as an object
            // but is not open, and the first goes on working.
            face::Session second(kAccount, kPassword);
            EXPECT_EQ(second.status(), TESSAL_SESSION_ALREADY_OPEN);
            EXPECT_FALSE(second.isOpen());

            face::Session moved(std::move(first));
            // Starts with one element, so that finding it empty after the refused call proves that
            // the call clears its output.
            std::vector<face::OptionChain> chains{face::OptionChain()};
            // The moved-from session is used on purpose: it must report itself closed and refuse
            // calls, while the open session now belongs to moved.
            EXPECT_FALSE(first.isOpen());
            EXPECT_EQ(first.optionChains(kStart, kDay, {"510050.SH"}, chains),
                      TESSAL_SESSION_NOT_OPEN);
            EXPECT_TRUE(chains.empty());
            EXPECT_EQ(moved.optionChains(kStart, kDay, {"510050.SH"}, chains), TESSAL_OK);
            ASSERT_EQ(chains.size(), 1u);
            EXPECT_EQ(chains[0].status, kOk);

            face::SessionCounts counts;
            EXPECT_EQ(moved.counts(counts), TESSAL_OK);
            // Still one login after the move and the call made through moved, so moving does not
            // log in again.
            EXPECT_EQ(counts.logins, 1u);
            EXPECT_GT(counts.requests, 0u);
            EXPECT_GT(counts.values, 0u);
        }
        // Destroyed, it logged out and unloaded the vendor library: nothing is left loaded,
        // and a new session opens.
        EXPECT_EQ(releaseVendorLoads(), 0);
        face::Session again(kAccount, kPassword);
        EXPECT_EQ(again.status(), kOk);
        EXPECT_EQ(again.close(), TESSAL_OK);
        // A second close is answered with TESSAL_SESSION_NOT_OPEN, not with success, and
        // destroying the closed session afterwards must do no harm.
        EXPECT_EQ(again.close(), TESSAL_SESSION_NOT_OPEN);
        face::SessionCounts counts;
        // The counts can be read only while the session is open, so a host that wants them has to
        // ask before closing.
        EXPECT_EQ(again.counts(counts), TESSAL_SESSION_NOT_OPEN);
    });
}

}  // namespace
}  // namespace tessal::testing
