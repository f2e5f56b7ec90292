/*
 * Decodes UTF-8 one code point at a time and builds the encoding check and the escaping of control
 * characters on that. Both loops advance by the decoded length, which is at least 1 even for a
 * malformed byte, so they end on any input.
 */
#include "tools/tessal/text.h"

#include <cstdio>

#include "tools/tessal/system.h"

namespace tessal::tool {

// The position must lie inside the text, since the lead byte is read unchecked.
CodePoint codePointAt(std::string_view utf8, std::size_t position) {
    constexpr CodePoint kMalformed{0xFFFD, 1, false};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char lead = byte(position);
    if (lead < 0x80) return {lead, 1, true};
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || position + length > utf8.size()) return kMalformed;
    // The shift leaves the lead's payload bits, 0x0F for three bytes. E4 BD A0 goes 0x4, 0x13D,
    // 0x4F60.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(position + k) & 0xC0) != 0x80) return kMalformed;
        value = (value << 6) | (byte(position + k) & 0x3F);
    }
    // Rejects overlong forms the lead byte alone does not reveal: E0 80 80 decodes to 0, below
    // 0x800.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kMalformed;
    return {value, length, true};
}

bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const CodePoint c = codePointAt(bytes, i);
        // The flag decides, not the value, because a properly encoded U+FFFD is valid text.
        if (!c.wellFormed) return false;
        i += c.length;
    }
    return true;
}

std::string asUtf8(const std::string& bytes) { return isUtf8(bytes) ? bytes : gbkToUtf8(bytes); }

bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

std::string controlsEscaped(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const CodePoint c = codePointAt(utf8, i);
        if (!isControl(c.value)) {
            out.append(utf8, i, c.length);
        } else if (c.value == '\t' || c.value == '\n' || c.value == '\r') {
            out += c.value == '\t' ? "\\t" : c.value == '\n' ? "\\n" : "\\r";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, c.value < 0x80 ? "\\x%02x" : "\\u%04x",
                          static_cast<unsigned>(c.value));
            out += escape;
        }
        i += c.length;
    }
    return out;
}

}  // namespace tessal::tool
