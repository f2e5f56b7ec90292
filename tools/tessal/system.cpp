/*
 * Answers questions about paths and the terminal, and turns GBK text into UTF-8. Each side of the
 * platform switch supplies its own prepareTerminal and consoleWidth, and terminalWidth falls back
 * on the latter when the environment gives no usable width. The file checks pass an error_code, so
 * a failing file system query comes back as a plain result. The functions share no variables.
 */
#include "tools/tessal/system.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "platform/host.h"
#include "platform/text.h"

namespace tessal::tool {

std::string gbkToUtf8(const std::string& gbk) {
    try {
        return platform::gbkToUtf8(gbk);
    } catch (const std::runtime_error&) {
        // No conversion tables on this system: keep ASCII, mark the rest.
        std::string utf8;
        for (std::size_t i = 0; i < gbk.size(); ++i) {
            if (static_cast<unsigned char>(gbk[i]) < 0x80) {
                utf8 += gbk[i];
            } else {
                utf8 += "\xEF\xBF\xBD";  // U+FFFD
                // The bytes C4 E3 41 thus give one U+FFFD and then "A". A lead byte at the very
                // end moves i past the size, which just ends the loop.
                ++i;                     // a GBK character is two bytes
            }
        }
        return utf8;
    }
}

#if defined(_WIN32)

void prepareTerminal() { SetConsoleOutputCP(CP_UTF8); }

namespace {
std::optional<std::size_t> consoleWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
    // Both edges are inclusive, hence the 1: columns 0 to 119 are 120 wide.
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}
}  // namespace

#else

void prepareTerminal() {}

namespace {
std::optional<std::size_t> consoleWidth() {
    winsize size{};
    // A terminal may report zero columns when its size is unset; that counts as unknown.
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
    // Tested before the trial opening, which could block on a FIFO.
    if (exists && !fs::is_regular_file(status)) return "it is not a regular file";
    if (!exists) {
        // Made absolute first, because a bare name such as "out.txt" has an empty parent path.
        const fs::path folder = fs::absolute(path, error).parent_path();
        if (!fs::is_directory(folder, error)) return "there is no folder " + folder.string();
    }
    // Opened to append, as the recorder does; one made only to see is removed.
    const bool opened = std::ofstream(path, std::ios::binary | std::ios::app).is_open();
    // A file that was there before stays, its contents untouched by append mode.
    if (!exists) fs::remove(path, error);
    return opened ? std::string() : "it cannot be opened for writing";
}

std::optional<std::size_t> terminalWidth() {
    if (const std::optional<std::string> columns = host::environment("COLUMNS")) {
        std::size_t width = 0;
        const char* end = columns->data() + columns->size();
        const auto [stop, error] = std::from_chars(columns->data(), end, width);
        // The whole value must be digits: "120" is taken, while "120x" stops early and "0" is no
        // width, so both fall through to the terminal.
        if (error == std::errc() && stop == end && width > 0) return width;
    }
    return host::isTerminal(stdout) ? consoleWidth() : std::nullopt;
}

}  // namespace tessal::tool
