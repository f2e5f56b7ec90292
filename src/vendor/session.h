#pragma once

// One export call's dealings with the vendor library: load it, bind its entry points,
// register the connection callback, log in by a cascade of attempts, and close again.

#include <string>

#include "platform/platform.h"
#include "tessal/TessalDataAPI.h"
#include "vendor/eq_types.h"

namespace tessal::vendor {

// The attempts a session makes to log in, after one with the default user-information file.
enum class LoginCascade {
    kWithDirectoryRetries,  // account and password, then again in two working directories
    kTwoAttempts,           // account and password
    kWithServerList,        // account and password, after handing the vendor a server-list
                            // directory before the first attempt
};

// What a session logs in with: a server-list directory exactly when its cascade hands one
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

class ChoiceSession {
public:
    // kOk when logged in; kVendorLibraryNotLoaded, kVendorEntryPointMissing (the library is
    // unloaded again), or kLoginFailed when every attempt failed (the library stays loaded).
    template <LoginCascade cascade>
    Status openSession(const Credentials<cascade>& credentials, bool pauseOnBindFailure) {
        if constexpr (cascade == LoginCascade::kWithServerList)
            return open(cascade, credentials.account, credentials.password,
                        &credentials.serverListDir, pauseOnBindFailure);
        else
            return open(cascade, credentials.account, credentials.password, nullptr,
                        pauseOnBindFailure);
    }

    // Logs out, then drops this session's load of the library.
    void closeSession();

    // Drops this session's load of the library without logging out.
    void unloadLibrary();

private:
    // `serverListDir` is set exactly for kWithServerList.
    Status open(LoginCascade cascade, const std::string& account, const std::string& password,
                const std::string* serverListDir, bool pauseOnBindFailure);
    int attemptLogin(EQLOGININFO* login);
    // With the login record, which holds the credentials only during `start`; they must fit.
    int attemptLogin(const std::string& account, const std::string& password);

    platform::LibraryHandle library_ = nullptr;
    EQLOGININFO login_{};  // zero but during `start`
    int loginStatus_ = 0;
};

// Entered by the vendor library for connection events, also after the export returned.
int EQ_CALL obtainCallback(const EQMSG* message, void* userData);

// Receives the vendor's log text during `start`.
int EQ_CALL startLogCallback(const char* text);

}  // namespace tessal::vendor
