/*
 * Runs the same questions two ways and makes the answers comparable. The export functions ask
 * about one code per call through the C interface, while Session asks about many codes over one
 * open handle; both produce CodeResult values, which expectSameResults compares as exact text.
 * Session keeps the library's result structures as members, copies them out after each call and
 * frees them in its destructor. LineCollector and linesOf gather printed lines from the callback
 * and from captured console text. Two tables built from session_calls.def run the handle calls
 * with fixed inputs.
 */
#include "support/session_calls.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/text.h"
#include "src/api/each_parameter.h"
#include "support/console_capture.h"

namespace tessal::testing {

namespace {

// Gives the bit pattern as well as the decimal value, so that 0 and -0, or two NaNs with different
// bits, do not pass as equal. 1.0 becomes 3ff0000000000000(1). The bytes are copied because
// reading a double through an integer pointer is undefined.
std::string bitsOf(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[64];
    std::snprintf(text, sizeof text, "%016" PRIx64 "(%.17g)", bits, value);
    return text;
}

// Turns the bytes into plain ASCII, so that a difference in encoding or a control character shows
// in a failure message. A line feed becomes \x0A.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte of 0x80 or more would be negative: it would print with
        // leading FFs and not fit the buffer.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so a text that really contains the characters
        // \x0A cannot be mistaken for an escaped line feed.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
    }
    return out;
}

// Like the three helpers after it, makes a full copy, so the result outlives the library's
// structure when that is refilled or freed.
std::vector<double> numbersOf(const tessal_numbers& numbers) {
    return std::vector<double>(numbers.values, numbers.values + numbers.count);
}

std::vector<std::vector<double>> rowsOf(const tessal_number_rows& rows) {
    std::vector<std::vector<double>> out;
    for (size_t i = 0; i < rows.count; ++i)
        out.emplace_back(rows.rows[i].values, rows.rows[i].values + rows.rows[i].count);
    return out;
}

// Each item is built from pointer and size, so a zero byte inside a text is kept rather than
// ending it.
std::vector<std::vector<std::string>> textsOf(const tessal_text_rows& rows) {
    std::vector<std::vector<std::string>> out;
    for (size_t i = 0; i < rows.count; ++i) {
        out.emplace_back();
        for (size_t j = 0; j < rows.rows[i].count; ++j)
            out.back().emplace_back(rows.rows[i].items[j].data, rows.rows[i].items[j].size);
    }
    return out;
}

std::vector<Date> datesOf(const tessal_dates& dates) {
    std::vector<Date> out(dates.count);
    static_assert(sizeof(Date) == sizeof(tessal_date));
    // The copy is skipped for an empty list, whose pointer may be null; memcpy does not allow that
    // even with a size of zero.
    if (dates.count != 0) std::memcpy(out.data(), dates.values, dates.count * sizeof(Date));
    return out;
}

// The plain export or its _Path twin, with the arguments every call of the tests shares.
std::vector<std::string> exportArguments(DataExport id, Login login,
                                         std::map<std::string, std::string> values) {
    // The map is the function's own copy, so the caller's is unchanged. These values are set last
    // and replace any passed under the same names. argumentsFor then picks by name and ignores
    // those the export does not take.
    values["account"] = kAccount;
    values["password"] = kSecretPassword;
    values["reserved"] = "";
    if (login == Login::kPath) values["serverListDir"] = kServerListDir;
    return argumentsFor(id, values);
}

// Takes its outputs by value, empty unless the export needs input dates, so nothing carries over
// from one call to the next.
CodeResult callAlone(DataExport id, std::vector<std::string> texts, Outputs outputs = {}) {
    CodeResult result;
    result.outputs = std::move(outputs);
    // The lambda writes the status and outputs through references while the capture is active; the
    // capture's own return value supplies just the printed text.
    result.console = captureOutput([&] {
                         result.status = callDataExport(id, std::move(texts), result.outputs,
                                                        Route::kCInterface);
                     }).out;
    // The requested dates went in as input; clearing them leaves in the result what came back from
    // the call.
    result.outputs.requestedDates.clear();
    return result;
}

}  // namespace

