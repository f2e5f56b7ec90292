// The C interface's handling of its own memory, as a C host sees it: a result the library
// handed back is the next call's contents, replaced and freed by the library; the free
// functions empty a structure and leave the caller's own memory alone; a NULL output is
// refused before anything is called. Run under valgrind and the sanitizers, a result freed
// twice or never shows there.

#include <algorithm>
#include <clocale>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "support/comma_locale.h"
#include "support/connection_events.h"
#include "support/vendor_test.h"
#include "tessal/tessal_c.h"

namespace tessal::testing {
namespace {

using CInterfaceTest = VendorTest;

std::vector<double> valuesOf(const tessal_numbers& numbers) {
    return std::vector<double>(numbers.values, numbers.values + numbers.count);
}

std::vector<int32_t> serialsOf(const tessal_dates& dates) {
    std::vector<int32_t> serials;
    for (size_t i = 0; i < dates.count; ++i) serials.push_back(dates.values[i].serial);
    return serials;
}

int closes(tessal_dates& dates, tessal_numbers& values) {
    static const std::string a = "a", p = "p", start = "2024-03-01", end = "2024-03-31",
                             code = "600000.SH";
    return tessal_get_EquityCloseData_FromChoice(a.data(), a.size(), p.data(), p.size(),
                                                 start.data(), start.size(), end.data(), end.size(),
                                                 code.data(), code.size(), &dates, &values);
}

TEST_F(CInterfaceTest, AResultIsTheNextCallsContentsAndIsFreedByTheLibrary) {
    for (const char* day : {"2024-03-11", "2024-03-12"}) {
        sim::state().replies.push_back(
            sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {day}, {sim::float64(9.5)})));
    }
    // The caller's own rows first: read, never written or freed.
    tessal_date callersDate{2023, 12, 29, 45289};
    double callersClose = 8.0;
    tessal_dates dates{&callersDate, 1, nullptr};
    tessal_numbers values{&callersClose, 1, nullptr};

    int status = 0;
    captureOutput([&] { status = closes(dates, values); });
    ASSERT_EQ(status, TESSAL_OK);
    ASSERT_NE(dates.storage, nullptr);
    ASSERT_NE(values.storage, nullptr);
    EXPECT_EQ(serialsOf(dates), (std::vector<int32_t>{45289, 45362}));
    EXPECT_EQ(valuesOf(values), (std::vector<double>{8.0, 9.5}));
    EXPECT_EQ(callersDate.serial, 45289);
    EXPECT_EQ(callersClose, 8.0);

    // The library's result goes in again: appended to, replaced, the old block freed.
    const void* firstBlock = values.storage;
    captureOutput([&] { status = closes(dates, values); });
    ASSERT_EQ(status, TESSAL_OK);
    EXPECT_EQ(serialsOf(dates), (std::vector<int32_t>{45289, 45362, 45363}));
    EXPECT_EQ(valuesOf(values), (std::vector<double>{8.0, 9.5, 9.5}));
    EXPECT_NE(values.storage, firstBlock);

    tessal_free_dates(&dates);
    tessal_free_numbers(&values);
    EXPECT_EQ(dates.values, nullptr);
    EXPECT_EQ(dates.count, 0u);
    EXPECT_EQ(values.storage, nullptr);
    tessal_free_numbers(&values);        // an empty structure: nothing to free
    EXPECT_EQ(releaseVendorLoads(), 2);  // each call leaves its session open
}

TEST_F(CInterfaceTest, TheWorkingDirectoryReplacesTheTextEachTime) {
    char callers[] = "previous";
    tessal_string directory{callers, 8, nullptr};
    ASSERT_EQ(tessal_test_cwd(&directory), &directory);
    const std::string first(directory.data, directory.size);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(directory.data[directory.size], '\0');
    EXPECT_EQ(std::string(callers), "previous");
    tessal_test_cwd(&directory);
    EXPECT_EQ(std::string(directory.data, directory.size), first);
    tessal_free_string(&directory);
    EXPECT_EQ(directory.data, nullptr);
}

