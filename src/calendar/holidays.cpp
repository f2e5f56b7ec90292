#include "calendar/holidays.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "calendar/date.h"
#include "platform/platform.h"

namespace tessal {

// clang-format off
constexpr std::array<std::string_view, kHolidayCount> holidayTexts = {
    // 2020
    "Jan  1 2020", "Jan 24 2020", "Jan 25 2020", "Jan 26 2020", "Jan 27 2020", "Jan 28 2020",
    "Jan 29 2020", "Jan 30 2020", "Jan 31 2020", "Apr  4 2020", "Apr  5 2020", "Apr  6 2020",
    "May  1 2020", "May  2 2020", "May  3 2020", "May  4 2020", "May  5 2020", "Jun 25 2020",
    "Jun 26 2020", "Jun 27 2020", "Oct  1 2020", "Oct  2 2020", "Oct  3 2020", "Oct  4 2020",
    "Oct  5 2020", "Oct  6 2020", "Oct  7 2020", "Oct  8 2020",
    // 2021
    "Jan  1 2021", "Jan  2 2021", "Jan  3 2021", "Feb 11 2021", "Feb 12 2021", "Feb 13 2021",
    "Feb 14 2021", "Feb 15 2021", "Feb 16 2021", "Feb 17 2021", "Apr  3 2021", "Apr  4 2021",
    "Apr  5 2021", "May  1 2021", "May  2 2021", "May  3 2021", "May  4 2021", "May  5 2021",
    "Jun 12 2021", "Jun 13 2021", "Jun 14 2021", "Sep 19 2021", "Sep 20 2021", "Sep 21 2021",
    "Oct  1 2021", "Oct  2 2021", "Oct  3 2021", "Oct  4 2021", "Oct  5 2021", "Oct  6 2021",
    "Oct  7 2021",
    // 2022
    "Jan  1 2022", "Jan  2 2022", "Jan  3 2022", "Jan 31 2022", "Feb  1 2022", "Feb  2 2022",
    "Feb  3 2022", "Feb  4 2022", "Feb  5 2022", "Feb  6 2022", "Apr  3 2022", "Apr  4 2022",
    "Apr  5 2022", "Apr 30 2022", "May  1 2022", "May  2 2022", "May  3 2022", "May  4 2022",
    "Jun  3 2022", "Jun  4 2022", "Jun  5 2022", "Sep 10 2022", "Sep 11 2022", "Sep 12 2022",
    "Oct  1 2022", "Oct  2 2022", "Oct  3 2022", "Oct  4 2022", "Oct  5 2022", "Oct  6 2022",
    "Oct  7 2022",
    // 2023
    "Jan  1 2023", "Jan  2 2023", "Jan 21 2023", "Jan 22 2023", "Jan 23 2023", "Jan 24 2023",
    "Jan 25 2023", "Jan 26 2023", "Jan 27 2023", "Apr  5 2023", "May  1 2023", "May  2 2023",
    "May  3 2023", "Jun 22 2023", "Jun 23 2023", "Sep 29 2023", "Oct  1 2023", "Oct  2 2023",
    "Oct  3 2023", "Oct  4 2023", "Oct  5 2023", "Oct  6 2023", "Oct  7 2023",
    // 2024
    "Jan  1 2024", "Feb  9 2024", "Feb 10 2024", "Feb 11 2024", "Feb 12 2024", "Feb 13 2024",
    "Feb 14 2024", "Feb 15 2024", "Feb 16 2024", "Apr  4 2024", "Apr  5 2024", "May  1 2024",
    "May  2 2024", "May  3 2024", "Jun 10 2024", "Sep 16 2024", "Sep 17 2024", "Oct  1 2024",
    "Oct  2 2024", "Oct  3 2024", "Oct  4 2024", "Oct  5 2024", "Oct  6 2024", "Oct  7 2024",
    // 2025
    "Jan  1 2025", "Jan 28 2025", "Jan 29 2025", "Jan 30 2025", "Jan 31 2025", "Feb  1 2025",
    "Feb  2 2025", "Feb  3 2025", "Feb  4 2025", "Apr  4 2025", "May  1 2025", "May  2 2025",
    "May  5 2025", "May 31 2025", "Jun  2 2025", "Oct  1 2025", "Oct  2 2025", "Oct  3 2025",
    "Oct  4 2025", "Oct  5 2025", "Oct  6 2025", "Oct  7 2025", "Oct  8 2025",
    // 2026
    "Jan  1 2026", "Jan  2 2026", "Feb 16 2026", "Feb 17 2026", "Feb 18 2026", "Feb 19 2026",
    "Feb 20 2026", "Feb 21 2026", "Feb 22 2026", "Feb 23 2026", "Apr  5 2026", "Apr  6 2026",
    "May  1 2026", "May  4 2026", "May  5 2026", "Jun 19 2026", "Sep 25 2026", "Oct  1 2026",
    "Oct  2 2026", "Oct  3 2026", "Oct  4 2026", "Oct  5 2026", "Oct  6 2026", "Oct  7 2026",
    // 2027
    "Jan  1 2027", "Feb  5 2027", "Feb  6 2027", "Feb  7 2027", "Feb  8 2027", "Feb  9 2027",
    "Feb 10 2027", "Feb 11 2027", "Apr  5 2027", "May  1 2027", "Jun  9 2027", "Sep 15 2027",
    "Oct  1 2027", "Oct  2 2027", "Oct  3 2027", "Oct  4 2027", "Oct  5 2027", "Oct  6 2027",
    "Oct  7 2027",
    // 2028
    "Jan  1 2028", "Jan 25 2028", "Jan 26 2028", "Jan 27 2028", "Jan 28 2028", "Jan 29 2028",
    "Jan 30 2028", "Jan 31 2028", "Apr  4 2028", "May  1 2028", "Jun 27 2028", "Oct  1 2028",
    "Oct  2 2028", "Oct  3 2028", "Oct  4 2028", "Oct  5 2028", "Oct  6 2028", "Oct  7 2028",
    // 2029
    "Jan  1 2029", "Feb 12 2029", "Feb 13 2029", "Feb 14 2029", "Feb 15 2029", "Feb 16 2029",
    "Feb 17 2029", "Feb 18 2029", "Apr  4 2029", "May  1 2029", "Jun 16 2029", "Sep 22 2029",
    "Oct  1 2029", "Oct  2 2029", "Oct  3 2029", "Oct  4 2029", "Oct  5 2029", "Oct  6 2029",
    "Oct  7 2029",
    // 2030
    "Jan  1 2030", "Feb  2 2030", "Feb  3 2030", "Feb  4 2030", "Feb  5 2030", "Feb  6 2030",
    "Feb  7 2030", "Feb  8 2030", "Apr  5 2030", "May  1 2030", "Jun  5 2030", "Sep 12 2030",
    "Oct  1 2030", "Oct  2 2030", "Oct  3 2030", "Oct  4 2030", "Oct  5 2030", "Oct  6 2030",
    "Oct  7 2030",
};
// clang-format on

namespace {

struct MonthNumber {
    std::string_view abbreviation;
    int32_t number;
};

// clang-format off
constexpr std::array<MonthNumber, 12> monthNumbers = {{{"Jan", 1}, {"Feb", 2}, {"Mar", 3},
                                                       {"Apr", 4}, {"May", 5}, {"Jun", 6},
                                                       {"Jul", 7}, {"Aug", 8}, {"Sep", 9},
                                                       {"Oct", 10}, {"Nov", 11}, {"Dec", 12}}};
// clang-format on

// 0 for an abbreviation the table does not hold.
constexpr int32_t MonthNumberOf(std::string_view abbreviation) {
    for (const MonthNumber& entry : monthNumbers) {
        if (entry.abbreviation == abbreviation) {
            return entry.number;
        }
    }
    return 0;
}

// "Mmm dd yyyy": the reader skips the blank that pads days 1 to 9.
constexpr int32_t HolidayTextToSerial(std::string_view text) {
    return YmdToSerial(ReadDecimalPiece(text.substr(7, 4)), MonthNumberOf(text.substr(0, 3)),
                       ReadDecimalPiece(text.substr(4, 2)));
}

constexpr std::array<int32_t, kHolidayCount> SerialsOfHolidayTexts() {
    std::array<int32_t, kHolidayCount> serials{};
    for (std::size_t i = 0; i < kHolidayCount; ++i) {
        serials[i] = HolidayTextToSerial(holidayTexts[i]);
    }
    return serials;
}

// The texts are converted once, when the library is compiled. Building the cache on each
// first live Date then only makes these serials visible, and releasing it hides them, so
// the rebuild costs nothing and always yields the same content.
constexpr std::array<int32_t, kHolidayCount> kHolidaySerialsFromTexts = SerialsOfHolidayTexts();

constexpr bool StrictlyAscending(const std::array<int32_t, kHolidayCount>& serials) {
    for (std::size_t i = 1; i < serials.size(); ++i) {
        if (serials[i - 1] >= serials[i]) {
            return false;
        }
    }
    return true;
}

// The binary search in IsNonTradingDay relies on the order.
static_assert(StrictlyAscending(kHolidaySerialsFromTexts), "holiday texts must ascend");
static_assert(kHolidaySerialsFromTexts.front() == 43831, "first holiday is 1 January 2020");
static_assert(kHolidaySerialsFromTexts.back() == 47763, "last holiday is 7 October 2030");

// Absent (nullptr) while no Date is alive. Dates live on any thread: while the count stays
// above zero it moves by one atomic step, and its moves between 0 and 1, which build and
// release the cache, take the lock, so that a release never overtakes a build.
std::atomic<const std::array<int32_t, kHolidayCount>*> holidaySerials{nullptr};
std::atomic<std::size_t> liveDateCount{0};
// Free in a forked child, whose only thread cannot be the one that held it at the fork
// (it is held only inside the two hooks below).
std::mutex& cacheLifecycle() {
    static std::mutex lock;
    static const bool freeInForkedChild = platform::atForkChild([] { new (&lock) std::mutex; });
    static_cast<void>(freeInForkedChild);
    return lock;
}

void BuildHolidayCache() noexcept { holidaySerials.store(&kHolidaySerialsFromTexts); }

}  // namespace

void OnDateConstructed() noexcept {
    std::size_t live = liveDateCount.load();
    while (live != 0) {
        if (liveDateCount.compare_exchange_weak(live, live + 1)) return;
    }
    const std::lock_guard<std::mutex> lock(cacheLifecycle());
    // Built before it is counted: a Date that counts on from here finds the cache.
    if (liveDateCount.load() == 0) BuildHolidayCache();
    ++liveDateCount;
}

void OnDateDestroyed() noexcept {
    std::size_t live = liveDateCount.load();
    while (live > 1) {
        if (liveDateCount.compare_exchange_weak(live, live - 1)) return;
    }
    const std::lock_guard<std::mutex> lock(cacheLifecycle());
    if (--liveDateCount == 0) holidaySerials.store(nullptr);
}

const std::array<int32_t, kHolidayCount>* CachedHolidaySerials() noexcept {
    return holidaySerials.load();
}

std::size_t LiveDateCount() noexcept { return liveDateCount.load(); }

bool IsNonTradingDay(int32_t serial) noexcept {
    const int32_t weekday = (serial % 7 + 7) % 7;  // 0 Saturday, 1 Sunday, ... 6 Friday
    if (weekday <= 1) {
        return true;
    }
    const std::array<int32_t, kHolidayCount>* serials = holidaySerials.load();
    if (serials == nullptr || serial < serials->front() || serial > serials->back()) {
        return false;
    }
    return std::binary_search(serials->begin(), serials->end(), serial);
}

Date PreviousBusinessDay(const Date& date) noexcept {
    int32_t serial = date.serial;
    while (IsNonTradingDay(serial)) {
        --serial;
    }
    return Date::FromSerial(serial);
}

}  // namespace tessal