// Writes the size before each container and row, so that an empty row, a missing row and an empty
// text all read differently. A single row holding 1.0 gives "rows(1):" and then "[1:
// 3ff0000000000000(1)]". The console text is not included, so it has to be compared separately.
std::string exactText(const CodeResult& result) {
    const Outputs& o = result.outputs;
    std::string text = "status " + std::to_string(result.status) + "\ndates(" +
                       std::to_string(o.dates.size()) + "):";
    for (const Date& d : o.dates)
        text += " " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                std::to_string(d.day) + "#" + std::to_string(d.serial);
    text += "\nnumbers(" + std::to_string(o.numbers.size()) + "):";
    for (const double n : o.numbers) text += " " + bitsOf(n);
    text += "\nrows(" + std::to_string(o.rows.size()) + "):";
    for (const auto& row : o.rows) {
        text += "\n [" + std::to_string(row.size()) + ":";
        for (const double n : row) text += " " + bitsOf(n);
        text += "]";
    }
    text += "\ntexts(" + std::to_string(o.texts.size()) + "):";
    for (const auto& row : o.texts) {
        text += "\n [" + std::to_string(row.size()) + ":";
        for (const std::string& item : row) text += " \"" + escaped(item) + "\"";
        text += "]";
    }
    return text + "\nscalar: " + bitsOf(o.scalar) + "\n";
}

void expectSameResults(const std::vector<CodeResult>& session,
                       const std::vector<CodeResult>& exports,
                       const std::vector<std::string>& codes) {
    // Equal sizes are what make the indexing below valid. A failed ASSERT returns from this
    // function alone; the test that called it carries on.
    ASSERT_EQ(session.size(), codes.size()) << "one result per code asked";
    ASSERT_EQ(exports.size(), codes.size());
    constexpr int kShownInFull = 3;
    int differing = 0;
    std::string others;
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string got = exactText(session[i]), expected = exactText(exports[i]);
        if (got == expected) continue;
        // The first three differences are printed in full and later ones by code alone, to keep
        // the output readable when a whole call goes wrong. With 5 codes differing there are three
        // full reports and one last failure that says 2 more differ.
        if (++differing <= kShownInFull) {
            ADD_FAILURE() << "code " << i << " \"" << escaped(codes[i])
                          << "\": the session's result\n"
                          << got << "the export's\n"
                          << expected;
        } else {
            others += " \"" + escaped(codes[i]) + "\"";
        }
    }
    if (differing > kShownInFull)
        ADD_FAILURE() << differing - kShownInFull << " more codes differ:" << others;
}

CodeResult exportChain(Login login, const std::string& startDate, const std::string& tradeDate,
                       const std::string& underlying) {
    // The same login picks the export here and the arguments below; the two must agree, because
    // the _Path twin takes one more text.
    const DataExport id =
        login == Login::kPath ? DataExport::kOptionDataPath : DataExport::kOptionData;
    return callAlone(
        id, exportArguments(
                id, login,
                {{"startDate", startDate}, {"tradeDate", tradeDate}, {"underlying", underlying}}));
}

// The universe is asked for by date alone, so one call gives the single result that
// Session::universe is compared with.
CodeResult exportUniverse(Login login, const std::string& valuationDate) {
    const DataExport id = login == Login::kPath ? DataExport::kConvertibleBondDataPath
                                                : DataExport::kConvertibleBondData;
    return callAlone(id, exportArguments(id, login, {{"valuationDate", valuationDate}}));
}

CodeResult exportUpdate(Login login, const std::string& valuationDate,
                        const std::string& stockCode) {
    const DataExport id = login == Login::kPath ? DataExport::kEachConvertibleBondPath
                                                : DataExport::kEachConvertibleBond;
    return callAlone(
        id,
        exportArguments(id, login, {{"valuationDate", valuationDate}, {"stockCode", stockCode}}));
}

// Takes no login, since the closing price exports have no _Path twin. The export's argument is
// called codes, but one code is passed per call to match one item of a session's result.
CodeResult exportCloses(const std::string& startDate, const std::string& endDate,
                        const std::string& code) {
    const DataExport id = DataExport::kEquityCloseData;
    return callAlone(
        id, exportArguments(id, Login::kPlain,
                            {{"startDate", startDate}, {"endDate", endDate}, {"codes", code}}));
}

CodeResult exportClosesOn(const std::string& startDate, const std::string& endDate,
                          const std::string& code, const std::vector<Date>& requestedDates) {
    const DataExport id = DataExport::kSpecificEquityCloseData;
    Outputs outputs;
    // The dates travel inside Outputs because that is where callDataExport looks for this export's
    // input.
    outputs.requestedDates = requestedDates;
    return callAlone(
        id,
        exportArguments(id, Login::kPlain,
                        {{"startDate", startDate}, {"endDate", endDate}, {"codes", code}}),
        std::move(outputs));
}

