// Dates, the holiday calendar and period arithmetic. Serials are checked against the
// standard library's calendar (C++20 <chrono>), not against our own formulas.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calendar/date.h"
#include "calendar/holidays.h"

namespace {

namespace chr = std::chrono;

// 1 January 1970, the std::chrono epoch, is day 25569 counted from 30 December 1899.
constexpr int32_t kSerialOfChronoEpoch = 25569;

int32_t ChronoSerial(chr::year_month_day ymd) {
    return static_cast<int32_t>(chr::sys_days{ymd}.time_since_epoch().count()) +
           kSerialOfChronoEpoch;
}

int32_t ChronoSerial(int32_t y, int32_t m, int32_t d) {
    return ChronoSerial(chr::year{y} / chr::month{static_cast<unsigned>(m)} /
                        chr::day{static_cast<unsigned>(d)});
}

chr::year_month_day ChronoDate(int32_t serial) {
    return chr::year_month_day{chr::sys_days{chr::days{serial - kSerialOfChronoEpoch}}};
}

struct Ymd {
    int32_t year;
    int32_t month;
    int32_t day;
};

// Fields, and a serial that the standard library agrees with.
void ExpectRealDate(const tessal::Date& date, Ymd expected) {
    EXPECT_EQ(date.year, expected.year);
    EXPECT_EQ(date.month, expected.month);
    EXPECT_EQ(date.day, expected.day);
    EXPECT_EQ(date.serial, ChronoSerial(expected.year, expected.month, expected.day));
}

template <typename Action>
std::string DateErrorText(Action action) {
    try {
        action();
    } catch (const tessal::DateError& error) {
        return error.what();
    }
    return "(no DateError)";
}

TEST(DaySerial, AgreesWithStdChronoOnEveryDayOfYears1To9999) {
    const chr::sys_days first{chr::year{1} / chr::March / 1};
    const chr::sys_days last{chr::year{9999} / chr::December / 31};
    for (chr::sys_days d = first; d <= last; d += chr::days{1}) {
        const chr::year_month_day ymd{d};
        const int32_t y = static_cast<int>(ymd.year());
        const int32_t m = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
        const int32_t dd = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
        const int32_t expected = ChronoSerial(ymd);

        const int32_t serial = tessal::YmdToSerial(y, m, dd);
        const tessal::YearMonthDay back = tessal::SerialToYmd(expected);
        if (serial != expected || back.year != y || back.month != m || back.day != dd) {
            FAIL() << y << '-' << m << '-' << dd << ": YmdToSerial " << serial << ", chrono "
                   << expected << "; SerialToYmd gives " << back.year << '-' << back.month << '-'
                   << back.day;
        }
    }
}

TEST(DaySerial, YearConstructorGives31December) {
    for (int32_t y = 1; y <= 9999; ++y) {
        const tessal::Date date(y);
        if (date.serial != ChronoSerial(y, 12, 31) || date.month != 12 || date.day != 31 ||
            date.year != y) {
            FAIL() << "year " << y << " gives serial " << date.serial;
        }
    }
    EXPECT_EQ(tessal::Date(2023).serial, 45291);
}

// The inverse is constexpr, as the forward function is: a host may fold dates at compile
// time.
constexpr tessal::YearMonthDay kFolded = tessal::SerialToYmd(45366);
static_assert(kFolded.year == 2024 && kFolded.month == 3 && kFolded.day == 15,
              "serial 45366 is 2024-03-15");
static_assert(tessal::YmdToSerial(1899, 12, 30) == 0 && tessal::SerialToYmd(0).day == 30,
              "serial 0 is 30 December 1899");

TEST(DaySerial, EachSerialOfTheSupportedYearsComesBackFromItsFields) {
    // Every day of years 1 to 9999 (days between the listed cases), then the calendar's whole
    // range of years, before year 0 too, by a step that meets every month and leap position.
    const int32_t years = static_cast<int32_t>(tessal::Date::kSupportedYears);
    const struct {
        int64_t first;
        int64_t last;
        int64_t step;
    } sweeps[] = {
        {tessal::YmdToSerial(1, 1, 1), tessal::YmdToSerial(9999, 12, 31), 1},
        {tessal::YmdToSerial(-years, 1, 1), tessal::YmdToSerial(years, 12, 31), 997},
    };
    for (const auto& sweep : sweeps) {
        for (int64_t s = sweep.first; s <= sweep.last; s += sweep.step) {
            const int32_t serial = static_cast<int32_t>(s);
            const tessal::YearMonthDay ymd = tessal::SerialToYmd(serial);
            // The day is one of its month's: before the first of the next month.
            const int32_t next = ymd.month == 12 ? tessal::YmdToSerial(ymd.year + 1, 1, 1)
                                                 : tessal::YmdToSerial(ymd.year, ymd.month + 1, 1);
            if (tessal::YmdToSerial(ymd.year, ymd.month, ymd.day) != serial || ymd.month < 1 ||
                ymd.month > 12 || ymd.day < 1 || serial >= next) {
                FAIL() << "serial " << serial << " gives " << ymd.year << '-' << ymd.month << '-'
                       << ymd.day;
            }
        }
    }
}

TEST(DateText, PiecesAreReadLikeAtoi) {
    struct Case {
        std::string_view piece;
        int32_t value;
    };
    const Case cases[] = {
        {"", 0},
        {"42", 42},
        {"007", 7},
        {" \t\n\v\f\r7", 7},
        {"+5", 5},
        {"-5", -5},
        {" -05x9", -5},
        {"+-5", 0},
        {"- 5", 0},
        {"abc", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // Beyond 32 bits atoi is undefined; the reader saturates as strtol does.
        {"2147483648", 2147483647},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.piece));
        EXPECT_EQ(tessal::ReadDecimalPiece(c.piece), c.value);
        const long viaStrtol = std::strtol(std::string(c.piece).c_str(), nullptr, 10);
        EXPECT_EQ(c.value, std::clamp<long>(viaStrtol, -2147483647L - 1, 2147483647L));
    }
}

