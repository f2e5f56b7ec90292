/*
 * Wraps Date's month arithmetic in plain day serials.
 */
#include "calendar/start_date.h"

#include "calendar/date.h"

namespace tessal {

int32_t OptionStartDate(int32_t tradeDate) {
    // A positive count moves back: 31 March 2023 gives 28 February.
    return Date::FromSerial(tradeDate).AddPeriod(1, 'M', true).serial;
}

}  // namespace tessal
