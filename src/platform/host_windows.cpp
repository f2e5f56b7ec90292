#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host_descriptors.h"

namespace tessal::host {

platform::LibraryHandle loadLibrary(const std::string& fileOrPath, std::string* error) {
    HMODULE library = nullptr;
    if (fileOrPath.find_first_of("\\/") != std::string::npos) {
        // A path: its own DLLs are looked for beside it first; then, for a library that
        // relies on them being beside the program, in the ordinary places.
        library = LoadLibraryExA(fileOrPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (library == nullptr) library = LoadLibraryA(fileOrPath.c_str());
    if (library == nullptr && error != nullptr) *error = platform::lastLoadFailure();
    return library;
}

std::string Library::file() const {
    if (handle_ == nullptr) return {};
    std::vector<char> path(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameA(static_cast<HMODULE>(handle_), path.data(),
                                        static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    return std::string(path.data(), length);
}

bool isLoaded(const char* fileName) { return GetModuleHandleA(fileName) != nullptr; }

int unloadEveryLoad(const char* fileName) {
    int loads = 0;
    while (HMODULE library = GetModuleHandleA(fileName)) {
        if (!FreeLibrary(library)) break;  // a pinned module stays
        ++loads;
    }
    return loads;
}

platform::LibraryHandle libraryHolding(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCSTR>(address), &module);
    return module;
}

std::FILE* temporaryFile() {
    // The C runtime's tmpfile() draws names from a sequence that every process starts
    // alike, so programs running side by side could share one file. The system makes a
    // name unique when it creates the file.
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "tsl", 0, name) == 0)
        return nullptr;
    const int descriptor = _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_TRUNC);
    if (descriptor < 0) {
        DeleteFileA(name);
        return nullptr;
    }
    std::FILE* file = descriptors::openStream(descriptor, "w+b");
    if (file == nullptr) descriptors::close(descriptor);
    return file;
}

std::FILE* nullDevice(const char* mode) { return std::fopen("NUL", mode); }

// In the system's code page, as the "A" calls take paths; a character it lacks becomes "?".
std::string programFolder() {
    const std::wstring folder = platform::programFolder();
    if (folder.empty()) return {};
    const int size = static_cast<int>(folder.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, folder.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, folder.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

void setEnvironment(const char* name, const std::string& value) {
    // The C runtime keeps a copy of its own beside the process's.
    SetEnvironmentVariableA(name, value.c_str());
    _putenv((std::string(name) + "=" + value).c_str());
}

namespace descriptors {

int of(std::FILE* stream) { return _fileno(stream); }
int duplicate(int descriptor) { return _dup(descriptor); }

void duplicateOnto(int descriptor, int onto) { _dup2(descriptor, onto); }
void passBytesAsTheyAre(int descriptor) { _setmode(descriptor, _O_BINARY); }

void close(int descriptor) { _close(descriptor); }
std::FILE* openStream(int descriptor, const char* mode) { return _fdopen(descriptor, mode); }

}  // namespace descriptors

void holdLibraryOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<const char*>(address),
                       &module);
}

std::optional<std::string> environment(const char* name) {
    std::vector<char> value(1024);
    for (;;) {
        const DWORD size =
            GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (size == 0) return std::nullopt;
        if (size < value.size()) return std::string(value.data(), size);
        value.resize(size);
    }
}

namespace {
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}
}  // namespace

AppendFile::AppendFile(const std::string& path, std::string& error)
    : handle_(INVALID_HANDLE_VALUE) {
    // Append access only: the system then writes each WriteFile at the file's end as one.
    // The reparse point itself is opened, never what a link points at.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = systemMessage(GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        error = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "it is a symbolic link"
                                                                       : "it is no regular file";
        CloseHandle(file);
        return;
    }
    handle_ = file;
}

AppendFile::~AppendFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool AppendFile::open() const { return handle_ != INVALID_HANDLE_VALUE; }

std::string AppendFile::start(std::size_t size) const {
    std::string bytes(size, '\0');
    OVERLAPPED at{};
    DWORD read = 0;
    if (!ReadFile(handle_, bytes.data(), static_cast<DWORD>(size), &read, &at)) read = 0;
    bytes.resize(read);
    return bytes;
}

bool AppendFile::append(const std::string& bytes, std::string& error) {
    DWORD written = 0;
    if (WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size())
        return true;
    error = written == 0 ? systemMessage(GetLastError()) : "the file took only part of a line";
    return false;
}

}  // namespace tessal::host