TEST_F(CInterfaceTest, FreeingAStructureTheLibraryNeverFilledLeavesItAsItIs) {
    double callersValue = 3.0;
    tessal_number_row callersRow{&callersValue, 1};
    char callersText[] = "x";
    tessal_text callersItem{callersText, 1};
    tessal_text_row callersTextRow{&callersItem, 1};
    tessal_date callersDate{2024, 3, 15, 45366};

    tessal_numbers numbers{&callersValue, 1, nullptr};
    tessal_number_rows rows{&callersRow, 1, nullptr};
    tessal_text_rows texts{&callersTextRow, 1, nullptr};
    tessal_dates dates{&callersDate, 1, nullptr};
    tessal_string text{callersText, 1, nullptr};
    tessal_free_numbers(&numbers);
    tessal_free_number_rows(&rows);
    tessal_free_text_rows(&texts);
    tessal_free_dates(&dates);
    tessal_free_string(&text);
    EXPECT_TRUE(numbers.values == &callersValue && numbers.count == 1);
    EXPECT_TRUE(rows.rows == &callersRow && rows.count == 1);
    EXPECT_TRUE(texts.rows == &callersTextRow && texts.count == 1);
    EXPECT_TRUE(dates.values == &callersDate && dates.count == 1);
    EXPECT_TRUE(text.data == callersText && text.size == 1);
    tessal_free_numbers(nullptr);  // nothing at all: nothing to do
}

// Every output of every data export, left NULL in turn: refused with one line, the other
// outputs untouched, the vendor library never loaded.
struct COutputs {
    double value = 1.0;
    tessal_number_row row{&value, 1};
    tessal_numbers numbers{&value, 1, nullptr};
    tessal_number_rows rows{&row, 1, nullptr};
    tessal_text_rows texts{nullptr, 0, nullptr};
    tessal_dates dates{nullptr, 0, nullptr};
    double scalar = 7.0;
};

struct NullOutputCase {
    const char* function;
    const char* output;
    std::function<int(COutputs&)> call;
};

// Every text argument of the cases: t, of n bytes.
const char* const t = "2024-03-15";
constexpr size_t n = 10;

