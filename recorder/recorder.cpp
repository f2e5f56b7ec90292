#include "recorder/recorder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "recorder/real_vendor.h"
#include "recorder/recording.h"
#include "vendor/emquant_api.h"

extern "C" int EQ_CALL start(EQLOGININFO* login, const char* options, EQLogCallback log);

namespace tessal::recorder {
namespace {

using recording::Call;
using recording::Event;

constexpr char kVendorVariable[] = "TESSAL_RECORD_VENDOR";
constexpr char kFileVariable[] = "TESSAL_RECORD_FILE";
// The status of every entry point when the recording cannot be made; geterrstring says why.
constexpr int kCannotRecord = 10000401;

// The real vendor library, the file the calls go to, and what is recorded between two
// lines. Made on the first call, gone when the recorder is unloaded: the real vendor goes
// with it, so that nothing else answers to the vendor's name once the recorder is gone.
class Recorder {
public:
    ~Recorder() {
        {
            // A vendor thread may still report an event: it finds the file gone.
            std::lock_guard<std::mutex> lock(mutex_);
            if (file_ != nullptr) std::fclose(file_);
            file_ = nullptr;
        }
        if (library_ != nullptr) os::unload(library_);
    }

    // Whether calls can be recorded; the first time, loads the vendor and opens the file.
    bool ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!tried_) {
            tried_ = true;
            problem_ = open();
            if (!problem_.empty())
                std::fprintf(stderr, "tessal recorder: cannot record: %s\n", problem_.c_str());
        }
        return problem_.empty();
    }
    const std::string& problem() const { return problem_; }

    void write(const recording::Line& line) {
        const std::string text = recording::toLine(line);
        std::lock_guard<std::mutex> lock(mutex_);
        if (file_ == nullptr) return;
        std::fputs(text.c_str(), file_);
        std::fflush(file_);  // a process that ends abruptly keeps what it recorded
    }

    // The texts the vendor writes to the log callback during start belong to that call.
    void beginLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.clear();
    }
    void addLog(const char* text) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.emplace_back(text != nullptr ? text : "");
    }
    std::vector<std::string> takeLog() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(log_);
    }

    // The real vendor library's entry points, once ready.
    const vendor::EmQuantApi& vendor() const { return vendor_; }

private:
    // Empty when ready, else why not.
    std::string open() {
        const std::optional<std::string> path = os::environment(kVendorVariable);
        const std::optional<std::string> file = os::environment(kFileVariable);
        if (!path || path->empty())
            return std::string(kVendorVariable) + " does not name the vendor library to record";
        if (!file || file->empty())
            return std::string(kFileVariable) + " does not name the file to record into";
        // A name would go through the library search, which finds this library.
        if (!os::isFullPath(*path))
            return std::string(kVendorVariable) + " is no full path: " + *path;
        std::string error;
        library_ = os::loadByPath(*path, error);
        if (library_ == nullptr) return "cannot load " + *path + ": " + error;
        // The adapter needs every entry point: a vendor library that lacks one is not
        // recorded as if it were complete.
        const char* missing = vendor::bindEntryPoints(
            vendor_, [this](const char* name) { return os::entryPoint(library_, name); });
        if (missing != nullptr) return *path + " has no entry point " + missing;
        if (vendor_.start == &::start)
            return std::string(kVendorVariable) + " names the recording library itself";
        os::preferRecorder();

        // Appended to: one recording can hold several runs. A new file starts with the header.
        file_ = std::fopen(file->c_str(), "ab");
        if (file_ == nullptr) return "cannot open " + *file + ": " + std::strerror(errno);
        std::fseek(file_, 0, SEEK_END);
        if (std::ftell(file_) == 0) {
            std::fputs(recording::headerLine().c_str(), file_);
            std::fflush(file_);
        }
        return {};
    }

    std::mutex mutex_;
    bool tried_ = false;
    std::string problem_;
    void* library_ = nullptr;
    std::FILE* file_ = nullptr;
    std::vector<std::string> log_;
    vendor::EmQuantApi vendor_;
};

Recorder& recorder() {
    static Recorder instance;
    return instance;
}

// The adapter's callbacks; the real vendor gets the recorder's, which forward to these.
std::atomic<EQCallback> adapterCallback{nullptr};
std::atomic<EQLogCallback> adapterLog{nullptr};

