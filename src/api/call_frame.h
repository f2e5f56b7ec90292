#pragma once

// The frame every data export runs in: open a vendor session by the export's login
// cascade, run the family's body, close the session on the exits the export closes on,
// and turn any exception into the export's catch-all line and -888. Calls are served one at
// a time, whatever threads they come from.

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "vendor/session.h"

namespace tessal::api {

enum class LoginCascade {
    kWithDirectoryRetries,  // default file, account and password, then two working directories
    kTwoAttempts,           // default file, then account and password
    kWithServerList,        // as two attempts, after handing the vendor a server-list directory
};

// Which exits after a successful login stop the vendor session and unload the library.
enum class ClosesSession {
    kOnFailureExits,
    kOnEveryExit,
    kNever,
};

struct ExportFrame {
    const char* catchAllLine;
    LoginCascade cascade;
    bool pauseOnBindFailure;
    ClosesSession closes;
};

// Every data export's frame, in one table.
namespace frames {
inline constexpr ExportFrame kOptionData{"error in choiceApi_dll/get_OptionData_FromChoice!",
                                         LoginCascade::kWithDirectoryRetries, false,
                                         ClosesSession::kOnFailureExits};
inline constexpr ExportFrame kOptionDataPath{
    "error in choiceApi_dll/get_OptionData_FromChoice_Path!", LoginCascade::kWithServerList,
    false, ClosesSession::kNever};
inline constexpr ExportFrame kConvertibleBondData{
    "error in choiceApi_dll/get_ConvertibleBondData_FromChoice!", LoginCascade::kTwoAttempts,
    true, ClosesSession::kOnEveryExit};
inline constexpr ExportFrame kConvertibleBondDataPath{
    "error in choiceApi_dll/get_ConvertibleBondData_FromChoice_Path!",
    LoginCascade::kWithServerList, true, ClosesSession::kNever};
inline constexpr ExportFrame kEachConvertibleBond{
    "error in choiceApi_dll/update_EachConvertibleBond_FromChoice!", LoginCascade::kTwoAttempts,
    true, ClosesSession::kOnFailureExits};
inline constexpr ExportFrame kEachConvertibleBondPath{
    "error in choiceApi_dll/update_EachConvertibleBond_FromChoice_Path!",
    LoginCascade::kWithServerList, true, ClosesSession::kNever};
inline constexpr ExportFrame kEquityCloseData{
    "error in choiceApi_dll/get_EquityCloseData_FromChoice!", LoginCascade::kWithDirectoryRetries,
    false, ClosesSession::kOnFailureExits};
inline constexpr ExportFrame kSpecificEquityCloseData{
    "error in choiceApi_dll/get_SpecificEquityCloseData_FromChoice!",
    LoginCascade::kWithDirectoryRetries, false, ClosesSession::kOnFailureExits};
}  // namespace frames

struct Credentials {
    const std::string& account;
    const std::string& password;
    const std::string* serverListDir = nullptr;  // set by the exports with a server list
};

inline bool closesAfter(ClosesSession closes, int status) {
    switch (closes) {
        case ClosesSession::kOnEveryExit:
            return true;
        case ClosesSession::kOnFailureExits:
            return status != 0;
        case ClosesSession::kNever:
            return false;
    }
    return false;
}

// Held by every data call for the whole of it: a call rebinds the process-wide entry-point
// table, may change the working directory, and stops and unloads the one vendor login that
// all calls share. The vendor's callbacks take no lock: the vendor may enter them inside a
// query, on the calling thread.
inline std::mutex& dataCallLock() {
    static std::mutex lock;
    return lock;
}

// Runs `body` (returning 0 or the family's failure status) in the export's frame.
// `onCatchAll` runs in the catch-all before it returns -888.
template <class Body, class OnCatchAll>
int runDataExport(const ExportFrame& frame, const Credentials& credentials, Body&& body,
                  OnCatchAll&& onCatchAll) noexcept {
    // Held through the catch-all too, so that its line follows the call's own output.
    std::unique_lock<std::mutex> serving(dataCallLock(), std::defer_lock);
    try {
        serving.lock();
        vendor::ChoiceSession session;
        const int opened = session.openSession(
            credentials.account, credentials.password, credentials.serverListDir,
            frame.cascade == LoginCascade::kWithDirectoryRetries, frame.pauseOnBindFailure);
        if (opened != 0) return opened;

        const int status = body();
        if (closesAfter(frame.closes, status)) session.closeSession();
        return status;
    } catch (...) {
        std::printf("%s", frame.catchAllLine);
        onCatchAll();
        return -888;
    }
}

template <class Body>
int runDataExport(const ExportFrame& frame, const Credentials& credentials, Body&& body) noexcept {
    return runDataExport(frame, credentials, std::forward<Body>(body), [] {});
}

}  // namespace tessal::api
