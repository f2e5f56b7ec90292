#include <windows.h>

#include <stdexcept>

#include "platform/text.h"

namespace tessal::platform {
namespace {

constexpr UINT kGbkCodePage = 936;
constexpr wchar_t kReplacementCharacter = L'\xFFFD';

// The UTF-16 of `size` bytes at `gbk` when they are whole GBK characters; false otherwise.
bool appendCharacters(const char* gbk, int size, std::wstring& wide) {
    wchar_t characters[2];
    const int count =
        MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk, size, characters, 2);
    if (count <= 0) return false;
    wide.append(characters, static_cast<std::size_t>(count));
    return true;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    if (gbk.empty()) return {};
    // Character by character, as the code page converts a whole text only when all of it
    // is valid: a lead byte with its trail byte, else the byte alone, else U+FFFD.
    std::wstring wide;
    wide.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size();) {
        const unsigned char byte = static_cast<unsigned char>(gbk[i]);
        if (byte < 0x80) {
            wide += static_cast<wchar_t>(byte);
            ++i;
        } else if (i + 1 < gbk.size() && appendCharacters(gbk.data() + i, 2, wide)) {
            i += 2;
        } else {
            if (!appendCharacters(gbk.data() + i, 1, wide)) wide += kReplacementCharacter;
            ++i;
        }
    }
    const int wideSize = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) throw std::runtime_error("no GBK to UTF-8 conversion on this system");
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace tessal::platform
