#pragma once

// The frame every data export runs in: log in to the vendor by the export's
// cascade, run the family's body, log out on the exits the export logs out on,
// and turn any exception into the export's catch-all line and kUnexpectedError. Calls are
// served one at a time, whatever threads they come from.

#include <cstdio>
#include <mutex>
#include <new>
#include <optional>

#include "api/forced_unwind.h"
#include "binding/login.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::api {

using binding::LoginCascade;

// Which exits after a successful login log out of the vendor and unload the library.
enum class LogsOut {
    kOnFailureExits,
    kOnEveryExit,
    kNever,
};

struct ExportFrame {
    const char* catchAllLine;
    LoginCascade cascade;  // also whether the export takes a server-list directory
    bool pauseOnBindFailure;
    LogsOut logsOut;
};

// A _Path export runs its base export's frame, except that it hands the vendor a
// server-list directory instead of the base's cascade and never logs out.
constexpr ExportFrame pathVariant(const ExportFrame& base, const char* catchAllLine) {
    return {catchAllLine, LoginCascade::kWithServerList, base.pauseOnBindFailure, LogsOut::kNever};
}

// Every data export's frame, in one table.
namespace frames {
inline constexpr ExportFrame kOptionData{TESSAL_CATCH_ALL_LINE("get_OptionData_FromChoice"),
                                         LoginCascade::kWithDirectoryRetries, false,
                                         LogsOut::kOnFailureExits};
inline constexpr ExportFrame kConvertibleBondData{
    TESSAL_CATCH_ALL_LINE("get_ConvertibleBondData_FromChoice"), LoginCascade::kTwoAttempts, true,
    LogsOut::kOnEveryExit};
inline constexpr ExportFrame kEachConvertibleBond{
    TESSAL_CATCH_ALL_LINE("update_EachConvertibleBond_FromChoice"), LoginCascade::kTwoAttempts,
    true, LogsOut::kOnFailureExits};
inline constexpr ExportFrame kEquityCloseData{
    TESSAL_CATCH_ALL_LINE("get_EquityCloseData_FromChoice"), LoginCascade::kWithDirectoryRetries,
    false, LogsOut::kOnFailureExits};
inline constexpr ExportFrame kSpecificEquityCloseData{
    TESSAL_CATCH_ALL_LINE("get_SpecificEquityCloseData_FromChoice"),
    LoginCascade::kWithDirectoryRetries, false, LogsOut::kOnFailureExits};

inline constexpr ExportFrame kOptionDataPath =
    pathVariant(kOptionData, TESSAL_CATCH_ALL_LINE("get_OptionData_FromChoice_Path"));
inline constexpr ExportFrame kConvertibleBondDataPath = pathVariant(
    kConvertibleBondData, TESSAL_CATCH_ALL_LINE("get_ConvertibleBondData_FromChoice_Path"));
inline constexpr ExportFrame kEachConvertibleBondPath = pathVariant(
    kEachConvertibleBond, TESSAL_CATCH_ALL_LINE("update_EachConvertibleBond_FromChoice_Path"));
}  // namespace frames

inline bool logsOutAfter(LogsOut logsOut, int status) {
    switch (logsOut) {
        case LogsOut::kOnEveryExit: return true;
        case LogsOut::kOnFailureExits: return status != kOk;
        case LogsOut::kNever: return false;
    }
    return false;
}

// Held by every data call for the whole of it: a call rebinds the process-wide entry-point
// table, may change the working directory, and stops and unloads the one vendor login that
// all calls share, also those of the other library of this build in the process
// (binding/login.h). The vendor's callbacks take no lock: the vendor may enter them inside a
// query, on the calling thread. A forked child finds it free: the thread that held it in the
// parent does not exist there. (Only the vendor could fork inside a call, and its child runs
// another program: the forking thread never goes on to release it.)
inline std::mutex& dataCallLock() {
    static std::mutex& lock = binding::dataCallLock();
    static const bool freeInForkedChild = platform::atForkChild([] { new (&lock) std::mutex; });
    static_cast<void>(freeInForkedChild);
    return lock;
}

struct NoCleanup {
    void operator()() const {}
};

// Runs `body` (returning kOk or the family's failure status) in the frame of the export
// whose row is `frame`. The credentials hold a server-list directory exactly when the row's
// cascade hands one over. `onCatchAll` runs in the catch-all before it returns
// kUnexpectedError. No exception leaves it; only a cancelled thread's unwinding passes.
template <const ExportFrame& frame, class Body, class OnCatchAll = NoCleanup>
TESSAL_CATCHES_FORCED_UNWIND int runDataExport(
    const binding::Credentials<frame.cascade>& credentials, Body&& body,
    OnCatchAll&& onCatchAll = {}) {
    // Held through the catch-all too, so that its line follows the call's own output.
    std::unique_lock<std::mutex> serving(dataCallLock(), std::defer_lock);
    // An export writes to standard output also while a session's lines go elsewhere; from
    // when it is served, so that a session's call served meanwhile keeps its own.
    std::optional<platform::ExportConsole> toStandardOutput;
    try {
        // The adapter's export called from the C interface library's line callback: the
        // C interface refuses its own calls there before they come here.
        if (binding::insideLineCallback()) {
            platform::consoleWrite("an export called from inside a session's line callback "
                                   "is refused\n");
            platform::consoleWrite(frame.catchAllLine);
            return kUnexpectedError;
        }
        serving.lock();
        toStandardOutput.emplace();
        binding::VendorLogin login;
        const Status opened = login.open(credentials, frame.pauseOnBindFailure);
        if (opened != kOk) return opened;

        const int status = body();
        if (logsOutAfter(frame.logsOut, status)) login.close();
        return status;
    }
    // The host cancelled this thread inside the call: its unwinding goes on to end the
    // thread, freeing the lock and the vendor's records on its way.
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
        platform::consoleWrite(frame.catchAllLine);
        onCatchAll();
        return kUnexpectedError;
    }
}

}  // namespace tessal::api