TEST(DateText, IsReadByPosition) {
    struct Case {
        std::string_view text;
        int32_t year, month, day, serial;
    };
    const Case cases[] = {
        {"2024-03-15", 2024, 3, 15, 45366},
        {"2024/03/15", 2024, 3, 15, 45366},
        {"20240315", 2024, 3, 15, 45366},
        {"2024x03-15", 2024, 3, 15, 45366},  // characters 5 and 8 are not looked at
        // 8 or 9 characters: month between the first and last separator, day after it.
        {"2024-3-5", 2024, 3, 5, 45356},
        {"2024-3-05", 2024, 3, 5, 45356},
        {"2024/3/15", 2024, 3, 15, 45366},
        {"2024-12-5", 2024, 12, 5, 45631},
        {"24-03-15", 24, 3, 15, -685119},  // the year is still characters 1 to 4: "24-0"
        // One separator: month and day are both what follows it (March 315 = 2025-01-09).
        {"2024-315", 2024, 315, 315, 45666},
        {"2024/3-15", 2024, 3, 3, 45354},  // '/' wins over '-'
        // Day first is still read by position; month 0 of year 15 is its December.
        {"15/03/2024", 15, 0, 24, -688123},
        // Separator with any other length: all zero, no failure.
        {"2024-03-015", 0, 0, 0, -693625},
        {"2024-3", 0, 0, 0, -693625},
        {"/", 0, 0, 0, -693625},
        // Nothing is validated: January 40 of 2024 is 9 February.
        {"2024-13-40", 2024, 13, 40, 45331},
        {"2024-ab-cd", 2024, 0, 0, 45626},
        {"20x40315", 20, 3, 15, -686580},
        // Leading blanks and signs inside pieces (24 March -5 is 24 February of year 24).
        {"  24- 3- 5", 24, 3, 5, -685129},
        {"+024-+3--5", 24, 3, -5, -685139},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const tessal::Date date{std::string(c.text)};
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
        EXPECT_EQ(date.serial, c.serial);
        const ::Date parsed = tessal::ParseBoundaryDate(c.text);
        EXPECT_EQ(parsed.year, c.year);
        EXPECT_EQ(parsed.month, c.month);
        EXPECT_EQ(parsed.day, c.day);
        EXPECT_EQ(parsed.serial, c.serial);
    }
    EXPECT_EQ(tessal::LiveDateCount(), 0u);
}

