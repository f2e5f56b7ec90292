#pragma once

// Answers a session asks ahead, many codes per request, cut into each code's part and served
// to the queries its family code then makes one code at a time, exactly as they are written
// for the exports. A query the book cannot answer goes to the vendor as the export asks it,
// so what the book serves is only ever what the vendor would answer that query: an answer
// that does not hold exactly the codes asked, in their order, with a value for each of their
// indicators and dates (or with no dates and no values: a window without a trading day), is
// not kept.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/asker.h"
#include "binding/record.h"

namespace tessal::ahead {

using binding::Query;
using binding::Reply;

class AnswerBook {
public:
    // Asks its questions through `source`, which outlives it.
    explicit AnswerBook(binding::Asker& source) : source_(source) {}
    AnswerBook(const AnswerBook&) = delete;
    AnswerBook& operator=(const AnswerBook&) = delete;

    // Asks `shape` (its codes unused) for `codes`, up to `chunkSize` per request, and keeps
    // each code's part of every answer that fits. Codes that cannot stand in a list (empty,
    // holding a comma, or repeated) are not asked. Once an answer says the connection is gone
    // (after the new login `source` makes for it), the book asks nothing more: each code's
    // queries are then asked one at a time, where the session bounds its new logins.
    // `chunkSize` is at least 1 (the session's, resolved where a host sets it).
    void askInChunks(const Query& shape, const std::vector<std::string>& codes,
                     std::size_t chunkSize);

    // Asks `query` once and keeps its reply whole, a failed one too: for a query that the
    // family code makes exactly so. Nothing once the connection is gone, as above.
    void askWhole(const Query& query);

    // The reply kept for `query`, or, for codes that each have a part kept from answers
    // with the same indicators and dates, those parts in its order as one record. None when
    // the book cannot answer it. The record is the book's, alive as long as the book.
    std::optional<Reply> serve(const Query& query) const;

    // The reply kept whole for `query`, or null.
    const Reply* kept(const Query& query) const;

private:
    struct Part {
        const EQDATA* answer;
        int position;
    };
    struct Assembled {
        EQDATA data{};
        std::vector<EQCHAR> codes;
        std::vector<EQVARIENT> values;
    };

    void keepParts(const Query& shape, const std::vector<std::string>& codes, Reply reply);

    // Asks `query`, noting when its answer says the connection is gone.
    Reply askNotingLoss(const Query& query);

    binding::Asker& source_;
    bool connectionGone_ = false;
    std::deque<Reply> answers_;
    std::map<std::string, Reply> whole_;
    std::map<std::pair<std::string, std::string>, Part> parts_;  // (shape, code)
    mutable std::deque<Assembled> assembled_;
};

}  // namespace tessal::ahead
