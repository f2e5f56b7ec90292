// Forward mode of the host-facing library: every call goes to the real vendor library,
// loaded by its full path beside this library that answers to the same name, and is
// written to a recording. Named as the vendor to record, this library records its own
// market.

#include <filesystem>
#include <tuple>
#include <type_traits>

#include "binding/entry_points.h"
#include "platform/host.h"
#include "sim/backend.h"

#if defined(SIM_STATIC_CONTROL)

// This library's own entry point, to tell it from the real vendor library.
extern "C" int EQ_CALL start(EQLOGININFO* login, const char* options, EQLogCallback log);

namespace sim::engine {
namespace {

constexpr const char* kVendorVariable = variables::kRecordVendor;
constexpr const char* kFileVariable = variables::kRecordFile;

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

    using Backend::answer;

#define TESSAL_VENDOR_ENTRY_POINT(returnType, name, params, args)                  \
    Answer answer(const entry::name& call, const rec::Call& recorded) override {   \
        if (ready() && market_ != nullptr) return market_->answer(call, recorded); \
        return forwarded(&tessal::binding::EntryPoints::name, call);               \
    }
#define TESSAL_VENDOR_UNUSED_ENTRY_POINT(name)
#include "binding/entry_points.def"

    std::optional<int> release(void* record) override {
        if (!ready()) return statuses::kCannotRecord;
        if (market_ != nullptr) return market_->release(record);
        return vendor_.releasedata(record);
    }

private:
    // The call made of the real vendor library's entry point. The login record goes to the
    // vendor untouched, a query's record is the vendor's own, and the vendor reports events
    // to the engine, which records them for the adapter.
    template <class EntryPoint, class Call>
    Answer forwarded(EntryPoint tessal::binding::EntryPoints::*entryPoint, Call call) {
        Answer answer;
        if (!ready()) {
            answer.status = statuses::kCannotRecord;
            if constexpr (std::is_same_v<Call, entry::geterrstring>) {
                const auto& [code, language] = call.arguments;
                answer.text = code == statuses::kCannotRecord ? tap_.problem().c_str() : "";
            }
            return answer;
        }
        if constexpr (std::is_same_v<Call, entry::setcallback>) {
            EQCallback& callback = std::get<EQCallback>(call.arguments);
            if (callback != nullptr) callback = relayEvent;
        }
        if constexpr (std::is_same_v<typename Call::Returned, const char*>) {
            answer.text = std::apply(vendor_.*entryPoint, call.arguments);
        } else {
            answer.status = std::apply(vendor_.*entryPoint, call.arguments);
        }
        return answer;
    }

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
        const char* missing = tessal::binding::bindEntryPoints(vendor_, [this](const char* name) {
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
    tessal::binding::EntryPoints vendor_;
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