const std::vector<NullOutputCase>& nullOutputCases() {
    static const std::vector<NullOutputCase> cases{
        {"tessal_get_OptionData_FromChoice", "underlyingData",
         [](COutputs& o) {
             return tessal_get_OptionData_FromChoice(t, n, t, n, t, n, t, n, t, n, t, n, nullptr,
                                                     &o.rows);
         }},
        {"tessal_get_OptionData_FromChoice", "optionRows",
         [](COutputs& o) {
             return tessal_get_OptionData_FromChoice(t, n, t, n, t, n, t, n, t, n, t, n, &o.numbers,
                                                     nullptr);
         }},
        {"tessal_get_OptionData_FromChoice_Path", "optionRows",
         [](COutputs& o) {
             return tessal_get_OptionData_FromChoice_Path(t, n, t, n, t, n, t, n, t, n, t, n, t, n,
                                                          &o.numbers, nullptr);
         }},
        {"tessal_get_ConvertibleBondData_FromChoice", "presetValue",
         [](COutputs& o) {
             return tessal_get_ConvertibleBondData_FromChoice(t, n, t, n, t, n, t, n, nullptr,
                                                              &o.rows, &o.texts);
         }},
        {"tessal_get_ConvertibleBondData_FromChoice", "bondTerms",
         [](COutputs& o) {
             return tessal_get_ConvertibleBondData_FromChoice(t, n, t, n, t, n, t, n, &o.scalar,
                                                              nullptr, &o.texts);
         }},
        {"tessal_get_ConvertibleBondData_FromChoice_Path", "bondInfo",
         [](COutputs& o) {
             return tessal_get_ConvertibleBondData_FromChoice_Path(t, n, t, n, t, n, t, n, t, n,
                                                                   &o.scalar, &o.rows, nullptr);
         }},
        {"tessal_update_EachConvertibleBond_FromChoice", "priceRows",
         [](COutputs& o) {
             return tessal_update_EachConvertibleBond_FromChoice(t, n, t, n, t, n, t, n, nullptr,
                                                                 &o.scalar);
         }},
        {"tessal_update_EachConvertibleBond_FromChoice_Path", "dividendYield",
         [](COutputs& o) {
             return tessal_update_EachConvertibleBond_FromChoice_Path(t, n, t, n, t, n, t, n, t, n,
                                                                      &o.rows, nullptr);
         }},
        {"tessal_get_EquityCloseData_FromChoice", "dates",
         [](COutputs& o) {
             return tessal_get_EquityCloseData_FromChoice(t, n, t, n, t, n, t, n, t, n, nullptr,
                                                          &o.numbers);
         }},
        {"tessal_get_EquityCloseData_FromChoice", "closes",
         [](COutputs& o) {
             return tessal_get_EquityCloseData_FromChoice(t, n, t, n, t, n, t, n, t, n, &o.dates,
                                                          nullptr);
         }},
        {"tessal_get_SpecificEquityCloseData_FromChoice", "closes",
         [](COutputs&) {
             return tessal_get_SpecificEquityCloseData_FromChoice(t, n, t, n, t, n, t, n, t, n,
                                                                  nullptr, 0, nullptr);
         }},
    };
    return cases;
}

TEST_F(CInterfaceTest, ANullOutputIsRefusedWithOneLineAndNothingCalled) {
    const int loadsBefore = sim::state().loads;
    for (const NullOutputCase& each : nullOutputCases()) {
        SCOPED_TRACE(std::string(each.function) + ", " + each.output);
        COutputs outputs;
        int status = 0;
        const Output console = captureOutput([&] { status = each.call(outputs); });
        EXPECT_EQ(status, TESSAL_INTERFACE_REFUSED);
        EXPECT_EQ(console.out, std::string(each.function) + " refused: the output " + each.output +
                                   " is NULL\n");
        EXPECT_EQ(console.err, "");
        EXPECT_TRUE(outputs.numbers.values == &outputs.value && outputs.numbers.count == 1 &&
                    outputs.numbers.storage == nullptr);
        EXPECT_TRUE(outputs.rows.rows == &outputs.row && outputs.rows.count == 1 &&
                    outputs.rows.storage == nullptr);
        EXPECT_EQ(outputs.scalar, 7.0);
    }
    EXPECT_EQ(sim::state().loads, loadsBefore);
    EXPECT_TRUE(sim::calls().empty());
}

TEST_F(CInterfaceTest, TheWorkingDirectoryIntoNullIsRefusedWithOneLine) {
    tessal_string untouched{};
    tessal_string* result = &untouched;
    const Output console = captureOutput([&] { result = tessal_test_cwd(nullptr); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(console.out, "tessal_test_cwd refused: the output directory is NULL\n");
}

// A host's line callback: keeps each line it gets, byte for byte.
struct LineCollector {
    std::vector<std::string> lines;
    static void TESSAL_C_CALL take(void* user, const char* line, size_t size) {
        static_cast<LineCollector*>(user)->lines.emplace_back(line, size);
    }
};

// The lines of console text as a callback gets them: without their line feeds (and a
// carriage return before one), a last text without one a line too, each converted from GBK
// to UTF-8 (the conversion's bytes are held by LinesReachTheCallbacksAsUtf8).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const size_t size = end - start;
        lines.push_back(platform::gbkToUtf8(
            text.substr(start, size > 0 && text[end - 1] == '\r' ? size - 1 : size)));
    }
    if (start < text.size()) lines.push_back(platform::gbkToUtf8(text.substr(start)));
    return lines;
}

