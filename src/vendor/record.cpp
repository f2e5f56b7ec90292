#include "vendor/record.h"

#include "vendor/emquant_api.h"

namespace tessal::vendor {

Record& Record::operator=(Record&& other) noexcept {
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

}  // namespace tessal::vendor
