#include "calendar/holidays.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "calendar/date.h"
#include "platform/platform.h"

namespace tessal {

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