// Joins what the calls printed after their logins. Each export call logs in for itself, so its
// text starts with the login lines, which have to go before the rest can be compared with the
// output of a session.
std::string afterLogins(const std::vector<CodeResult>& results) {
    std::string text;
    for (const CodeResult& each : results) {
        // rfind with position 0 tests for a prefix without searching further. EXPECT lets the loop
        // go on, so each result without the login is reported.
        EXPECT_EQ(each.console.rfind(kMarketLogin, 0), 0u) << each.console;
        // The smaller length keeps substr from throwing when the text is shorter than the login:
        // with 5 characters printed it starts at 5 and adds nothing.
        text += each.console.substr(std::min(kMarketLogin.size(), each.console.size()));
    }
    return text;
}

// A static function, because the C callback is a plain function pointer; user carries the
// collector given when the session was opened.
void TESSAL_C_CALL LineCollector::collect(void* user, const char* line, size_t size) {
    auto* collector = static_cast<LineCollector*>(user);
    // fetch_add returns the count before this entry, so anything but 0 means another thread is
    // inside. It has to happen before the lock, which would otherwise make the threads wait their
    // turn and hide the overlap.
    if (collector->inside_.fetch_add(1) != 0) ++collector->overlaps_;
    // Long enough for another thread's entry to show.
    std::this_thread::yield();
    {
        // Keeps the list intact even when calls do overlap, so that a test can still read the
        // lines and report the overlap. The bytes are copied into a string of the collector's own.
        const std::lock_guard<std::mutex> lock(collector->mutex_);
        collector->lines_.emplace_back(line, size);
    }
    --collector->inside_;
}

// Empties the list under the same lock that collect() uses, so a line is handed out once and none
// is lost between reading and clearing.
std::vector<std::string> LineCollector::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
}

// Splits at line feeds, drops one carriage return before each, and converts the text from GBK to
// UTF-8. "a\r\n\nb" gives "a", "" and "b". A line feed at the very end does not add an empty line.
std::vector<std::string> linesOf(const std::string& console) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t feed = console.find('\n'); feed != std::string::npos;
         feed = console.find('\n', from)) {
        size_t end = feed;
        // The first test keeps the look back within the current line; for an empty line at the
        // start of the text it would read before the first character.
        if (end > from && console[end - 1] == '\r') --end;
        // Splitting before the conversion is sound because the second byte of a GBK character is
        // never as low as a line feed.
        lines.push_back(platform::gbkToUtf8(console.substr(from, end - from)));
        from = feed + 1;
    }
    // Text after the last line feed counts as a line; a carriage return at its end is kept.
    if (from < console.size()) lines.push_back(platform::gbkToUtf8(console.substr(from)));
    return lines;
}

// The views borrow the characters of codes, so that vector must outlive them and stay unchanged.
// The const_cast is there because tessal_text holds a pointer to non-const characters.
std::vector<tessal_text> textViews(const std::vector<std::string>& codes) {
    std::vector<tessal_text> views;
    for (const std::string& code : codes)
        views.push_back({const_cast<char*>(code.data()), code.size()});
    return views;
}

// Reads one column of the bond texts. The length test skips rows too short to have it; order and
// duplicates are kept, so the list can go straight into updates().
std::vector<std::string> stockCodesOf(const CodeResult& universe) {
    std::vector<std::string> codes;
    for (const auto& bond : universe.outputs.texts)
        if (bond.size() > TESSAL_BOND_STOCK_CODE) codes.push_back(bond[TESSAL_BOND_STOCK_CODE]);
    return codes;
}

Session::Session() : Session(Options{}) {}

// Opens the session and stores the status instead of throwing, so that a test can examine a
// refused login. The option structure starts zeroed, which means no callback unless a collector is
// given. That collector is held by pointer and has to outlive the session.
Session::Session(const Options& options) {
    tessal_session_options c{};
    c.chunk_size = options.chunkSize;
    if (options.lines != nullptr) {
        c.on_line = &LineCollector::collect;
        c.user = options.lines;
    }
    const std::string account = kAccount, password = kSecretPassword, directory = kServerListDir;
    const bool path = options.login == Login::kPath;
    // A null directory with size 0 stands for the plain login; the path login passes the server
    // list directory.
    openStatus_ = tessal_session_open(account.data(), account.size(), password.data(),
                                      password.size(), path ? directory.data() : nullptr,
                                      path ? directory.size() : 0, &c, &handle_);
}

