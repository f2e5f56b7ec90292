#include "binding/record.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "binding/answer_book.h"
#include "binding/entry_points.h"
#include "binding/login.h"
#include "platform/platform.h"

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
    if (handBack_) entryPoints.releasedata(data_);
    data_ = nullptr;
}

namespace {

// The queries of the session call under way, or null. None in a forked child: a call of
// the parent's that was under way at the fork goes on only in the parent, and the child's
// exports and its own session's calls must not reach the parent's session, which the child
// drops.
SessionQueries*& sessionQueries() {
    static SessionQueries* queries = nullptr;
    static const bool noneInForkedChild = platform::atForkChild([] { queries = nullptr; });
    static_cast<void>(noneInForkedChild);
    return queries;
}

Reply askVendor(const Query& query) {
    EQDATA* data = nullptr;
    const char* options = query.hasOptions ? query.options.c_str() : nullptr;
    int status = 0;
    switch (query.kind) {
        case QueryKind::kCsd:
            status =
                entryPoints.csd(query.codes.c_str(), query.indicators.c_str(),
                                query.startDate.c_str(), query.endDate.c_str(), options, &data);
            break;
        case QueryKind::kCss:
            status = entryPoints.css(query.codes.c_str(), query.indicators.c_str(), options, &data);
            break;
        case QueryKind::kSector:
            status =
                entryPoints.sector(query.codes.c_str(), query.startDate.c_str(), options, &data);
            break;
    }
    return Reply{status, Record(data)};
}

Reply askCounted(const Query& query, QueryCounts& counts) {
    Reply reply = askVendor(query);
    ++counts.requests;
    if (reply.record && reply.record->values.count > 0)
        counts.values += static_cast<uint64_t>(reply.record->values.count);
    return reply;
}

bool connectionGone(int status) {
    return status == kConnectionLost || status == kConnectionLostAgain;
}

// The answer of a session's call: from the answers asked ahead when they hold it, else
// from the vendor.
Reply answer(const Query& query) {
    if (const AnswerBook* book = sessionQueries()->answerBook()) {
        if (std::optional<Reply> served = book->serve(query)) return std::move(*served);
    }
    return ask(query);
}

}  // namespace

SessionQueriesScope::SessionQueriesScope(SessionQueries& queries)
    : previous_(std::exchange(sessionQueries(), &queries)) {}
SessionQueriesScope::~SessionQueriesScope() { sessionQueries() = previous_; }

Reply ask(const Query& query) {
    SessionQueries* const queries = sessionQueries();
    if (queries == nullptr) return askVendor(query);
    Reply reply = askCounted(query, queries->counts());
    if (!connectionGone(reply.status)) return reply;
    reply.record.release();
    if (!queries->logInAgain()) return reply;
    return askCounted(query, queries->counts());
}

Reply csd(const std::string& codes, const char* indicators, const std::string& startDate,
          const std::string& endDate, const char* options) {
    if (sessionQueries() != nullptr)
        return answer(Query{QueryKind::kCsd, codes, indicators, startDate, endDate, options});
    EQDATA* data = nullptr;
    const int status = entryPoints.csd(codes.c_str(), indicators, startDate.c_str(),
                                       endDate.c_str(), options, &data);
    return Reply{status, Record(data)};
}

Reply css(const std::string& codes, const std::string& indicators, const std::string& options) {
    if (sessionQueries() != nullptr)
        return answer(Query{QueryKind::kCss, codes, indicators, {}, {}, options});
    EQDATA* data = nullptr;
    const int status = entryPoints.css(codes.c_str(), indicators.c_str(), options.c_str(), &data);
    return Reply{status, Record(data)};
}

Reply sector(const char* sectorCode, const std::string& date, const char* options) {
    if (sessionQueries() != nullptr)
        return answer(Query{QueryKind::kSector,
                            sectorCode,
                            {},
                            date,
                            {},
                            options != nullptr ? options : "",
                            options != nullptr});
    EQDATA* data = nullptr;
    const int status = entryPoints.sector(sectorCode, date.c_str(), options, &data);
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
    if (valuesPerDate <= values && valuesPerDate * dates_ == values) items_ = record.values.items;
}

const EQVARIENT* valueAt(const EQDATA& record, int c, int k, int d) {
    return RecordValues(record).at(c, k, d);
}

}  // namespace tessal::binding
