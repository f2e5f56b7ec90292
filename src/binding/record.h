#pragma once

// The three vendor queries the library makes, ownership of the records they hand out, and
// the readers of a record's values and lists. Queries are asked through an asker
// (binding/asker.h).

#include <cstdint>
#include <string>
#include <utility>

#include "binding/eq_types.h"

namespace tessal::binding {

// A result record handed out by the vendor library, handed back with `releasedata` when
// released or destroyed. Records must be gone before the login unloads the library.
class Record {
public:
    Record() = default;
    explicit Record(EQDATA* data) : data_(data) {}
    // A record that someone else keeps (a session's answers asked ahead): never handed back.
    static Record borrowed(const EQDATA* data) {
        Record record(const_cast<EQDATA*>(data));
        record.handBack_ = false;
        return record;
    }
    Record(Record&& other) noexcept : data_(other.data_), handBack_(other.handBack_) {
        other.data_ = nullptr;
    }
    Record& operator=(Record&& other) noexcept;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { release(); }

    explicit operator bool() const { return data_ != nullptr; }
    const EQDATA& operator*() const { return *data_; }
    const EQDATA* operator->() const { return data_; }
    const EQDATA* get() const { return data_; }

    // Hands the record back now.
    void release();

private:
    EQDATA* data_ = nullptr;
    bool handBack_ = true;
};

// A query's status and its record. A record is held only when the vendor handed one out.
struct Reply {
    int status = 0;
    Record record;

    bool ok() const { return status == 0 && record; }
};

// A query by its texts.
enum class QueryKind { kCsd, kCss, kSector };
struct Query {
    QueryKind kind;
    std::string codes;  // the sector code of a sector query
    std::string indicators;
    std::string startDate;  // the date of a sector query
    std::string endDate;
    std::string options;
    bool hasOptions = true;  // a sector query may pass none
};

inline Query csdQuery(std::string codes, std::string indicators, std::string startDate,
                      std::string endDate, std::string options) {
    return {QueryKind::kCsd,
            std::move(codes),
            std::move(indicators),
            std::move(startDate),
            std::move(endDate),
            std::move(options),
            true};
}
inline Query cssQuery(std::string codes, std::string indicators, std::string options) {
    return {
        QueryKind::kCss, std::move(codes), std::move(indicators), {}, {}, std::move(options), true};
}
// `options` may be null: the vendor then applies none.
inline Query sectorQuery(std::string sectorCode, std::string date, const char* options) {
    return {QueryKind::kSector,
            std::move(sectorCode),
            {},
            std::move(date),
            {},
            options != nullptr ? options : "",
            options != nullptr};
}

// Value of code c, indicator k and date d of a result record, or null when the record's
// value count is 0 or differs from codes x indicators x dates, or a position is outside
// its list.
const EQVARIENT* valueAt(const EQDATA& record, int c, int k, int d);

// valueAt for walks over many values of one record: the record is checked once, when the
// view is made, and at(c, k, d) answers exactly as valueAt(record, c, k, d) does.
class RecordValues {
public:
    explicit RecordValues(const EQDATA& record) noexcept;

    // False when at() answers null everywhere. Then nothing bounds the record's counts, so
    // a walk over them has nothing to visit.
    bool holdsValues() const noexcept { return items_ != nullptr; }

    const EQVARIENT* at(int c, int k, int d) const noexcept {
        if (items_ == nullptr || c < 0 || c >= codes_ || k < 0 || k >= indicators_ || d < 0 ||
            d >= dates_)
            return nullptr;
        return &items_[(d * codes_ + c) * indicators_ + k];
    }

private:
    const EQVARIENT* items_ = nullptr;  // null when the record holds no value
    int64_t codes_ = 0;
    int64_t indicators_ = 0;
    int64_t dates_ = 0;
};

// The text of list entry i, or null when i is outside the list or the entry has no text.
inline const char* textAt(const EQCHARARRAY& list, int i) {
    if (i < 0 || i >= list.count || list.items == nullptr) return nullptr;
    return list.items[i].text;
}

// How many positions of a list a walk visits: its count, none when the count is negative
// or the list has no entries (a count without a list describes nothing).
inline int32_t listPositions(const EQCHARARRAY& list) {
    return list.items != nullptr && list.count > 0 ? list.count : 0;
}

}  // namespace tessal::binding