// A column reader takes a shortcut for texts that share a year and month with the text
// before: in any order, each text reads as it reads alone.
TEST(DateText, AColumnReaderReadsEachTextAsItReadsAlone) {
    std::vector<std::string_view> texts = {
        "2024-03-14", "2024-03-15", "2024-03-1x", "2024-03-15", "2024-03/16", "2024-03-16",
        "2024/03-17", "2024-04-01", "2024-03-31", "2024-03-ab", "20240316",   "2024-03-015",
        "2024-03-5",  "2024-03- 5", "  24- 3- 5", "0000-00-00", "9999-12-31", "2024-02-29"};
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        tessal::DateTextReader reader;
        for (std::string_view text : texts) {
            SCOPED_TRACE(std::string(text));
            const ::Date expected = tessal::ParseBoundaryDate(text);
            const ::Date read = reader.read(text);
            ASSERT_EQ(read.year, expected.year);
            ASSERT_EQ(read.month, expected.month);
            ASSERT_EQ(read.day, expected.day);
            ASSERT_EQ(read.serial, expected.serial);
        }
        std::shuffle(texts.begin(), texts.end(), random);
    }
    tessal::DateTextReader reader;
    reader.read("2024-03-14");
    EXPECT_THROW(reader.read("2024.03.15"), tessal::DateError);
}

TEST(DateText, TextOfNoKnownFormThrows) {
    for (const char* text : {"2024.03.15", "", "2024031", "202403150", "2024 03 15", "x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DateErrorText([&] { tessal::Date{std::string(text)}; }),
                  "Error date string type!!!");
        EXPECT_EQ(tessal::LiveDateCount(), 0u);  // no Date came into being
    }
}

TEST(DateText, ToStringPadsMonthAndDayToTwoDigits) {
    struct Case {
        std::string_view text;
        std::string_view printed;
    };
    const Case cases[] = {
        {"2024-3-5", "2024-03-05"},
        {"20240205", "2024-02-05"},
        {"2024-12-25", "2024-12-25"},
        {"0005-01-01", "5-01-01"},
        {"2024-13-40", "2024-13-40"},
        {"2024--3-05", "2024-0-3-05"},  // every value below 10 gets one "0", nothing is cut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tessal::Date{std::string(c.text)}.ToString(), c.printed);
    }
    EXPECT_EQ(tessal::Date(2023).ToString(), "2023-12-31");
}

// The writer the tool, the simulated market and the benchmark share: printf's padding, the
// year to four digits, and nothing cut whatever the fields hold (a recording or the vendor
// may hand back any value).
TEST(DateText, IsoDateTextPadsAsPrintfAndCutsNothing) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        tessal::YearMonthDay ymd;
        std::string_view printed;
    };
    const Case cases[] = {
        {{2024, 3, 5}, "2024-03-05"},
        {{2024, 12, 31}, "2024-12-31"},
        {{999, 1, 9}, "0999-01-09"},
        {{1, 1, 1}, "0001-01-01"},
        {{0, 0, 0}, "0000-00-00"},
        {{-1, 1, 1}, "-001-01-01"},
        {{-1000, -1, -10}, "-1000--1--10"},
        {{10000, 1, 1}, "10000-01-01"},
        {{2024, 13, 40}, "2024-13-40"},
        {{2024, 100, 7}, "2024-100-07"},
        {{kMin, kMin, kMin}, "-2147483648--2147483648--2147483648"},
        {{kMax, kMax, kMax}, "2147483647-2147483647-2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tessal::IsoDateText(c.ymd), c.printed) << c.printed;
    }
    // Days from serials, at the ends of the years 1 to 9999.
    EXPECT_EQ(tessal::IsoDateText(tessal::SerialToYmd(45366)), "2024-03-15");
    EXPECT_EQ(tessal::IsoDateText(tessal::SerialToYmd(-693593)), "0001-01-01");
    EXPECT_EQ(tessal::IsoDateText(tessal::SerialToYmd(2958465)), "9999-12-31");
}

