#pragma once

// The vendor's text encoding. Its texts, and so some of the library's console lines, are
// GBK (ASCII is a part of it); a host's line callback gets them as UTF-8.

#include <string>
#include <string_view>

namespace tessal::platform {

// `gbk` as UTF-8, whatever the process's locale: each GBK character converted, and each
// byte that does not start one (a lead byte without its trail byte included) becomes
// U+FFFD, after which the next byte is read afresh. Throws std::bad_alloc, or
// std::runtime_error where the system has no GBK conversion.
std::string gbkToUtf8(std::string_view gbk);

}  // namespace tessal::platform
