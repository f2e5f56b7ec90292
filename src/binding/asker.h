#pragma once

// Who answers a call's queries. The call hands its asker to the family code: an export's is
// the plain asker, straight to the vendor through the seam (binding/seam.h); a session's
// call has its own, which serves answers asked ahead and logs in again when the connection
// is gone before it reaches the seam. Whatever decides how a query is answered is an asker
// in front of the seam, never a setting of the process.

#include "binding/record.h"

namespace tessal::binding {

class Asker {
public:
    virtual Reply ask(const Query& query) = 0;

protected:
    ~Asker() = default;
};

// Asks the vendor through the seam, as the exports do.
Asker& plainAsker();

}  // namespace tessal::binding
