#include "binding/record.h"

#include <cstdint>

#include "binding/seam.h"

namespace tessal::binding {

Record& Record::operator=(Record&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        handBack_ = other.handBack_;
        other.data_ = nullptr;
    }
    return *this;
}

void Record::release() {
    if (data_ == nullptr) return;
    if (handBack_) seam::release(data_);
    data_ = nullptr;
}

RecordValues::RecordValues(const EQDATA& record) noexcept
    : codes_(record.codes.count), indicators_(record.indicators.count), dates_(record.dates.count) {
    const int64_t values = record.values.count;
    // Three 31-bit counts can multiply past 64 bits and wrap to a small value count
    // (5 x 2147418113 x 1718039348 = 2^64 + 4): the product is taken one factor at a
    // time and never beyond the value count.
    if (values <= 0 || codes_ <= 0 || indicators_ <= 0 || dates_ <= 0) return;
    const int64_t valuesPerDate = codes_ * indicators_;  // below 2^62
    if (valuesPerDate <= values && valuesPerDate * dates_ == values) items_ = record.values.items;
}

const EQVARIENT* valueAt(const EQDATA& record, int c, int k, int d) {
    return RecordValues(record).at(c, k, d);
}

}  // namespace tessal::binding
