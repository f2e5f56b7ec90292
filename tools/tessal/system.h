#pragma once

// What the tool needs of the operating system beyond loading libraries and catching what a
// call writes, its own folder and the environment (platform/host.h): paths, and turning GBK
// text into UTF-8 for the terminal.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace tessal::tool {

// The path of `file` in `folder`, whether such a file exists, and a path as an absolute
// one.
std::string joinPath(const std::string& folder, const std::string& file);
bool fileExists(const std::string& path);
std::string absolutePath(const std::string& path);

// Why a file at `path` could not be written (appended to), or empty when it can: not a
// regular file, a folder that does not exist, or no permission.
std::string whyNotWritable(const std::string& path);

// GBK (code page 936) text as UTF-8; a byte sequence that is no GBK character becomes
// U+FFFD.
std::string gbkToUtf8(const std::string& gbk);

// Writes `text` to `stream` and flushes it.
void write(std::FILE* stream, const std::string& text);

// Lets the terminal show UTF-8 (a Windows console starts in its own code page).
void prepareTerminal();

// The width of the lines the output goes to: $COLUMNS when it is a positive number, else
// the terminal's when standard output is one; none for a file or a pipe.
std::optional<std::size_t> terminalWidth();

}  // namespace tessal::tool
