#pragma once

// The askers of a session's call, in front of the seam: the book's answers asked ahead
// first, then the vendor, each query counted and, when the vendor says the connection is
// gone, asked again once after a new login.
//
//     family code -> BookAsker [answer book] -> LiveAsker [counts, new login] -> seam

#include <cstdint>

#include "ahead/answer_book.h"
#include "binding/asker.h"

namespace tessal::ahead {

struct QueryCounts {
    uint64_t requests = 0;
    uint64_t values = 0;
};

// What a session does when its connection is gone.
class NewLogin {
public:
    // Logs in again; false when it failed or may not be tried.
    virtual bool logInAgain() = 0;

protected:
    ~NewLogin() = default;
};

// Asks `next` (the seam by default), counting each request and the values it held; a query
// whose status says the connection is gone is asked again once after `newLogin`.
class LiveAsker final : public binding::Asker {
public:
    LiveAsker(QueryCounts& counts, NewLogin& newLogin, binding::Asker& next = binding::plainAsker())
        : counts_(counts), newLogin_(newLogin), next_(next) {}

    Reply ask(const Query& query) override;

private:
    Reply askCounted(const Query& query);

    QueryCounts& counts_;
    NewLogin& newLogin_;
    binding::Asker& next_;
};

// Serves from `book` what it holds, and asks `next` the rest.
class BookAsker final : public binding::Asker {
public:
    BookAsker(const AnswerBook& book, binding::Asker& next) : book_(book), next_(next) {}

    Reply ask(const Query& query) override;

private:
    const AnswerBook& book_;
    binding::Asker& next_;
};

}  // namespace tessal::ahead
