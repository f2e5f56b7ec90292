// Date texts, as the host and the vendor send them: every text either is rejected (only a
// text with no separator that is not 8 characters long) or gives a Date whose serial
// matches its fields; what the exports do with a date (two months back, the year's end,
// the text of it) and the roll to a trading day never fail.

#include <optional>
#include <string>

#include "calendar/date.h"
#include "fuzz_input.h"

namespace tessal::fuzz {
namespace {

bool isRealDate(const Date& d) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1000 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    const bool leap = d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0);
    return d.day <= (d.month == 2 && !leap ? 28 : kDays[d.month - 1]);
}

void fuzzDateText(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t step = in.byte();
    const std::string text = in.rest();
    const bool knownForm = text.find_first_of("-/") != std::string::npos || text.size() == 8;
    std::optional<Date> parsed;
    try {
        parsed.emplace(text);
    } catch (const DateError&) {
        check(!knownForm, "a text of a known form is rejected");
        return;
    }
    const Date& date = *parsed;
    check(knownForm, "a text of no known form gives a Date");
    check(date.serial == YmdToSerial(date.year, date.month, date.day),
          "the serial is that of the fields");
    if (isRealDate(date)) {
        const YearMonthDay ymd = SerialToYmd(date.serial);
        check(ymd.year == date.year && ymd.month == date.month && ymd.day == date.day,
              "a real date survives its serial");
        const Date again(date.ToString());
        check(again.serial == date.serial, "a real date survives its text");
    }
    check(!Date(date.year).ToString().empty(), "the year's end has a text");

    // Period arithmetic either gives a date or, for a month of eight digits, reports that
    // the result leaves the supported years.
    try {
        const Date windowStart = date.AddPeriod(2, 'M', false);
        check(
            windowStart.serial <= date.serial || date.month < 1 || date.month > 12 || date.day < 1,
            "two months back is not later");
        check(!windowStart.ToString().empty(), "the window start has a text");

        const char units[] = "DdWwMmYy";
        const Date rolled = date.AddPeriod(step % 8, units[(step / 8) % 8], true);
        check(rolled.year < 1 || rolled.year > 9999 ||
                  rolled.serial == YmdToSerial(rolled.year, rolled.month, rolled.day),
              "a rolled date's fields match its serial");
    } catch (const DateError& error) {
        check(std::string(error.what()) == "warning in AddPeriod: date out of range",
              "arithmetic fails only out of range");
        check(date.month < -1'000'000 || date.month > 1'000'000,
              "only a month of millions leaves the supported years");
    }
}

}  // namespace
}  // namespace tessal::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::fuzzDateText(data, size);
    return 0;
}