// Closes the session unless close() has already succeeded, then frees the result structures, which
// hold what the latest call of each kind left in them.
Session::~Session() {
    if (handle_ != nullptr) close();
    tessal_free_option_chains(&chains_);
    tessal_free_bond_updates(&updates_);
    tessal_free_close_histories(&histories_);
    tessal_free_closes_on_dates_list(&closesOn_);
    tessal_free_number_rows(&bondTerms_);
    tessal_free_text_rows(&bondInfo_);
}

int Session::close() {
    const int status = tessal_session_close(handle_);
    // The handle is dropped only on success. After a failed close it is kept, so the close can be
    // repeated, and the destructor tries once more.
    if (status == TESSAL_OK) handle_ = nullptr;
    return status;
}

// Two kinds of status come back: the returned one is for the call as a whole, the one in each
// result for its underlying. The library fills the member chains_, which is passed again on the
// next call and freed by the destructor.
int Session::chains(const std::string& startDate, const std::string& tradeDate,
                    const std::vector<std::string>& underlyings, std::vector<CodeResult>& results) {
    const std::vector<tessal_text> views = textViews(underlyings);
    const int status =
        tessal_session_option_chains(handle_, startDate.data(), startDate.size(), tradeDate.data(),
                                     tradeDate.size(), views.data(), views.size(), &chains_);
    // Cleared whatever the status, so results from an earlier call cannot be taken for this one's.
    // The new length is the library's count, which expectSameResults checks against the codes
    // asked.
    results.clear();
    for (size_t i = 0; i < chains_.count; ++i) {
        const tessal_option_chain& chain = chains_.items[i];
        CodeResult each;
        each.status = chain.status;
        each.outputs.numbers = numbersOf(chain.underlyingData);
        each.outputs.rows = rowsOf(chain.optionRows);
        results.push_back(std::move(each));
    }
    return status;
}

int Session::universe(const std::string& valuationDate, CodeResult& result) {
    // Reset before the call rather than after it, because the library writes the status and the
    // scalar straight into the result.
    result = CodeResult{};
    const int status = tessal_session_bond_universe(
        handle_, valuationDate.data(), valuationDate.size(), &result.status, &result.outputs.scalar,
        &bondTerms_, &bondInfo_);
    result.outputs.rows = rowsOf(bondTerms_);
    result.outputs.texts = textsOf(bondInfo_);
    return status;
}

// Follows the same steps as chains(), with the dividend yield stored in scalar, where the single
// export puts it too.
int Session::updates(const std::string& valuationDate, const std::vector<std::string>& stockCodes,
                     std::vector<CodeResult>& results) {
    const std::vector<tessal_text> views = textViews(stockCodes);
    const int status = tessal_session_bond_updates(
        handle_, valuationDate.data(), valuationDate.size(), views.data(), views.size(), &updates_);
    results.clear();
    for (size_t i = 0; i < updates_.count; ++i) {
        const tessal_bond_update& update = updates_.items[i];
        CodeResult each;
        each.status = update.status;
        each.outputs.rows = rowsOf(update.priceRows);
        each.outputs.scalar = update.dividendYield;
        results.push_back(std::move(each));
    }
    return status;
}

// Each history fills both dates and numbers, the same two containers the single closing price
// export fills.
int Session::closes(const std::string& startDate, const std::string& endDate,
                    const std::vector<std::string>& codes, std::vector<CodeResult>& results) {
    const std::vector<tessal_text> views = textViews(codes);
    const int status =
        tessal_session_closes(handle_, startDate.data(), startDate.size(), endDate.data(),
                              endDate.size(), views.data(), views.size(), &histories_);
    results.clear();
    for (size_t i = 0; i < histories_.count; ++i) {
        const tessal_close_history& history = histories_.items[i];
        CodeResult each;
        each.status = history.status;
        each.outputs.dates = datesOf(history.dates);
        each.outputs.numbers = numbersOf(history.closes);
        results.push_back(std::move(each));
    }
    return status;
}