// Plain calls that write lines: an export whose vendor session fails its query, a NULL
// output's refusal, the working directory's refusal.
struct PlainCallCase {
    const char* what;
    std::function<int()> call;
};

const std::vector<PlainCallCase>& plainCallCases() {
    static const std::vector<PlainCallCase> cases{
        {"a failing export",
         [] {
             sim::state().replies.push_back(sim::fail(10000009));
             tessal_dates dates{};
             tessal_numbers values{};
             const int status = closes(dates, values);
             tessal_free_dates(&dates);
             tessal_free_numbers(&values);
             return status;
         }},
        {"a NULL output",
         [] {
             tessal_dates dates{};
             return tessal_get_EquityCloseData_FromChoice(t, n, t, n, t, n, t, n, t, n, &dates,
                                                          nullptr);
         }},
        {"the working directory into NULL",
         [] { return tessal_test_cwd(nullptr) == nullptr ? 0 : 1; }},
    };
    return cases;
}

TEST_F(CInterfaceTest, APlainCallsLinesGoToTheLineCallbackAndNullRestoresStandardOutput) {
    for (const PlainCallCase& each : plainCallCases()) {
        SCOPED_TRACE(each.what);
        int alone = 0, toCallback = 0, restored = 0;
        const Output before = captureOutput([&] { alone = each.call(); });
        ASSERT_NE(before.out, "") << "the call wrote nothing";

        LineCollector collector;
        ASSERT_EQ(tessal_set_line_callback(&LineCollector::take, &collector), TESSAL_OK);
        const Output during = captureOutput([&] { toCallback = each.call(); });
        ASSERT_EQ(tessal_set_line_callback(nullptr, nullptr), TESSAL_OK);
        EXPECT_EQ(during.out, "") << "with a callback, lines on standard output";
        EXPECT_EQ(collector.lines, linesOf(before.out));
        EXPECT_EQ(toCallback, alone);

        const Output after = captureOutput([&] { restored = each.call(); });
        EXPECT_EQ(after.out, before.out);
        EXPECT_EQ(restored, alone);
        EXPECT_EQ(collector.lines, linesOf(before.out)) << "a line after the callback was unset";
    }
    releaseVendorLoads();
}

// A connection event reported while a plain call runs is the call's line; once the call
// has returned (leaving its vendor session open), the vendor's next event goes to standard
// output.
TEST_F(CInterfaceTest, AnEventDuringAPlainCallIsItsLineAndNoneAfterItReturns) {
    LineCollector collector;
    ASSERT_EQ(tessal_set_line_callback(&LineCollector::take, &collector), TESSAL_OK);
    const std::string event = eventOutput(10001021, "unknown error");
    Output during, after;
    during = captureOutput([&] {
        sim::state().replies.push_back(
            sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {"2024-03-11"}, {sim::float64(9.5)})));
        sim::holdNextQuery();
        std::thread call([] {
            tessal_dates dates{};
            tessal_numbers values{};
            closes(dates, values);
            tessal_free_dates(&dates);
            tessal_free_numbers(&values);
        });
        ASSERT_TRUE(sim::waitForHeldQuery(20)) << "the call never reached its query";
        std::thread vendor([] { sim::fireEvent(EQMSG{0, 0, 10001021, 0, 0}); });
        vendor.join();
        sim::releaseHeldQuery();
        call.join();
    });
    const size_t linesOfTheCall = collector.lines.size();
    after = captureOutput([&] {
        std::thread vendor([] { sim::fireEvent(EQMSG{0, 0, 10001021, 0, 0}); });
        vendor.join();
    });
    ASSERT_EQ(tessal_set_line_callback(nullptr, nullptr), TESSAL_OK);
    EXPECT_EQ(during.out, "");
    const std::vector<std::string> eventLines = linesOf(event);
    EXPECT_NE(std::search(collector.lines.begin(), collector.lines.end(), eventLines.begin(),
                          eventLines.end()),
              collector.lines.end())
        << "the event's lines are not among the call's";
    EXPECT_EQ(collector.lines.size(), linesOfTheCall);
    EXPECT_EQ(after.out, event);
    releaseVendorLoads();
}

