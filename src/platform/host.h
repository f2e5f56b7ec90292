#pragma once

// What the project's own programs need of the operating system as hosts of the adapter and
// of the vendor library: the tests, the tool, the benchmarks, the fuzz targets and the
// recorder. Loading a library by file name or path and finding its entry points, and
// sending a standard stream into a temporary file (or elsewhere) and reading it back.
// Built on the library's platform layer; never part of the adapter.

#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tessal::host {

// Loads `fileOrPath`: a plain file name through the system's ordinary library search, a
// path as that file (on Windows its own DLLs looked for beside it first). Null on failure,
// with `error`, when given, set to the system's explanation.
platform::LibraryHandle loadLibrary(const std::string& fileOrPath, std::string* error = nullptr);

// A library loaded by file name or path, unloaded when destroyed unless kept.
class Library {
public:
    explicit Library(const std::string& fileOrPath) : handle_(loadLibrary(fileOrPath, &error_)) {}
    ~Library() { unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Why the load failed.
    const std::string& error() const { return error_; }

    // The entry point `name` as a function pointer of type Function; null when it has none.
    template <class Function>
    Function entryPoint(const char* name) const {
        return reinterpret_cast<Function>(platform::findEntryPoint(handle_, name));
    }

    // The full path of the file that was loaded; empty when it cannot be told.
    std::string file() const;

    // Drops this load now.
    void unload();
    // Leaves the library loaded for the rest of the process.
    void keep() { handle_ = nullptr; }

private:
    std::string error_;  // before handle_: the load sets it
    platform::LibraryHandle handle_;
};

// Whether a library that answers to `fileName` (a plain file name) is loaded in the process.
bool isLoaded(const char* fileName);

// Drops every load of the library that answers to `fileName`; how many there were.
int unloadEveryLoad(const char* fileName);

#if defined(_WIN32)
// The module that holds `address`, without taking a load of it; null when none does.
platform::LibraryHandle libraryHolding(const void* address);
#endif

// A new temporary file of this process's own, open for reading and writing in binary and
// removed when closed; null when none can be made. Test programs running side by side each
// get their own file.
std::FILE* temporaryFile();

// The null device, open with `mode` ("rb": reads nothing, "wb": takes everything).
std::FILE* nullDevice(const char* mode);

// Whether `stream` is a terminal (a console on Windows).
using platform::isTerminal;

// The folder that holds the running program.
std::string programFolder();

// Sets a variable of the process's environment, as every module of it sees it.
void setEnvironment(const char* name, const std::string& value);

// While alive, the standard stream `stream` (stdin, stdout or stderr) reads from or writes
// to `descriptor`, or `target`, instead, for the whole process: every module, through the
// C library and the C++ standard streams alike. Bytes pass as they are, with no line-end
// translation.
class Redirect {
public:
    Redirect(std::FILE* stream, int descriptor);
    Redirect(std::FILE* stream, std::FILE* target);
    ~Redirect() { restore(); }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

    // A stream to write to what an output `stream` was before, open until the redirect ends.
    std::FILE* original();

    // Ends the redirect; `stream` is again what it was.
    void restore();

private:
    std::FILE* stream_;
    int saved_ = -1;
    std::FILE* original_ = nullptr;
};

// While alive, what the process writes to the standard stream `stream` (stdout or stderr)
// goes into a temporary file.
class Capture {
public:
    explicit Capture(std::FILE* stream);
    ~Capture() { finish(); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // False when no temporary file could be made: then nothing is captured.
    bool capturing() const { return file_ != nullptr; }

    // Ends the capture and returns what was written, byte for byte.
    std::string finish();

private:
    std::FILE* file_;
    std::optional<Redirect> redirect_;
};

// Takes one more load of the library that holds `address`, never dropped: it stays loaded
// through its host's unloads (not through unloadEveryLoad).
void holdLibraryOf(const void* address);

// A variable of the process's environment as it is now (on Windows the process's own, not
// a copy that one C runtime keeps); none when unset.
std::optional<std::string> environment(const char* name);

// A file that whole lines are appended to, by this process and others at the same time:
// each line goes out in one write at the file's end, so lines never interleave.
class AppendFile {
public:
    // Opens or makes the file at `path`; refuses a symbolic link and anything but a
    // regular file (a FIFO, a device), with `error` saying why.
    AppendFile(const std::string& path, std::string& error);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool open() const;
    // The file's first `size` bytes at most.
    std::string start(std::size_t size) const;
    // Appends `bytes` in one write; false, with `error` saying why, when not all went out.
    bool append(const std::string& bytes, std::string& error);

private:
#if defined(_WIN32)
    void* handle_;
#else
    int descriptor_;
#endif
};

}  // namespace tessal::host
