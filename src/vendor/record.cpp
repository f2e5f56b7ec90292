/*
 * Runs the vendor queries through the bound table and pairs each status with a Record owning
 * whatever was handed out. The table must be bound before a query and stay valid until the last
 * non-null Record is released. Separately, RecordValues checks a record's counts before taking its
 * items for lookup.
 */
#include "vendor/record.h"

#include <cstdint>

#include "vendor/emquant_api.h"

namespace tessal::vendor {

Record& Record::operator=(Record&& other) noexcept {
    // Without this test a self-move would release the record and leave null.
    if (this != &other) {
        release();
        data_ = other.data_;
        other.data_ = nullptr;
    }
    return *this;
}

void Record::release() {
    if (data_ == nullptr) return;
    emQuantApi.releasedata(data_);
    data_ = nullptr;
}

Reply csd(const std::string& codes, const char* indicators, const std::string& startDate,
          const std::string& endDate, const char* options) {
    EQDATA* data = nullptr;
    const int status = emQuantApi.csd(codes.c_str(), indicators, startDate.c_str(), endDate.c_str(),
                                      options, &data);
    // The record is owned whatever the status, so one delivered with an error is still handed
    // back.
    return Reply{status, Record(data)};
}

Reply css(const std::string& codes, const std::string& indicators, const std::string& options) {
    EQDATA* data = nullptr;
    const int status = emQuantApi.css(codes.c_str(), indicators.c_str(), options.c_str(), &data);
    return Reply{status, Record(data)};
}

Reply sector(const char* sectorCode, const std::string& date, const char* options) {
    EQDATA* data = nullptr;
    const int status = emQuantApi.sector(sectorCode, date.c_str(), options, &data);
    return Reply{status, Record(data)};
}

RecordValues::RecordValues(const EQDATA& record) noexcept
    : codes_(record.codes.count), indicators_(record.indicators.count), dates_(record.dates.count) {
    const int64_t values = record.values.count;
    // Three 31-bit counts can multiply past 64 bits and wrap to a small value count
    // (5 x 2147418113 x 1718039348 = 2^64 + 4): the product is taken one factor at a
    // time and never beyond the value count.
    if (values <= 0 || codes_ <= 0 || indicators_ <= 0 || dates_ <= 0) return;
    const int64_t valuesPerDate = codes_ * indicators_;  // below 2^62
    // The first test bounds valuesPerDate by the value count, so the second product cannot
    // overflow. With 2 codes, 3 indicators and 4 dates, 6 <= 24 and 6 * 4 == 24 accept; 23 values
    // are refused.
    if (valuesPerDate <= values && valuesPerDate * dates_ == values) items_ = record.values.items;
}

const EQVARIENT* valueAt(const EQDATA& record, int c, int k, int d) {
    return RecordValues(record).at(c, k, d);
}

}  // namespace tessal::vendor