TEST(DateValue, ConvertsToTheBoundaryDate) {
    const ::Date boundary = tessal::Date{std::string("2024-03-15")}.boundary();
    EXPECT_EQ(boundary.year, 2024);
    EXPECT_EQ(boundary.month, 3);
    EXPECT_EQ(boundary.day, 15);
    EXPECT_EQ(boundary.serial, 45366);
}

// The table's texts as the test reads them on its own ("Mmm dd yyyy"), as serials that the
// standard library gives for those days.
std::vector<int32_t> ChronoSerialsOfHolidayTexts() {
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::vector<int32_t> serials;
    for (const std::string_view text : tessal::holidayTexts) {
        const std::size_t month = kMonths.find(text.substr(0, 3));
        EXPECT_TRUE(text.size() == 11 && month % 3 == 0 && month != std::string_view::npos)
            << "\"" << text << "\"";
        const int32_t day = std::atoi(std::string(text.substr(4, 2)).c_str());
        const int32_t year = std::atoi(std::string(text.substr(7, 4)).c_str());
        serials.push_back(ChronoSerial(year, static_cast<int32_t>(month / 3 + 1), day));
    }
    return serials;
}

bool IsWeekend(int32_t serial) {
    const chr::weekday weekday{chr::sys_days{ChronoDate(serial)}};
    return weekday == chr::Saturday || weekday == chr::Sunday;
}

// What the calendar must make of its table, whatever the table holds: each day once, in
// order, serials as the standard library counts them, the years it claims to cover.
TEST(HolidayCalendar, CacheHoldsEachListedDayOnceInOrder) {
    const tessal::Date keepsCacheBuilt(2024);
    const auto* cache = tessal::CachedHolidaySerials();
    ASSERT_NE(cache, nullptr);

    const std::vector<int32_t> expected = ChronoSerialsOfHolidayTexts();
    EXPECT_EQ(std::vector<int32_t>(cache->begin(), cache->end()), expected);
    EXPECT_TRUE(std::adjacent_find(cache->begin(), cache->end(), std::greater_equal<>()) ==
                cache->end())
        << "serials must be distinct and ascending";

    // The table opens with the first year's New Year's Day and closes with the last year's
    // National Day week.
    EXPECT_EQ(cache->front(), ChronoSerial(tessal::kFirstHolidayYear, 1, 1));
    EXPECT_EQ(cache->back(), ChronoSerial(tessal::kLastHolidayYear, 10, 7));
}

TEST(HolidayCalendar, NonTradingDaysAreWeekendsAndListedHolidays) {
    const tessal::Date keepsCacheBuilt(2024);
    const std::vector<int32_t> holidays = ChronoSerialsOfHolidayTexts();
    const auto checkEveryDay = [&](int32_t first, int32_t last) {
        for (int32_t serial = first; serial <= last; ++serial) {
            const bool expected =
                IsWeekend(serial) || std::binary_search(holidays.begin(), holidays.end(), serial);
            if (tessal::IsNonTradingDay(serial) != expected) {
                const chr::year_month_day ymd = ChronoDate(serial);
                FAIL() << "serial " << serial << " (" << static_cast<int>(ymd.year()) << '-'
                       << static_cast<unsigned>(ymd.month()) << '-'
                       << static_cast<unsigned>(ymd.day()) << ") expected " << expected;
            }
        }
    };
    // A year either side: days outside the table's years are never holidays.
    checkEveryDay(ChronoSerial(tessal::kFirstHolidayYear - 1, 1, 1),
                  ChronoSerial(tessal::kLastHolidayYear + 1, 12, 31));
    // The weekday rule also holds across serial 0 and before it.
    checkEveryDay(ChronoSerial(1899, 11, 1), ChronoSerial(1900, 1, 31));

    // Closures known from the exchanges' notices, and days known to trade.
    struct Case {
        Ymd day;
        bool nonTrading;
    };
    const Case cases[] = {
        {{2024, 2, 10}, true},   // Saturday
        {{2024, 2, 12}, true},   // Monday of the spring festival week
        {{2024, 2, 16}, true},   // Friday after it, bridging to the weekend
        {{2024, 2, 19}, false},  // Monday, trading again
        {{2020, 1, 31}, true},   // the spring festival closure extended in 2020
        {{2022, 10, 3}, true},  {{2025, 10, 8}, true},  {{2030, 2, 4}, true},
        {{2031, 1, 1}, false},  {{2019, 10, 1}, false},  // outside the table's years
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tessal::IsNonTradingDay(ChronoSerial(c.day.year, c.day.month, c.day.day)),
                  c.nonTrading)
            << c.day.year << '-' << c.day.month << '-' << c.day.day;
    }
}