// A callback that throws (a C callback compiled as C++) has had its line: the exception
// is dropped there, every line still arrives once, and the call returns its own status.
struct Throwing {
    std::vector<std::string> lines;
    static void TESSAL_C_CALL take(void* user, const char* line, size_t size) {
        static_cast<Throwing*>(user)->lines.emplace_back(line, size);
        throw std::runtime_error("the host's callback failed");
    }
};

TEST_F(CInterfaceTest, AnExceptionFromTheLineCallbackIsDroppedAndTheCallGoesOn) {
    const PlainCallCase& failing = plainCallCases().front();
    int alone = 0, thrown = 0;
    const Output before = captureOutput([&] { alone = failing.call(); });
    ASSERT_GT(linesOf(before.out).size(), 1u) << "too few lines to see the call go on";
    Throwing throwing;
    ASSERT_EQ(tessal_set_line_callback(&Throwing::take, &throwing), TESSAL_OK);
    const Output during = captureOutput([&] { thrown = failing.call(); });
    ASSERT_EQ(tessal_set_line_callback(nullptr, nullptr), TESSAL_OK);
    EXPECT_EQ(thrown, alone);
    EXPECT_EQ(during.out, "");
    EXPECT_EQ(throwing.lines, linesOf(before.out));
    releaseVendorLoads();
}

// From inside the callback, this library refuses to change where lines go and refuses its
// calls, with a line each to standard output; the call that wrote the line goes on.
struct CallingBack {
    int setStatus = 0;
    int callStatus = 0;
    int lines = 0;
    static void TESSAL_C_CALL take(void* user, const char*, size_t) {
        CallingBack& self = *static_cast<CallingBack*>(user);
        if (self.lines++ != 0) return;
        self.setStatus = tessal_set_line_callback(nullptr, nullptr);
        tessal_dates dates{};
        tessal_numbers values{};
        self.callStatus = closes(dates, values);
    }
};

// A bond update whose one history row's date text, as the vendor sends it, ends in `tail`:
// its progress line then holds the vendor's bytes. Returns the export's status.
int updateWithDateTextEndingIn(const std::string& tail) {
    const std::string code = "600000.SH";
    sim::state().replies.push_back(
        sim::ok(sim::record({code}, {"CLOSE", "STDEVR24", "STDEVR60"}, {"2024-03-15" + tail},
                            {sim::float64(10.0), sim::float64(0.25), sim::float64(0.3)})));
    for (int year = 0; year < 3; ++year)
        sim::state().replies.push_back(
            sim::ok(sim::record({code}, {"CLOSEY", "DIVANNUCASHBFTAX"}, {"2023-12-31"},
                                {sim::float64(10.0), sim::float64(0.5)})));
    tessal_number_rows rows{};
    double yield = 0.0;
    const int status = tessal_update_EachConvertibleBond_FromChoice(t, n, t, n, t, n, code.data(),
                                                                    code.size(), &rows, &yield);
    tessal_free_number_rows(&rows);
    return status;
}

