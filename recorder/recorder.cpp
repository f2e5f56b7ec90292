#include "recorder/recorder.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host.h"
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
            file_.reset();
        }
        if (library_ != nullptr) os::unload(library_);
    }

    // Whether calls can be recorded; the first time, loads the vendor and opens the file.
    bool ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!tried_) {
            tried_ = true;
            fail(open());
        }
        return problem_.empty();
    }
    const std::string& problem() const { return problem_; }

    // Appends a line; false once the recording has failed (this write or an earlier one),
    // and then every later call fails as if the file could not be opened.
    bool write(const recording::Line& line) {
        const std::string text = recording::toLine(line);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!problem_.empty() || file_ == nullptr) return false;
        std::string error;
        if (file_->append(text, error)) return true;
        fail("cannot write " + path_ + ": " + error);
        return false;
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
    // Called with the lock held.
    void fail(std::string problem) {
        if (problem.empty() || !problem_.empty()) return;
        problem_ = std::move(problem);
        std::fprintf(stderr, "tessal recorder: cannot record: %s\n", problem_.c_str());
    }

    // Empty when ready, else why not.
    std::string open() {
        const std::optional<std::string> path = host::environment(kVendorVariable);
        const std::optional<std::string> file = host::environment(kFileVariable);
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

        // Relative to a working directory that the login retries change.
        if (!os::isFullPath(*file))
            return std::string(kFileVariable) + " is no full path: " + *file;
        return openFile(*file);
    }

    // Appended to: one recording can hold several runs, by one process after another or
    // at the same time. A new file starts with the header; a file of anything else is
    // left alone.
    std::string openFile(const std::string& path) {
        std::string error;
        auto file = std::make_unique<host::AppendFile>(path, error);
        if (!file->open()) return "cannot open " + path + ": " + error;
        const std::string start = file->start(256);
        const std::string firstLine = start.substr(0, start.find('\n'));
        if (start.empty()) {
            if (!file->append(recording::headerLine(), error))
                return "cannot write " + path + ": " + error;
        } else if (!recording::isHeaderLine(firstLine)) {
            return "cannot record into " + path + ": it is not empty and no recording";
        }
        path_ = path;
        file_ = std::move(file);
        return {};
    }

    std::mutex mutex_;
    bool tried_ = false;
    std::string problem_;
    void* library_ = nullptr;
    std::string path_;
    std::unique_ptr<host::AppendFile> file_;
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
    // Written first: events and what the adapter asks while handling each (its error
    // text) stay in the order they happened.
    recorder().write(Event{message != nullptr ? std::optional<EQMSG>(*message) : std::nullopt});
    const EQCallback forward = adapterCallback.load();
    return forward != nullptr ? forward(message, userData) : 0;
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
    // A call that was not recorded fails: a recording that silently lacks it would fail a
    // replay later, far from the cause.
    return r.write(c) ? c.status : kCannotRecord;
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
    return r.write(c) ? c.status : kCannotRecord;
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
    return r.write(c) ? text : r.problem().c_str();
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
