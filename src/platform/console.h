#pragma once

// Where the library's console text goes: standard output, as the exports write it, the
// line sink of the session that is open, or the sink of a call that has one (CallConsole).
// Every line the library writes passes here.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessal::platform {

// Receives one line: its bytes without the line feed, and without a carriage return before
// it.
using LineSink = void (*)(void* user, const char* line, std::size_t size);

// Writes `text` to the console: to standard output, or, while a sink is set and no export
// is running, into the sink's line. Text written by the sink's own thread while the sink
// runs goes to standard output: the sink is never entered from inside itself.
void consoleWrite(std::string_view text);
// consoleWrite of the printf text.
void consolePrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Writes standard output's buffer out (std::endl's flush); a sink's lines need none.
void consoleFlush();

// Text written without a line feed since the sink's last line is passed as a line now.
void consoleEndLine();

// Sets the session's sink (a null `sink` clears it): lines go there from now until it is
// cleared, from any thread, one at a time, each once (also when the sink throws or its
// thread is cancelled inside it).
void setConsoleSink(LineSink sink, void* user);

class CallConsole;

// While alive, the calling export's text goes to standard output whatever session sink is
// set (an export writes where the exports always write), or to the sink of the call that
// the calling thread is in (CallConsole), as does text written meanwhile from any thread.
class ExportConsole {
public:
    ExportConsole();
    ~ExportConsole();
    ExportConsole(const ExportConsole&) = delete;
    ExportConsole& operator=(const ExportConsole&) = delete;

private:
    CallConsole* outer_;
};

// While alive, the text of the calling thread's call goes to `sink` instead of where it
// would go: what the thread writes, and what any thread writes while an export runs in the
// call. One line at a time, each once, as for the session's sink. A null `sink` changes
// nothing. Nothing reaches the sink once the destructor has run.
class CallConsole {
public:
    CallConsole(LineSink sink, void* user);
    ~CallConsole();
    CallConsole(const CallConsole&) = delete;
    CallConsole& operator=(const CallConsole&) = delete;

    // Text written without a line feed since the last line is passed as a line now.
    void endLine();

private:
    friend class ExportConsole;
    friend void consoleWrite(std::string_view text);
    LineSink sink_;
    void* user_;
    std::string pending_;  // the line so far
    CallConsole* outer_;
};

}  // namespace tessal::platform
