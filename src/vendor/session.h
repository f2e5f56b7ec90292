#pragma once

// One export call's dealings with the vendor library: load it, bind its entry points,
// register the connection callback, log in by a cascade of attempts, and close again.

#include <string>

#include "platform/platform.h"
#include "vendor/eq_types.h"

namespace tessal::vendor {

class ChoiceSession {
public:
    // 0 when logged in; -1 when the library cannot be loaded, -2 when an entry point is
    // missing (the library is unloaded again), -3 when every attempt failed (the library
    // stays loaded). `serverListDir` is null when the export has none.
    int openSession(const std::string& account, const std::string& password,
                    const std::string* serverListDir, bool retryInDirectories,
                    bool pauseOnBindFailure);

    // Logs out, then drops this session's load of the library.
    void closeSession();

    // Drops this session's load of the library without logging out.
    void unloadLibrary();

private:
    int attemptLogin(EQLOGININFO* login);
    bool fillLoginRecord(const std::string& account, const std::string& password);

    platform::LibraryHandle library_ = nullptr;
    EQLOGININFO login_{};
    int loginStatus_ = 0;
};

// Entered by the vendor library for connection events, also after the export returned.
int EQ_CALL obtainCallback(const EQMSG* message, void* userData);

// Receives the vendor's log text during `start`.
int EQ_CALL startLogCallback(const char* text);

}  // namespace tessal::vendor