int Session::closesOn(const std::string& startDate, const std::string& endDate,
                      const std::vector<std::string>& codes,
                      const std::vector<Date>& requestedDates, std::vector<CodeResult>& results) {
    const std::vector<tessal_text> views = textViews(codes);
    // Relies on the two date types having the same layout, as datesOf does. For an empty list the
    // pointer may be null, and the count passed is 0.
    const auto* dates = reinterpret_cast<const tessal_date*>(requestedDates.data());
    const int status = tessal_session_closes_on(
        handle_, startDate.data(), startDate.size(), endDate.data(), endDate.size(), views.data(),
        views.size(), dates, requestedDates.size(), &closesOn_);
    results.clear();
    for (size_t i = 0; i < closesOn_.count; ++i) {
        // The dates stay empty here, as they do in the result of exportClosesOn, so the two sides
        // compare equal in that field.
        CodeResult each;
        each.status = closesOn_.items[i].status;
        each.outputs.numbers = numbersOf(closesOn_.items[i].closes);
        results.push_back(std::move(each));
    }
    return status;
}

int Session::counts(Counts& counts) const {
    // Starts at zero, so the counts have defined values even if the call fails without writing
    // them; they are copied out whatever the status.
    tessal_session_counts c{};
    const int status = tessal_session_get_counts(handle_, &c);
    counts = {c.logins, c.requests, c.values};
    return status;
}

namespace {

// The inputs every-call checks give a many-code call.
const char kCallText[] = "2024-03-15";
// The number is the length of the text: six digits, a dot and two letters make 9. It must change
// with the code.
const tessal_text kCallCode{const_cast<char*>("600000.SH"), 9};
const tessal_date kCallDate{2024, 3, 15, 45366};

}  // namespace

// clang-format off
#define TESSAL_TEST_INPUT(kind, name) TESSAL_TEST_INPUT_##kind
// Each kind expands to a pointer and a count, the pair of parameters the C functions take; 10 is
// the length of kCallText. The inputs sit at file level because the lambdas below capture nothing.
// A single object's address serves as an array of one.
#define TESSAL_TEST_INPUT_TEXT kCallText, 10
#define TESSAL_TEST_INPUT_CODES &kCallCode, 1
#define TESSAL_TEST_INPUT_REQUESTED_DATES &kCallDate, 1
// clang-format on

const std::vector<HandleCall>& everyHandleCall() {
    // Each entry of session_calls.def becomes a row that makes the call, adds the number of items
    // returned to items and frees the output. The calls that return no item list are written out
    // by hand and leave items alone. session_close stands last because, run in order on an open
    // handle, it ends the session the other rows need.
    static const std::vector<HandleCall> calls{
#define TESSAL_SESSION_CALL(name, method, list, output, ...)                       \
    {"session_" #name, [](tessal_session* handle, size_t& items) {                 \
         tessal_##list out{};                                                      \
         const int status = tessal_session_##name(                                 \
             handle, TESSAL_EACH_PARAMETER(TESSAL_TEST_INPUT, __VA_ARGS__), &out); \
         items += out.count;                                                       \
         tessal_free_##list(&out);                                                 \
         return status;                                                            \
     }},
#include "src/api/session_calls.def"
        {"session_bond_universe",
         [](tessal_session* handle, size_t&) {
             // Receives the universe's own status, which is dropped; the row returns the status of
             // the call, as the others do.
             int status = 0;
             double preset = 0.0;
             tessal_number_rows terms{};
             tessal_text_rows info{};
             const int called = tessal_session_bond_universe(handle, kCallText, 10, &status,
                                                             &preset, &terms, &info);
             // Freed whatever the call returned; both structures start zeroed, so they are never
             // uninitialized here.
             tessal_free_number_rows(&terms);
             tessal_free_text_rows(&info);
             return called;
         }},
        {"session_get_counts",
         [](tessal_session* handle, size_t&) {
             tessal_session_counts counts{};
             return tessal_session_get_counts(handle, &counts);
         }},
        {"session_close",
         [](tessal_session* handle, size_t&) { return tessal_session_close(handle); }},
    };
    return calls;
}

const std::vector<NullOutputCall>& everyManyCodeCallIntoNull() {
    // Expands the same list again with a null output in place of the structure, so an entry added
    // there appears in both tables. Each row also carries the output's name, and there is nothing
    // to free afterwards.
    static const std::vector<NullOutputCall> calls{
#define TESSAL_SESSION_CALL(name, method, list, output, ...)                          \
    {"session_" #name, #output, [](tessal_session* handle) {                          \
         return tessal_session_##name(                                                \
             handle, TESSAL_EACH_PARAMETER(TESSAL_TEST_INPUT, __VA_ARGS__), nullptr); \
     }},
#include "src/api/session_calls.def"
    };
    return calls;
}

}  // namespace tessal::testing
