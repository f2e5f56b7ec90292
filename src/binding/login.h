#pragma once

// One export call's dealings with the vendor library: load it, bind its entry points,
// register the connection callback, log in by a cascade of attempts, and close again.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "binding/eq_types.h"
#include "platform/platform.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::binding {

// The attempts a login makes, after one with the default user-information file.
enum class LoginCascade {
    kWithDirectoryRetries,  // account and password, then again in two working directories
    kTwoAttempts,           // account and password
    kWithServerList,        // account and password, after handing the vendor a server-list
                            // directory before the first attempt
};

// What a login uses: a server-list directory exactly when its cascade hands one
// to the vendor.
template <LoginCascade cascade>
struct Credentials {
    const std::string& account;
    const std::string& password;
};

template <>
struct Credentials<LoginCascade::kWithServerList> {
    const std::string& account;
    const std::string& password;
    const std::string& serverListDir;
};

class VendorLogin {
public:
    // kOk when logged in; kVendorLibraryNotLoaded, kVendorEntryPointMissing (the library is
    // unloaded again), or kLoginFailed when every attempt failed (the library stays loaded);
    // kVendorInUseByOtherLibrary, nothing loaded, when a library of another build uses the
    // vendor library in this process.
    template <LoginCascade cascade>
    Status open(const Credentials<cascade>& credentials, bool pauseOnBindFailure) {
        if constexpr (cascade == LoginCascade::kWithServerList)
            return openWith(cascade, credentials.account, credentials.password,
                            &credentials.serverListDir, pauseOnBindFailure);
        else
            return openWith(cascade, credentials.account, credentials.password, nullptr,
                            pauseOnBindFailure);
    }

    // Runs the cascade's login attempts again on the library this login loaded and bound:
    // kOk or kLoginFailed.
    template <LoginCascade cascade>
    Status logInAgain(const Credentials<cascade>& credentials) {
        if constexpr (cascade == LoginCascade::kWithServerList)
            return logInWith(cascade, credentials.account, credentials.password,
                             &credentials.serverListDir);
        else
            return logInWith(cascade, credentials.account, credentials.password, nullptr);
    }

    // Logs out, then drops this login's load of the library.
    void close();

    // Drops this login's load of the library without logging out.
    void unloadLibrary();

private:
    // `serverListDir` is set exactly for kWithServerList.
    Status openWith(LoginCascade cascade, const std::string& account, const std::string& password,
                    const std::string* serverListDir, bool pauseOnBindFailure);
    Status logInWith(LoginCascade cascade, const std::string& account, const std::string& password,
                     const std::string* serverListDir);
    int attemptLogin(EQLOGININFO* login);
    // With the login record, which holds the credentials only during `start`; they must fit.
    int attemptLogin(const std::string& account, const std::string& password);

    platform::LibraryHandle library_ = nullptr;
    EQLOGININFO login_{};  // zero but during `start`
    int loginStatus_ = 0;
};

// The vendor's statuses, as events and as a query's status, for a connection that is gone.
inline constexpr int kConnectionLost = 10001009;
inline constexpr int kConnectionLostAgain = 10001011;
inline bool connectionGone(int status) {
    return status == kConnectionLost || status == kConnectionLostAgain;
}

// The vendor library is loaded once per process, whichever library of this build loads it:
// the adapter and the C interface library (each with its own copy of these layers) share
// its state, published by the first of them to load (platform/process_wide.h). So their
// calls are served one at a time together, and a login of one sees the logins of the other.
// A library that finds the state of another build refuses its vendor calls (VendorLogin::open).

// Held by every data call for the whole of it (api/call_frame.h), in every library of this
// build in the process.
std::mutex& dataCallLock();

// Counts the login attempts and logouts of every vendor login of every library of this build in
// the process: a login whose count moved since it was made may be logged in as someone
// else, or not at all.
uint64_t loginChanges();

// Whether the vendor reported the connection dropped since the last time this was asked.
bool takeConnectionLost();

// While alive, the calling thread is inside a session's line callback, for every library of
// this build in the process: a data call made there is refused, since it would wait for the
// data-call lock that its own thread holds, or that a thread waiting for it holds (a call
// writing a line waits for the callback to return). The callback is entered by one thread
// at a time.
class InLineCallback {
public:
    InLineCallback();
    ~InLineCallback();
    InLineCallback(const InLineCallback&) = delete;
    InLineCallback& operator=(const InLineCallback&) = delete;

private:
    std::thread::id outer_;
};

// Whether the calling thread is inside a session's line callback (InLineCallback).
bool insideLineCallback();

// Entered by the vendor library for connection events, also after the export returned.
int EQ_CALL obtainCallback(const EQMSG* message, void* userData);

// Receives the vendor's log text during `start`.
int EQ_CALL startLogCallback(const char* text);

}  // namespace tessal::binding