TEST(HolidayCalendar, PreviousBusinessDayRollsBackToATradingDay) {
    struct Case {
        std::string_view from;
        Ymd expected;
    };
    const Case cases[] = {
        {"2024-10-07", {2024, 9, 30}},  // over the October holidays and a weekend
        {"2024-09-30", {2024, 9, 30}},  // already a trading day
        {"2025-02-03", {2025, 1, 27}},
        {"2024-02-16", {2024, 2, 8}},  // the last day of a holiday week
        {"2020-01-01", {2019, 12, 31}},
        {"2031-01-01", {2031, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from));
        const tessal::Date from{std::string(c.from)};
        const int32_t serialBefore = from.serial;
        ExpectRealDate(tessal::PreviousBusinessDay(from), c.expected);
        EXPECT_EQ(from.serial, serialBefore);
    }
}

TEST(HolidayCache, ExistsExactlyWhileSomeDateIsAlive) {
    ASSERT_EQ(tessal::LiveDateCount(), 0u);
    ASSERT_EQ(tessal::CachedHolidaySerials(), nullptr);
    const int32_t listedMonday = ChronoSerial(2024, 2, 12);
    EXPECT_FALSE(tessal::IsNonTradingDay(listedMonday)) << "without the cache only weekends count";

    std::array<int32_t, tessal::kHolidayCount> firstBuild{};
    {
        const tessal::Date first(2024);
        ASSERT_NE(tessal::CachedHolidaySerials(), nullptr);
        firstBuild = *tessal::CachedHolidaySerials();
        EXPECT_EQ(tessal::LiveDateCount(), 1u);
        EXPECT_TRUE(tessal::IsNonTradingDay(listedMonday));
        {
            tessal::Date copy(first);
            const tessal::Date fromText{std::string("2020-01-01")};
            const tessal::Date fromSerial = tessal::Date::FromSerial(45366);
            EXPECT_EQ(tessal::LiveDateCount(), 4u);
            copy = fromText;  // assignment runs no hook
            EXPECT_EQ(tessal::LiveDateCount(), 4u);
            EXPECT_EQ(copy.serial, fromText.serial);
            const tessal::Date rolled = first.AddPeriod(1, 'M', true);
            EXPECT_EQ(tessal::LiveDateCount(), 5u);  // AddPeriod's working copies are gone
        }
        EXPECT_EQ(tessal::LiveDateCount(), 1u);
        EXPECT_THROW(first.AddPeriod(1, 'q', false), tessal::DateError);
        EXPECT_EQ(tessal::LiveDateCount(), 1u);
        EXPECT_NE(tessal::CachedHolidaySerials(), nullptr);
    }
    EXPECT_EQ(tessal::LiveDateCount(), 0u);
    EXPECT_EQ(tessal::CachedHolidaySerials(), nullptr);

    {
        const tessal::Date again{std::string("20240315")};
        ASSERT_NE(tessal::CachedHolidaySerials(), nullptr);
        EXPECT_EQ(*tessal::CachedHolidaySerials(), firstBuild);
    }
    EXPECT_EQ(tessal::CachedHolidaySerials(), nullptr);
}

// Dates made and dropped on two threads at once, each thread often holding the only live
// one: a Date always finds the cache, and the last one to go releases it.
TEST(HolidayCache, DatesOnTwoThreadsAlwaysFindTheCache) {
    ASSERT_EQ(tessal::LiveDateCount(), 0u);
    const int32_t listedMonday = ChronoSerial(2024, 2, 12);
    std::atomic<int> ready{0};
    std::atomic<int> misses{0};
    const auto makeAndDrop = [&] {
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            const tessal::Date date = tessal::Date::FromSerial(listedMonday);
            if (!tessal::IsNonTradingDay(listedMonday)) ++misses;
        }
    };
    std::thread one(makeAndDrop), other(makeAndDrop);
    one.join();
    other.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(tessal::LiveDateCount(), 0u);
    EXPECT_EQ(tessal::CachedHolidaySerials(), nullptr);
}

