#pragma once

// Texts from outside the tool (codes on its command line, the vendor's names, a recording's
// arguments) as it shows them: UTF-8, and never a control character that a terminal would
// obey or that an XML document may not hold.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessal::tool {

// A code point read from UTF-8 at some position: its value and how many bytes it takes.
// A byte that starts no well-formed sequence (a stray continuation byte, an overlong form,
// a surrogate, beyond U+10FFFF, cut short) is one byte of U+FFFD with `wellFormed` false.
struct CodePoint {
    char32_t value;
    std::size_t length;
    bool wellFormed;
};
CodePoint codePointAt(std::string_view utf8, std::size_t position);

bool isUtf8(std::string_view bytes);

// `bytes` itself when it is UTF-8; otherwise read as GBK, as the vendor writes its names
// (a byte that is no GBK character becomes U+FFFD).
std::string asUtf8(const std::string& bytes);

// C0 controls, DEL and C1 controls (U+0080 to U+009F).
bool isControl(char32_t codePoint);

// `utf8` with each control character written out, as \t, \n, \r or \x1b (\u009b for a C1
// control), so that a terminal shows it instead of obeying it.
std::string controlsEscaped(const std::string& utf8);

}  // namespace tessal::tool
