#pragma once

// What the tool needs of the operating system: loading libraries, the tool's own folder,
// catching what a call writes to standard output, and turning GBK text into UTF-8.

#include <optional>
#include <string>

namespace tessal::tool {

// A library loaded for good (the tool never unloads one).
class LoadedLibrary {
public:
    // Loads `path`; a plain file name goes through the system's ordinary library search.
    // Sets `error` to the system's explanation on failure.
    static std::optional<LoadedLibrary> load(const std::string& path, std::string& error);

    void* entryPoint(const char* name) const;

private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// Whether a library that answers to `fileName` (a plain file name) is loaded: the one
// that loading by that name would give.
bool isLoadedAs(const char* fileName);

// The file that loading `fileName` through the system's ordinary library search loads, if
// any: loaded to see, then unloaded.
std::optional<std::string> searchFinds(const char* fileName);

// Sets a variable of the process's environment, as every module of it sees it.
void setEnvironment(const char* name, const std::string& value);

// The folder that holds the running program.
std::string programFolder();

// The path of `file` in `folder`, whether such a file exists, and a path as an absolute
// one.
std::string joinPath(const std::string& folder, const std::string& file);
bool fileExists(const std::string& path);
std::string absolutePath(const std::string& path);

// While alive, whatever the process writes to its standard output (through the C library
// or the standard streams, from any module) goes into a temporary file, and its standard
// input reads nothing, so a library that waits for a key press does not wait.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Ends the capture and returns what was written.
    std::string finish();

private:
    int savedOutput_ = -1;
    int captured_ = -1;
    int savedInput_ = -1;
};

// GBK (code page 936) text as UTF-8; a byte sequence that is no GBK character becomes
// U+FFFD.
std::string gbkToUtf8(const std::string& gbk);

// Lets the terminal show UTF-8 (a Windows console starts in its own code page).
void prepareTerminal();

}  // namespace tessal::tool