struct PeriodCase {
    std::string_view from;
    int32_t n;
    char unit;
    bool roll;
    Ymd expected;
};

void ExpectPeriods(const std::vector<PeriodCase>& cases) {
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " n=" + std::to_string(c.n) + " unit=" + c.unit +
                     (c.roll ? " roll" : ""));
        const tessal::Date from{std::string(c.from)};
        const int32_t serialBefore = from.serial;
        ExpectRealDate(from.AddPeriod(c.n, c.unit, c.roll), c.expected);
        EXPECT_EQ(from.serial, serialBefore) << "the source must not change";
    }
}

TEST(AddPeriod, MovesBackByDaysWeeksMonthsAndYears) {
    ExpectPeriods({
        // Months clamp the day to the target month, February by the leap rule.
        {"2024-03-31", 1, 'M', false, {2024, 2, 29}},
        {"2023-03-31", 1, 'M', false, {2023, 2, 28}},
        {"2000-03-31", 1, 'M', false, {2000, 2, 29}},
        {"1900-03-31", 1, 'm', false, {1900, 2, 28}},
        {"2024-05-31", 1, 'M', false, {2024, 4, 30}},
        {"2024-01-15", 2, 'M', false, {2023, 11, 15}},
        {"2024-04-30", 2, 'M', false, {2024, 2, 29}},
        // Index -12 borrows one year, -13 two.
        {"2024-03-15", 14, 'M', false, {2023, 1, 15}},
        {"2024-03-15", 15, 'M', false, {2022, 12, 15}},
        {"2024-03-15", 1200, 'm', false, {1924, 3, 15}},
        // Years keep 29 February only in a leap year.
        {"2024-02-29", 1, 'Y', false, {2023, 2, 28}},
        {"2024-02-29", 4, 'Y', false, {2020, 2, 29}},
        {"2000-02-29", 100, 'y', false, {1900, 2, 28}},
        {"2024-03-31", 1, 'Y', false, {2023, 3, 31}},
        // Days and weeks never clamp.
        {"2024-03-01", 1, 'D', false, {2024, 2, 29}},
        {"2024-03-01", 1, 'D', true, {2024, 2, 29}},
        {"2024-03-01", 366, 'd', false, {2023, 3, 1}},
        {"2024-10-10", 1, 'W', false, {2024, 10, 3}},
        // The roll crosses the 1-7 October 2024 holidays and the weekend before them.
        {"2024-10-10", 1, 'w', true, {2024, 9, 30}},
        {"2024-10-07", 0, 'D', true, {2024, 9, 30}},
        // A count of 0 keeps the date.
        {"2024-02-29", 0, 'D', false, {2024, 2, 29}},
        {"2024-02-29", 0, 'W', false, {2024, 2, 29}},
        {"2024-02-29", 0, 'M', false, {2024, 2, 29}},
        {"2024-02-29", 0, 'Y', false, {2024, 2, 29}},
    });
}

TEST(AddPeriod, NegativeCountsMoveForwardByTheSameRules) {
    ExpectPeriods({
        {"2024-01-31", -1, 'M', false, {2024, 2, 29}},
        {"2023-11-15", -2, 'M', false, {2024, 1, 15}},
        {"2023-12-31", -14, 'M', false, {2025, 2, 28}},
        {"2023-12-15", -1, 'm', false, {2024, 1, 15}},
        {"2024-02-29", -1, 'Y', false, {2025, 2, 28}},
        {"2024-02-28", -1, 'D', false, {2024, 2, 29}},
        {"2024-12-27", -1, 'W', false, {2025, 1, 3}},
        {"2024-10-03", -1, 'D', true, {2024, 9, 30}},
    });
}

