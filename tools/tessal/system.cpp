#include "tools/tessal/system.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/host.h"

namespace tessal::tool {

namespace {
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
}  // namespace

#if defined(_WIN32)

std::string gbkToUtf8(const std::string& gbk) {
    if (gbk.empty()) return {};
    constexpr UINT kGbkCodePage = 936;
    const int size = static_cast<int>(gbk.size());
    const int wideLength = MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), size, nullptr, 0);
    if (wideLength <= 0) return kReplacementCharacter;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), size, wide.data(), wideLength);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

void prepareTerminal() { SetConsoleOutputCP(CP_UTF8); }

namespace {
std::optional<std::size_t> consoleWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}
}  // namespace

#else

std::string gbkToUtf8(const std::string& gbk) {
    static const iconv_t converter = iconv_open("UTF-8", "GBK");
    std::string utf8;
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // No conversion tables on this system: keep ASCII, mark the rest.
        for (std::size_t i = 0; i < gbk.size(); ++i) {
            if (static_cast<unsigned char>(gbk[i]) < 0x80) {
                utf8 += gbk[i];
            } else {
                utf8 += kReplacementCharacter;
                ++i;  // a GBK character is two bytes
            }
        }
        return utf8;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(gbk.data());
    std::size_t inLeft = gbk.size();
    std::vector<char> buffer(gbk.size() * 2 + 4);  // a GBK character takes at most 3 bytes
    while (inLeft > 0) {
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        utf8.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            utf8 += kReplacementCharacter;  // EILSEQ or a cut-off character: skip a byte
            ++in;
            --inLeft;
        }
    }
    return utf8;
}

void prepareTerminal() {}

namespace {
std::optional<std::size_t> consoleWidth() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return size.ws_col;
}
}  // namespace

#endif

void write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::string joinPath(const std::string& folder, const std::string& file) {
    return (std::filesystem::path(folder) / file).string();
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::string whyNotWritable(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) return "it is not a regular file";
    if (!exists) {
        const fs::path folder = fs::absolute(path, error).parent_path();
        if (!fs::is_directory(folder, error)) return "there is no folder " + folder.string();
    }
    // Opened to append, as the recorder does; one made only to see is removed.
    const bool opened = std::ofstream(path, std::ios::binary | std::ios::app).is_open();
    if (!exists) fs::remove(path, error);
    return opened ? std::string() : "it cannot be opened for writing";
}

std::optional<std::size_t> terminalWidth() {
    if (const std::optional<std::string> columns = host::environment("COLUMNS")) {
        std::size_t width = 0;
        const char* end = columns->data() + columns->size();
        const auto [stop, error] = std::from_chars(columns->data(), end, width);
        if (error == std::errc() && stop == end && width > 0) return width;
    }
    return host::isTerminal(stdout) ? consoleWidth() : std::nullopt;
}

}  // namespace tessal::tool
