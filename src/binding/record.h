#pragma once

// The three vendor queries the library makes, ownership of the records they hand out, and
// the readers of a record's values and lists.

#include <cstdint>
#include <string>

#include "binding/eq_types.h"

namespace tessal::binding {

// A result record handed out by the vendor library, handed back with `releasedata` when
// released or destroyed. Records must be gone before the session unloads the library.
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

// The queries of a session's call pass through this: answers asked ahead for many codes
// (binding/answer_book.h), counts of what was asked, and a new login when the vendor says
// the connection is gone. Set by the session for the length of each of its calls, under the
// data-call lock; the exports' queries have none and go straight to the vendor. A forked
// child starts with none, whatever call of the parent's was under way at the fork.
struct QueryCounts {
    uint64_t requests = 0;
    uint64_t values = 0;
};
class AnswerBook;
class SessionQueries {
public:
    virtual ~SessionQueries() = default;
    virtual const AnswerBook* answerBook() const = 0;
    virtual QueryCounts& counts() = 0;
    // Logs in again after the vendor said the connection is gone; false when it failed.
    virtual bool logInAgain() = 0;
};

// While alive, the process's queries go through `queries`.
class SessionQueriesScope {
public:
    explicit SessionQueriesScope(SessionQueries& queries);
    ~SessionQueriesScope();
    SessionQueriesScope(const SessionQueriesScope&) = delete;
    SessionQueriesScope& operator=(const SessionQueriesScope&) = delete;

private:
    SessionQueries* previous_;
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

// Asks the vendor `query`: counted, and asked again once after a new login when the
// connection is gone, when a session's call runs.
Reply ask(const Query& query);

Reply csd(const std::string& codes, const char* indicators, const std::string& startDate,
          const std::string& endDate, const char* options);
Reply css(const std::string& codes, const std::string& indicators, const std::string& options);
// `options` may be null: the vendor then applies none.
Reply sector(const char* sectorCode, const std::string& date, const char* options);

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
