#pragma once

// Codes, dates and the server-list directory are C texts: each ends at its first NUL. The
// vendor receives them as C texts, so a text cut here is what it would see anyway; cutting
// it first makes the library's own reading (a date the calendar parses) agree with it.

#include <cstring>
#include <string>

namespace tessal::api {

template <class... Texts>
void endAtFirstNul(Texts&... texts) noexcept {
    (texts.resize(std::strlen(texts.c_str())), ...);
}

}  // namespace tessal::api
