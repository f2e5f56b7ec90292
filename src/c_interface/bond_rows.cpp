// What a row of bondTerms holds that its numbers alone do not say: how many of its coupon
// slots the coupon reader wrote, by the reader's own rule (convertible/coupon_rates.h).

#include <cstddef>

#include "convertible/coupon_rates.h"
#include "tessal/tessal_c.h"

TESSAL_C_API size_t TESSAL_C_CALL tessal_bond_coupon_years_read(const double* row, size_t count) {
    return tessal::convertible::couponYearsRead(row, count);
}
