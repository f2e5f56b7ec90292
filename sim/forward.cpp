// Forward mode of the host-facing library: every call goes to the real vendor library,
// loaded by its full path beside this library that answers to the same name, and is
// written to a recording. Named as the vendor to record, this library records its own
// market.

#include <filesystem>

#include "platform/host.h"
#include "sim/backend.h"
#include "vendor/emquant_api.h"

#if defined(SIM_STATIC_CONTROL)

// This library's own entry point, to tell it from the real vendor library.
extern "C" int EQ_CALL start(EQLOGININFO* login, const char* options, EQLogCallback log);

namespace sim::engine {
namespace {

constexpr char kVendorVariable[] = "TESSAL_RECORD_VENDOR";
constexpr char kFileVariable[] = "TESSAL_RECORD_FILE";

int EQ_CALL relayEvent(const EQMSG* message, void* userData) {
    return reportEvent(message, userData);
}

bool isFullPath(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

#if defined(_WIN32)
// Makes a later load by the vendor's name find this library, not the real vendor library
// loaded beside it: wine gives the module of that name it looked up last, and looking up
// one of this library's own entry points makes it that module.
void preferThisLibrary() {
    if (void* self = tessal::host::libraryHolding(reinterpret_cast<const void*>(&relayEvent)))
        tessal::platform::findEntryPoint(self, "start");
}
#else
// The dynamic loader gives the library of a soname loaded first: this one.
void preferThisLibrary() {}
#endif

// The real vendor library and the recording. Made at the first call, gone when this
// library is unloaded: the real vendor goes with it, so that nothing else answers to the
// vendor's name once this library is gone.
class ForwardBackend : public Backend {
public:
    ~ForwardBackend() override {
        useRecordTap(nullptr);
        if (library_ != nullptr) tessal::platform::unloadLibrary(library_);
    }

    Answer answer(const Request& r) override {
        Answer answer;
        if (!ready()) {
            answer.status = kCannotRecord;
            answer.text = r.code == kCannotRecord ? tap_.problem().c_str() : "";
            return answer;
        }
        if (market_ != nullptr) return market_->answer(r);
        const std::string& name = r.entryPoint();
        const auto arg = [&r](std::size_t i) { return r.texts[i]; };
        const tessal::vendor::EmQuantApi& v = vendor_;
        if (name == "setserverlistdir") answer.status = v.setserverlistdir(arg(0));
        // The vendor reports events to the engine, which records them for the adapter.
        if (name == "setcallback")
            answer.status = v.setcallback(r.callback != nullptr ? relayEvent : nullptr);
        // The login record goes to the vendor untouched.
        if (name == "start") answer.status = v.start(r.login, arg(0), r.log);
        if (name == "stop") answer.status = v.stop();
        if (name == "geterrstring") answer.text = v.geterrstring(r.code, r.language);
        if (name == "csd")
            answer.status = v.csd(arg(0), arg(1), arg(2), arg(3), arg(4), &answer.handedOut);
        if (name == "css") answer.status = v.css(arg(0), arg(1), arg(2), &answer.handedOut);
        if (name == "sector") answer.status = v.sector(arg(0), arg(1), arg(2), &answer.handedOut);
        return answer;
    }

    std::optional<int> release(void* record) override {
        if (!ready()) return kCannotRecord;
        if (market_ != nullptr) return market_->release(record);
        return vendor_.releasedata(record);
    }

private:
    // Whether calls can be forwarded and recorded; the first time, loads the vendor and
    // opens the file.
    bool ready() {
        if (!tried_) {
            tried_ = true;
            if (std::string problem = open(); !problem.empty()) {
                tap_.fail(std::move(problem));
            } else {
                useRecordTap(&tap_);
            }
        }
        return tap_.problem().empty();
    }

    // Empty when ready, else why not.
    std::string open() {
        const std::optional<std::string> path = tessal::host::environment(kVendorVariable);
        const std::optional<std::string> file = tessal::host::environment(kFileVariable);
        if (!path || path->empty())
            return std::string(kVendorVariable) + " does not name the vendor library to record";
        if (!file || file->empty())
            return std::string(kFileVariable) + " does not name the file to record into";
        // A name would go through the library search, which finds this library.
        if (!isFullPath(*path)) return std::string(kVendorVariable) + " is no full path: " + *path;
        std::string error;
        // A load by full path maps that file even while a library of the same name (this
        // one) is loaded; on Linux local, so its symbols never stand in for this one's.
        library_ = tessal::host::loadLibrary(*path, &error);
        if (library_ == nullptr) return "cannot load " + *path + ": " + error;
        // The adapter needs every entry point: a vendor library that lacks one is not
        // recorded as if it were complete.
        const char* missing = tessal::vendor::bindEntryPoints(vendor_, [this](const char* name) {
            return tessal::platform::findEntryPoint(library_, name);
        });
        if (missing != nullptr) return *path + " has no entry point " + missing;
        if (vendor_.start == &::start) {
            // This library itself: no other vendor to forward to, so its market answers,
            // recorded.
            tessal::platform::unloadLibrary(library_);
            library_ = nullptr;
            market_ = &marketBackend();
        } else {
            preferThisLibrary();
        }
        // Relative to a working directory that the login retries change.
        if (!isFullPath(*file)) return std::string(kFileVariable) + " is no full path: " + *file;
        return tap_.open(*file);
    }

    bool tried_ = false;
    void* library_ = nullptr;
    Backend* market_ = nullptr;  // recording this library's own market
    tessal::vendor::EmQuantApi vendor_;
    RecordTap tap_;
};

}  // namespace

Backend* forwardBackend() {
    static const bool chosen = [] {
        const auto set = [](const char* name) {
            const std::optional<std::string> value = tessal::host::environment(name);
            return value && !value->empty();
        };
        return set(kVendorVariable) || set(kFileVariable);
    }();
    static ForwardBackend backend;
    return chosen ? &backend : nullptr;
}

}  // namespace sim::engine

#else

namespace sim::engine {

// The tests' simulator is what the host-facing library forwards to in the recording tests:
// it never forwards itself.
Backend* forwardBackend() { return nullptr; }

}  // namespace sim::engine

#endif
