// The calendar's rules as the C interface serves them.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tessal/day_serial.h"
#include "tessal/tessal_c.h"

namespace {

// Checks the status and the date that tessal_option_start_date gives, then the inputs it turns
// down. Expected dates lie one calendar month back, moved earlier when that day has no trading:
// 2024-10-08 leads to Sunday 2024-09-08, so to Friday 2024-09-06.
TEST(OptionStartDate, IsAMonthBeforeOnATradingDay) {
    const struct {
        int32_t trade;
        int32_t start;
    } cases[] = {
        {tessal::YmdToSerial(2024, 3, 15), tessal::YmdToSerial(2024, 2, 8)},    // festival week
        {tessal::YmdToSerial(2024, 3, 31), tessal::YmdToSerial(2024, 2, 29)},   // no 31 February
        {tessal::YmdToSerial(2024, 10, 8), tessal::YmdToSerial(2024, 9, 6)},    // a Sunday
        {tessal::YmdToSerial(2024, 1, 15), tessal::YmdToSerial(2023, 12, 15)},  // the year's turn
    };
    for (const auto& c : cases) {
        int32_t start = 0;
        EXPECT_EQ(tessal_option_start_date(c.trade, &start), TESSAL_OK);
        EXPECT_EQ(start, c.start) << c.trade;
    }
}

TEST(OptionStartDate, RefusesNoOutputAndADateBeyondTheCalendar) {
    // 45366 is 2024-03-15, which the test above shows is served, so only the null pointer can
    // cause this refusal.
    EXPECT_EQ(tessal_option_start_date(45366, nullptr), TESSAL_INTERFACE_REFUSED);
    for (const int32_t trade :
         {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        // Nonzero, so a failing call that cleared its output would be noticed.
        int32_t start = 7;
        EXPECT_EQ(tessal_option_start_date(trade, &start), TESSAL_UNEXPECTED_ERROR) << trade;
        EXPECT_EQ(start, 7);  // left as it was
    }
}

}  // namespace
