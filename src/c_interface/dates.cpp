// The calendar's rules told to hosts: the start date an option chain takes when none is
// given, the tool's and the Python package's one rule.

#include "calendar/date.h"
#include "calendar/start_date.h"
#include "tessal/tessal_c.h"

TESSAL_C_API int TESSAL_C_CALL tessal_option_start_date(int32_t trade_date, int32_t* start_date) {
    if (start_date == nullptr) return TESSAL_INTERFACE_REFUSED;
    try {
        *start_date = tessal::OptionStartDate(trade_date);
        return TESSAL_OK;
    } catch (...) {
        // A month before leaves the years the calendar reads (DateError), or no memory.
        return TESSAL_UNEXPECTED_ERROR;
    }
}
