#pragma once

// What the library needs of the operating system: loading a library by file name and
// binding its entry points (and why a load failed), the working directory, whether standard input
// is a terminal, clearing a secret, and the 64-bit integer print format. This is the only part of
// the library that includes an operating-system header.

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <string>

namespace tessal::platform {

using LibraryHandle = void*;

// Loads a library by its file name; null on failure. A library of that name already loaded
// in the process is taken first. Then Linux uses the system's search, which never looks in
// the working directory; Windows looks in the host program's folder, then in the absolute
// folders of PATH, never in the working directory, and loads the file by its full path, its
// own dependencies from its folder and the system's, never from the working directory.
LibraryHandle loadLibrary(const char* fileName);

// Why the last load on this thread failed, as the system explains it (one line, no line
// end); never empty.
std::string lastLoadFailure();

// The address of entry point `name` of a loaded library; null when it has none.
void* findEntryPoint(LibraryHandle library, const char* name);

// Drops one load of the library.
void unloadLibrary(LibraryHandle library);

// Keeps the library that holds this code loaded for the rest of the process, whatever
// unloads its host makes: once the vendor holds callbacks into it, unmapping it would leave
// the vendor calling into nothing (the C interface library pins itself as it loads). Only
// the first call does anything.
void pinThisLibrary();

// Has `reset` run in the child of every later fork of the process, as fork returns there
// (pthread_atfork; Windows has no fork, and nothing is registered). For the library's own
// locks: a lock that another thread held at the fork would never be released in the
// child, which has only the forking thread. True once registered.
bool atForkChild(void (*reset)());

// Changes the process's working directory; false when that failed.
bool changeDirectory(const char* path);

// The process's working directory as an absolute path; empty when it cannot be read.
std::string currentDirectory();

// Whether `stream` is a terminal (a console on Windows). For standard input, only then is
// someone there to answer a prompt.
bool isTerminal(std::FILE* stream);
inline bool standardInputIsTerminal() { return isTerminal(stdin); }

#if defined(_WIN32)
// The folder of the host program; empty when it cannot be told. The library looks there
// first for the vendor library.
std::wstring programFolder();
#endif

// Zeroes `size` bytes at `bytes` with a write the compiler may not drop, although nothing
// reads them afterwards: for a secret that must not outlive its use.
void clearSecret(void* bytes, std::size_t size) noexcept;

// printf conversions for 64-bit integers: the platform C runtime's spelling, giving the
// ordinary decimal text on every platform.
inline constexpr char kInt64Conversion[] = PRId64;
inline constexpr char kUInt64Conversion[] = PRIu64;

}  // namespace tessal::platform
