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
    CallConsole* exportsCall = nullptr;  // the call whose export is running, when it has a sink
    std::string pending;                 // the sink's line so far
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

// The call of this thread whose text goes to a sink of its own, or null.
thread_local CallConsole* thisThreadsCall = nullptr;

// Passes every whole line of `pending` to the sink and keeps the rest. A line leaves
// `pending` as the sink is entered, so that it is passed once, also when the sink's thread
// is cancelled inside it (or it throws): the lines after it wait for the next write.
void passLines(std::string& pending, LineSink sink, void* user) {
    std::size_t start = 0;
    struct Passing {  // on every way out, the lines passed leave `pending`
        std::string& pending;
        const std::size_t& start;
        bool outerInSink;
        ~Passing() {
            pending.erase(0, start);
            inSink = outerInSink;
        }
    } passing{pending, start, std::exchange(inSink, true)};
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;) {
        const std::size_t from = start;
        start = end + 1;
        std::size_t size = end - from;
        if (size > 0 && pending[end - 1] == '\r') --size;
        sink(user, pending.data() + from, size);
    }
}

void passLines(Console& state) { passLines(state.pending, state.sink, state.user); }

}  // namespace

void consoleWrite(std::string_view text) {
    if (inSink) {
        // Written inside the sink (its callback called the library, which refused the call
        // with a line): to standard output, past the sink that is running, and without
        // waiting for the lock this thread holds.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    CallConsole* const call = thisThreadsCall != nullptr ? thisThreadsCall : state.exportsCall;
    if (call != nullptr) {
        call->pending_.append(text);
        passLines(call->pending_, call->sink_, call->user_);
        return;
    }
    if (state.sink == nullptr || state.exportsRunning > 0) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    state.pending.append(text);
    passLines(state);
}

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
    outer_ = std::exchange(state.exportsCall,
                           thisThreadsCall != nullptr ? thisThreadsCall : state.exportsCall);
}

ExportConsole::~ExportConsole() {
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    --state.exportsRunning;
    state.exportsCall = outer_;
}

CallConsole::CallConsole(LineSink sink, void* user)
    : sink_(sink), user_(user), outer_(thisThreadsCall) {
    if (sink_ != nullptr) thisThreadsCall = this;
}

CallConsole::~CallConsole() {
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    thisThreadsCall = outer_;
    if (state.exportsCall == this) state.exportsCall = nullptr;
}

void CallConsole::endLine() {
    if (sink_ == nullptr || pending_.empty()) return;
    Console& state = console();
    std::lock_guard<std::mutex> hold(state.lock);
    // Passed as it stands, with no line feed added: nothing here allocates.
    std::size_t size = pending_.size();
    if (pending_[size - 1] == '\r') --size;
    const bool outerInSink = std::exchange(inSink, true);
    struct Passed {  // also when the sink's thread is cancelled inside it
        std::string& pending;
        bool outerInSink;
        ~Passed() {
            pending.clear();
            inSink = outerInSink;
        }
    } passed{pending_, outerInSink};
    sink_(user_, pending_.data(), size);
}

}  // namespace tessal::platform
