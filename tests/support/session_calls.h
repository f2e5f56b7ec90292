#pragma once

// The C interface's sessions as the tests drive them: a session opened by a test and
// closed with it, each session call's per-code results in the containers the exports fill,
// each export called through the C interface for one code alone with empty outputs, and an
// exact comparison of the two: the status, every number by its bits, every row's shape.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/export_calls.h"
#include "support/vendor_test.h"
#include "tessal/tessal_c.h"

namespace tessal::testing {

// What one code got: its status and its outputs. Option chain: numbers are underlyingData,
// rows optionRows. Bond update: rows priceRows, scalar dividendYield. Closes: dates and
// numbers. Closes on dates: numbers. Universe: scalar presetValue, rows bondTerms, texts
// bondInfo.
struct CodeResult {
    int status = 0;
    Outputs outputs;
    std::string console;  // what an export wrote to standard output; not compared
};

// The result as text, every double written as its 64 bits (and, to read, %.17g), every
// text byte by byte: equal texts are equal results.
std::string exactText(const CodeResult& result);

// Expects the session's results to be the exports', code by code, in the codes' order;
// names the first few codes that differ in full and counts the others.
void expectSameResults(const std::vector<CodeResult>& session,
                       const std::vector<CodeResult>& exports,
                       const std::vector<std::string>& codes);

// Which exports a session stands for: opened without a server-list directory, the plain
// ones; with one, the _Path ones (the closes have no _Path export: the same for both).
enum class Login { kPlain, kPath };
inline constexpr char kServerListDir[] = "C:\\Vendor\\servers";
inline constexpr char kAccount[] = "acct";

// The exports for one code alone, through the C interface, with empty outputs.
CodeResult exportChain(Login login, const std::string& startDate, const std::string& tradeDate,
                       const std::string& underlying);
CodeResult exportUniverse(Login login, const std::string& valuationDate);
CodeResult exportUpdate(Login login, const std::string& valuationDate,
                        const std::string& stockCode);
CodeResult exportCloses(const std::string& startDate, const std::string& endDate,
                        const std::string& code);
CodeResult exportClosesOn(const std::string& startDate, const std::string& endDate,
                          const std::string& code, const std::vector<Date>& requestedDates);

// What every login on the market writes: the first attempt's line and success.
inline const std::string kMarketLogin =
    std::string("try not login with default userinfo file...\n") + kLoginSucceededLine;

// What the exports of `results` wrote after their logins, one after the other; expects each
// to start with kMarketLogin.
std::string afterLogins(const std::vector<CodeResult>& results);

// A console line callback keeping every line it gets; lines may come from a vendor thread.
// It notes when it is entered while already running on another thread.
class LineCollector {
public:
    static void TESSAL_C_CALL collect(void* user, const char* line, size_t size);
    std::vector<std::string> take();
    int overlaps() const { return overlaps_.load(); }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::atomic<int> inside_{0};
    std::atomic<int> overlaps_{0};
};

// The lines a session hands its callback for console text the exports write: split at
// line feeds, a carriage return before one dropped, text left at the end a line of its own,
// each converted from GBK to UTF-8 (the conversion's bytes are held by
// LinesReachTheCallbacksAsUtf8).
std::vector<std::string> linesOf(const std::string& console);

// The session's counts, as tessal_session_get_counts fills them.
struct Counts {
    uint64_t logins = 0;
    uint64_t requests = 0;
    uint64_t values = 0;
};

// The process's session, opened by the constructor (with the account "acct" and the
// suite's secret password) and closed by the destructor when still open. Each call keeps
// its output structure from one call to the next, as a host reusing it would, so that the
// library replaces and frees its previous result.
class Session {
public:
    struct Options {
        Login login = Login::kPlain;
        size_t chunkSize = 0;
        LineCollector* lines = nullptr;  // none: lines go to standard output
    };
    Session();
    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int openStatus() const { return openStatus_; }
    tessal_session* handle() const { return handle_; }
    int close();

    // Each returns the call's own status and puts one result per code in `results`.
    int chains(const std::string& startDate, const std::string& tradeDate,
               const std::vector<std::string>& underlyings, std::vector<CodeResult>& results);
    int universe(const std::string& valuationDate, CodeResult& result);
    int updates(const std::string& valuationDate, const std::vector<std::string>& stockCodes,
                std::vector<CodeResult>& results);
    int closes(const std::string& startDate, const std::string& endDate,
               const std::vector<std::string>& codes, std::vector<CodeResult>& results);
    int closesOn(const std::string& startDate, const std::string& endDate,
                 const std::vector<std::string>& codes, const std::vector<Date>& requestedDates,
                 std::vector<CodeResult>& results);
    int counts(Counts& counts) const;

private:
    tessal_session* handle_ = nullptr;
    int openStatus_ = 0;
    tessal_option_chains chains_{};
    tessal_bond_updates updates_{};
    tessal_close_histories histories_{};
    tessal_closes_on_dates_list closesOn_{};
    tessal_number_rows bondTerms_{};
    tessal_text_rows bondInfo_{};
};

// A session function that takes a handle, as the every-call checks call it: with one code
// (and one date) and outputs of its own, freed after. Named as its refusal line names it
// ("session_closes").
struct HandleCall {
    const char* name;
    // Its status; adds to `items` the items its list held before it was freed.
    int (*call)(tessal_session* handle, size_t& items);
};

// Every session function that takes a handle: the many-code calls of their list
// (src/api/session_calls.def), the universe, the counts, and the close last.
const std::vector<HandleCall>& everyHandleCall();

// A many-code call of the list given a NULL output, and the output's name.
struct NullOutputCall {
    const char* name;
    const char* output;
    int (*call)(tessal_session* handle);
};
const std::vector<NullOutputCall>& everyManyCodeCallIntoNull();

// Texts as the session calls take them: views of `codes`, which must outlive them.
std::vector<tessal_text> textViews(const std::vector<std::string>& codes);

// The stock codes of a universe result's bonds, in its order.
std::vector<std::string> stockCodesOf(const CodeResult& universe);

}  // namespace tessal::testing
