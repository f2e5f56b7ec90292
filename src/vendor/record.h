#pragma once

// The three vendor queries the library makes, and ownership of the records they hand out.

#include <string>

#include "vendor/eq_types.h"

namespace tessal::vendor {

// A result record handed out by the vendor library, handed back with `releasedata` when
// released or destroyed. Records must be gone before the session unloads the library.
class Record {
public:
    Record() = default;
    explicit Record(EQDATA* data) : data_(data) {}
    Record(Record&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    Record& operator=(Record&& other) noexcept;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { release(); }

    explicit operator bool() const { return data_ != nullptr; }
    const EQDATA& operator*() const { return *data_; }
    const EQDATA* operator->() const { return data_; }

    // Hands the record back now.
    void release();

private:
    EQDATA* data_ = nullptr;
};

// A query's status and its record. A record is held only when the vendor handed one out.
struct Reply {
    int status = 0;
    Record record;

    bool ok() const { return status == 0 && record; }
};

Reply csd(const std::string& codes, const char* indicators, const std::string& startDate,
          const std::string& endDate, const char* options);
Reply css(const std::string& codes, const std::string& indicators, const std::string& options);
// `options` may be null: the vendor then applies none.
Reply sector(const char* sectorCode, const std::string& date, const char* options);

}  // namespace tessal::vendor
