#include "tools/tessal/system.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// The C runtime's descriptor functions under the POSIX names the console capture uses.
#define close _close
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define lseek _lseek
#define open _open
#define read _read
#define O_RDONLY _O_RDONLY
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessal::tool {

namespace {
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
}  // namespace

#if defined(_WIN32)

std::optional<LoadedLibrary> LoadedLibrary::load(const std::string& path, std::string& error) {
    HMODULE handle = LoadLibraryA(path.c_str());
    if (handle != nullptr) return LoadedLibrary(handle);
    char text[512] = {};
    const DWORD code = GetLastError();
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    error = text[0] != '\0' ? text : "Windows error " + std::to_string(code);
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    return std::nullopt;
}

void* LoadedLibrary::entryPoint(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool isLoadedAs(const char* fileName) { return GetModuleHandleA(fileName) != nullptr; }

std::optional<std::string> searchFinds(const char* fileName) {
    const HMODULE handle = LoadLibraryA(fileName);
    if (handle == nullptr) return std::nullopt;
    std::vector<char> path(MAX_PATH);
    while (GetModuleFileNameA(handle, path.data(), static_cast<DWORD>(path.size())) == path.size())
        path.resize(path.size() * 2);
    FreeLibrary(handle);
    return std::string(path.data());
}

void setEnvironment(const char* name, const std::string& value) {
    // The C runtime keeps a copy of its own beside the process's.
    SetEnvironmentVariableA(name, value.c_str());
    _putenv((std::string(name) + "=" + value).c_str());
}

std::string programFolder() {
    std::vector<char> path(MAX_PATH);
    while (GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size())) == path.size())
        path.resize(path.size() * 2);
    return std::filesystem::path(path.data()).parent_path().string();
}

namespace {

constexpr char kNullDevice[] = "NUL";

// A new temporary file, deleted when its last descriptor closes; -1 on failure.
int temporaryDescriptor() {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "tsl", 0, name) == 0)
        return -1;
    return _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_TRUNC);
}

}  // namespace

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

#else

std::optional<LoadedLibrary> LoadedLibrary::load(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) return LoadedLibrary(handle);
    const char* text = dlerror();
    error = text != nullptr ? text : "unknown error";
    return std::nullopt;
}

void* LoadedLibrary::entryPoint(const char* name) const { return dlsym(handle_, name); }

bool isLoadedAs(const char* fileName) {
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);  // the reference just taken
    return handle != nullptr;
}

std::optional<std::string> searchFinds(const char* fileName) {
    void* handle = dlopen(fileName, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    std::string path;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) path = map->l_name;
    dlclose(handle);
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

void setEnvironment(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

std::string programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

namespace {

constexpr char kNullDevice[] = "/dev/null";

// A new temporary file, already unlinked; -1 on failure.
int temporaryDescriptor() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return -1;
    // The duplicate keeps the file open after the stream is closed.
    const int descriptor = dup(fileno(file));
    std::fclose(file);
    return descriptor;
}

}  // namespace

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

#endif

ConsoleCapture::ConsoleCapture() : captured_(temporaryDescriptor()) {
    if (captured_ < 0) return;
    std::fflush(stdout);
    std::cout.flush();
    savedOutput_ = dup(fileno(stdout));
    dup2(captured_, fileno(stdout));
    const int nothing = open(kNullDevice, O_RDONLY);
    if (nothing >= 0) {
        savedInput_ = dup(fileno(stdin));
        dup2(nothing, fileno(stdin));
        close(nothing);
    }
}

std::string ConsoleCapture::finish() {
    if (captured_ < 0) return {};
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedOutput_, fileno(stdout));
    close(savedOutput_);
    if (savedInput_ >= 0) {
        dup2(savedInput_, fileno(stdin));
        close(savedInput_);
        std::clearerr(stdin);
    }
    std::string text;
    lseek(captured_, 0, SEEK_SET);
    char buffer[4096];
    for (auto n = read(captured_, buffer, sizeof buffer); n > 0;
         n = read(captured_, buffer, sizeof buffer))
        text.append(buffer, static_cast<std::size_t>(n));
    close(captured_);
    captured_ = -1;
    return text;
}

ConsoleCapture::~ConsoleCapture() { finish(); }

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

}  // namespace tessal::tool
