#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace tessal::platform {
namespace {

struct Console {
    std::mutex lock;
    LineSink sink = nullptr;
    void* user = nullptr;
    int exportsRunning = 0;
    std::string pending;  // the sink's line so far
};

// Reset in a forked child: a thread of the parent may have held the lock at the fork. The
// sink stays: the session's own calls tell the child that it cannot use it.
Console& console() {
    static Console state;
    static const bool resetInForkedChild = atForkChild([] {
        const LineSink sink = state.sink;
        void* const user = state.user;
        new (&state) Console;
        state.sink = sink;
        state.user = user;
    });
    static_cast<void>(resetInForkedChild);
    return state;
}

// Whether this thread is inside the sink: the console's lock is held, and the sink must
// not be entered again.
thread_local bool inSink = false;

// Passes every whole line of `pending` to the sink and keeps the rest. A line leaves
// `pending` as the sink is entered, so that it is passed once, also when the sink's thread
// is cancelled inside it (or it throws): the lines after it wait for the next write.
void passLines(Console& state) {
    std::size_t start = 0;
    struct Passing {  // on every way out, the lines passed leave `pending`
        std::string& pending;
        const std::size_t& start;
        bool outerInSink;
        ~Passing() {
            pending.erase(0, start);
            inSink = outerInSink;
        }
    } passing{state.pending, start, std::exchange(inSink, true)};
    for (std::size_t end; (end = state.pending.find('\n', start)) != std::string::npos;) {
        const std::size_t from = start;
        start = end + 1;
        std::size_t size = end - from;
        if (size > 0 && state.pending[end - 1] == '\r') --size;
        state.sink(state.user, state.pending.data() + from, size);
    }
}

enum class Stream { kOutput, kError };

// Standard error's text follows what standard output holds and is written out at once.
void writeStandard(Stream stream, std::string_view text) {
    if (stream == Stream::kOutput) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void writeConsole(Stream stream, std::string_view text) {
    if (inSink) {
        // Written inside the sink (its callback called the library, which refused the call
        // with a line): to the standard stream, past the sink that is running, and without
        // waiting for the lock this thread holds.
        writeStandard(stream, text);
        return;
    }
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.sink == nullptr || state.exportsRunning > 0) {
        writeStandard(stream, text);
        return;
    }
    state.pending.append(text);
    passLines(state);
}

}  // namespace

void consoleWrite(std::string_view text) { writeConsole(Stream::kOutput, text); }

void consoleErrorWrite(std::string_view text) { writeConsole(Stream::kError, text); }

void consolePrintf(const char* format, ...) {
    char small[256];
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    const int size = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (size < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(size) < sizeof small) {
        va_end(again);
        consoleWrite(std::string_view(small, static_cast<std::size_t>(size)));
        return;
    }
    std::string large(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    large.pop_back();
    consoleWrite(large);
}

void consoleFlush() { std::fflush(stdout); }

void consoleEndLine() {
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.sink == nullptr || state.pending.empty()) return;
    state.pending += '\n';
    passLines(state);
}

void setConsoleSink(LineSink sink, void* user) {
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.sink != nullptr && !state.pending.empty()) {
        state.pending += '\n';
        passLines(state);
    }
    state.sink = sink;
    state.user = user;
    state.pending.clear();
}

ExportConsole::ExportConsole() {
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    ++state.exportsRunning;
}

ExportConsole::~ExportConsole() {
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    --state.exportsRunning;
}

}  // namespace tessal::platform
