/*
 * Puts the answer book and a single retry between a query and the vendor.
 */
#include "ahead/session_asker.h"

#include <optional>
#include <utility>

#include "binding/login.h"

namespace tessal::ahead {

Reply LiveAsker::askCounted(const Query& query) {
    Reply reply = next_.ask(query);
    ++counts_.requests;
    if (reply.record && reply.record->values.count > 0)
        counts_.values += static_cast<uint64_t>(reply.record->values.count);
    return reply;
}

Reply LiveAsker::ask(const Query& query) {
    Reply reply = askCounted(query);
    if (!binding::connectionGone(reply.status)) return reply;
    reply.record.release();
    // If no new login is made, the caller gets the first reply's status.
    if (!newLogin_.logInAgain()) return reply;
    // The retry counts as a second request, and its reply is final.
    return askCounted(query);
}

Reply BookAsker::ask(const Query& query) {
    if (std::optional<Reply> served = book_.serve(query)) return std::move(*served);
    return next_.ask(query);
}

}  // namespace tessal::ahead