int EQ_CALL recordEvent(const EQMSG* message, void* userData) {
    // Forwarded first: what the adapter asks while handling it (an error text) comes
    // before the event in the file, so the event line precedes the next call proper.
    const EQCallback forward = adapterCallback.load();
    const int result = forward != nullptr ? forward(message, userData) : 0;
    recorder().write(Event{message != nullptr ? std::optional<EQMSG>(*message) : std::nullopt});
    return result;
}

int EQ_CALL recordLog(const char* text) {
    recorder().addLog(text);
    const EQLogCallback forward = adapterLog.load();
    return forward != nullptr ? forward(text) : 0;
}

std::optional<std::string> textArg(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

Call call(const char* entryPoint, std::vector<std::optional<std::string>> args) {
    Call c;
    c.entryPoint = entryPoint;
    c.args = std::move(args);
    return c;
}

// Forwards a call to the real vendor library with `forward(vendor)` and records it with
// its status and the record it handed out, if any; every call fails when the recording
// cannot be made.
template <class Forward>
int forwardAndRecord(Call c, Forward&& forward, EQDATA** result = nullptr) {
    Recorder& r = recorder();
    if (!r.ready()) return kCannotRecord;
    c.status = forward(r.vendor());
    if (result != nullptr && *result != nullptr) c.record = recording::readRecord(**result);
    r.write(c);
    return c.status;
}

}  // namespace

int setserverlistdir(const char* directory) {
    return forwardAndRecord(
        call("setserverlistdir", {textArg(directory)}),
        [&](const vendor::EmQuantApi& v) { return v.setserverlistdir(directory); });
}

int setcallback(EQCallback callback) {
    return forwardAndRecord(call("setcallback", {}), [&](const vendor::EmQuantApi& v) {
        adapterCallback = callback;
        return v.setcallback(callback != nullptr ? recordEvent : nullptr);
    });
}

int start(EQLOGININFO* login, const char* options, EQLogCallback log) {
    Recorder& r = recorder();
    if (!r.ready()) return kCannotRecord;
    // The login record goes to the vendor untouched; only whether there was one is kept.
    Call c = call("start", {textArg(options)});
    c.login = login != nullptr;
    adapterLog = log;
    r.beginLog();
    c.status = r.vendor().start(login, options, log != nullptr ? recordLog : nullptr);
    c.log = r.takeLog();
    r.write(c);
    return c.status;
}

int stop() {
    return forwardAndRecord(call("stop", {}), [](const vendor::EmQuantApi& v) { return v.stop(); });
}

const char* geterrstring(int code, int language) {
    Recorder& r = recorder();
    if (!r.ready()) return code == kCannotRecord ? r.problem().c_str() : "";
    Call c = call("geterrstring", {std::to_string(code), std::to_string(language)});
    const char* text = r.vendor().geterrstring(code, language);
    c.text = textArg(text);
    r.write(c);
    return text;
}

int csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
        const char* options, EQDATA** result) {
    return forwardAndRecord(
        call("csd", {textArg(codes), textArg(indicators), textArg(startDate), textArg(endDate),
                     textArg(options)}),
        [&](const vendor::EmQuantApi& v) {
            return v.csd(codes, indicators, startDate, endDate, options, result);
        },
        result);
}

int css(const char* codes, const char* indicators, const char* options, EQDATA** result) {
    return forwardAndRecord(
        call("css", {textArg(codes), textArg(indicators), textArg(options)}),
        [&](const vendor::EmQuantApi& v) { return v.css(codes, indicators, options, result); },
        result);
}

int sector(const char* sectorCode, const char* date, const char* options, EQDATA** result) {
    return forwardAndRecord(
        call("sector", {textArg(sectorCode), textArg(date), textArg(options)}),
        [&](const vendor::EmQuantApi& v) { return v.sector(sectorCode, date, options, result); },
        result);
}

int releasedata(void* record) {
    // Handing a record back answers nothing: forwarded, not recorded.
    Recorder& r = recorder();
    if (!r.ready()) return kCannotRecord;
    return r.vendor().releasedata(record);
}

int unused() { return kCannotRecord; }

}  // namespace tessal::recorder