// The callback gets each line in UTF-8, converted from the vendor's GBK whatever the
// process's locale, with U+FFFD for each byte that starts no GBK character; standard output
// keeps the bytes as written.
TEST_F(CInterfaceTest, LinesReachTheCallbacksAsUtf8) {
    struct Case {
        const char* what;
        std::string gbk;
        std::string utf8;
    };
    const std::vector<Case> cases{
        {"two characters", "\xC8\xCF\xB9\xBA", "\xE8\xAE\xA4\xE8\xB4\xAD"},
        {"the one-byte euro sign", "\x80", "\xE2\x82\xAC"},
        {"an invalid byte between characters", "\xC8\xCF\xFF\xB9\xBA",
         "\xE8\xAE\xA4\xEF\xBF\xBD\xE8\xB4\xAD"},
        {"a lead byte before ASCII, which is kept", "\xC8 x", "\xEF\xBF\xBD x"},
        {"a lead byte cut off at the end", "\xC8", "\xEF\xBF\xBD"},
    };
    const std::string kLoginSucceeded = "\xE7\x99\xBB\xE5\xBD\x95\xE6\x88\x90\xE5\x8A\x9F";
    for (const char* locale : {"C", kCommaDecimalLocale}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << "the locale " << locale << " is missing (./dev installs what the tests need)";
        for (const Case& each : cases) {
            SCOPED_TRACE(each.what);
            // The text past the date's form makes its serial that of a day 0 of month 0 of
            // year 0, of no matter here.
            const std::string progress = ", -693625.000000,   ";
            LineCollector collector;
            ASSERT_EQ(tessal_set_line_callback(&LineCollector::take, &collector), TESSAL_OK);
            int status = -1;
            const Output during =
                captureOutput([&] { status = updateWithDateTextEndingIn(each.gbk); });
            ASSERT_EQ(tessal_set_line_callback(nullptr, nullptr), TESSAL_OK);
            EXPECT_EQ(status, TESSAL_OK);
            EXPECT_EQ(during.out, "");
            ASSERT_FALSE(collector.lines.empty());
            EXPECT_EQ(collector.lines.back(), "2024-03-15" + each.utf8 + progress);
            EXPECT_NE(std::find(collector.lines.begin(), collector.lines.end(), kLoginSucceeded),
                      collector.lines.end())
                << "the login's GBK line, in UTF-8";

            const Output alone =
                captureOutput([&] { status = updateWithDateTextEndingIn(each.gbk); });
            EXPECT_EQ(status, TESSAL_OK);
            EXPECT_EQ(alone.out.substr(alone.out.rfind('\n') + 1),
                      "2024-03-15" + each.gbk + progress);
            EXPECT_NE(alone.out.find(kLoginSucceededLine), std::string::npos);
        }
    }
    std::setlocale(LC_ALL, "C");
    releaseVendorLoads();
}

TEST_F(CInterfaceTest, ChangingTheLineCallbackFromInsideItIsRefused) {
    CallingBack callingBack;
    ASSERT_EQ(tessal_set_line_callback(&CallingBack::take, &callingBack), TESSAL_OK);
    int status = 0;
    const Output console = captureOutput([&] {
        tessal_dates dates{};
        status =
            tessal_get_EquityCloseData_FromChoice(t, n, t, n, t, n, t, n, t, n, &dates, nullptr);
    });
    const int lines = callingBack.lines;
    captureOutput([] {
        tessal_dates dates{};
        tessal_get_EquityCloseData_FromChoice(t, n, t, n, t, n, t, n, t, n, &dates, nullptr);
    });
    EXPECT_EQ(tessal_set_line_callback(nullptr, nullptr), TESSAL_OK);
    EXPECT_EQ(status, TESSAL_INTERFACE_REFUSED);
    EXPECT_EQ(callingBack.setStatus, TESSAL_INTERFACE_REFUSED);
    EXPECT_EQ(callingBack.callStatus, TESSAL_INTERFACE_REFUSED);
    EXPECT_EQ(console.out,
              "tessal_set_line_callback refused: called from inside a call of this library\n"
              "tessal_get_EquityCloseData_FromChoice refused: called from inside a call of this "
              "library\n");
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(callingBack.lines, 2) << "the refused change took effect";
    EXPECT_TRUE(sim::calls().empty());
}

}  // namespace
}  // namespace tessal::testing