// Texts the parser accepts can carry a month of eight digits; moving such a date, or any
// date by a huge count, must not overflow 32-bit arithmetic.
TEST(AddPeriod, ResultsBeyondTheSupportedYearsThrowAndLeaveTheDate) {
    const struct {
        std::string from;
        int32_t n;
        char unit;
    } cases[] = {
        {"-86491322", 2, 'M'},  // month 86,491,322 of year -864
        {"-99999999", 0, 'm'},           {"2024-03-15", INT32_MAX, 'M'},
        {"2024-03-15", INT32_MIN, 'm'},  {"2024-03-15", INT32_MAX, 'Y'},
        {"2024-03-15", -5'000'000, 'y'}, {"2024-03-15", INT32_MAX, 'W'},
        {"2024-03-15", INT32_MIN, 'w'},  {"2024-03-15", INT32_MIN, 'D'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " n=" + std::to_string(c.n) + " unit=" + c.unit);
        const tessal::Date from{c.from};
        EXPECT_EQ(DateErrorText([&] { from.AddPeriod(c.n, c.unit, false); }),
                  "warning in AddPeriod: date out of range");
        tessal::Date stepped = from;
        switch (c.unit) {
            case 'M':
            case 'm': EXPECT_THROW(stepped.MinusMonths(c.n), tessal::DateError); break;
            case 'Y':
            case 'y': EXPECT_THROW(stepped.MinusYears(c.n), tessal::DateError); break;
            case 'W':
            case 'w': EXPECT_THROW(stepped.MinusDays(int64_t{7} * c.n), tessal::DateError); break;
            default: EXPECT_THROW(stepped.MinusDays(c.n), tessal::DateError);
        }
        EXPECT_EQ(stepped.year, from.year);
        EXPECT_EQ(stepped.month, from.month);
        EXPECT_EQ(stepped.day, from.day);
        EXPECT_EQ(stepped.serial, from.serial);
    }
    // Up to the edge of the supported years the serial is reckoned without overflow.
    const tessal::Date from{std::string("2024-03-15")};
    EXPECT_EQ(from.AddPeriod(5'002'024, 'Y', false).serial, tessal::YmdToSerial(-5'000'000, 3, 15));
    EXPECT_EQ(from.AddPeriod(-4'997'976, 'Y', false).serial, tessal::YmdToSerial(5'000'000, 3, 15));
}

TEST(AddPeriod, UnknownUnitThrows) {
    const tessal::Date from{std::string("2024-03-15")};
    for (const char unit : {'q', 'Q', 'x', ' ', '\0'}) {
        EXPECT_EQ(DateErrorText([&] { from.AddPeriod(1, unit, false); }),
                  "warning in AddPeriod: unrecognized period unit")
            << "unit " << static_cast<int>(unit);
    }
    EXPECT_EQ(tessal::LiveDateCount(), 1u);
}

// The strict reading of the tool's command line and the simulated market: the forms people
// write, every digit a digit, the day one that exists; anything else is no date.
TEST(StrictDateText, ReadsOnlyWholeDatesOfItsForms) {
    // clang-format off
    const struct { const char* text; int year, month, day; } dates[] = {
        {"2024-03-15", 2024, 3, 15}, {"2024/03/15", 2024, 3, 15}, {"20240315", 2024, 3, 15},
        {"2024-3-5", 2024, 3, 5},    {"2024/3/05", 2024, 3, 5},   {"1900-01-01", 1900, 1, 1},
        {"2024-02-29", 2024, 2, 29}, {"9999-12-31", 9999, 12, 31},
    };
    const char* const refused[] = {
        "", "2024-02-30", "2023-02-29", "2024-13-01", "2024-00-10", "2024-03-00", "1899-12-31",
        "2024-03/15", "2024-03", "24-03-15", "02024-03-15", "2024-003-15", "2024-03-015",
        " 2024-03-15", "2024-03-15 ", "2024-+3-15", "2024-03-1x", "2024031", "202403150",
        "2024.03.15", "+2024-03-15", "20240230", "2024--15",
    };
    // clang-format on
    for (const auto& d : dates) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(tessal::ParseStrictDate(d.text), tessal::YmdToSerial(d.year, d.month, d.day));
    }
    for (const char* text : refused) EXPECT_EQ(tessal::ParseStrictDate(text), std::nullopt) << text;
}

}  // namespace
