#include "binding/login.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "binding/seam.h"
#include "platform/console.h"
#include "platform/process_wide.h"

namespace tessal::binding {
namespace {

constexpr char kVendorLibraryFileName[] = TESSAL_VENDOR_FILE_NAME;
constexpr char kLoginOptions[] = "TestLatency=0,ForceLogin=1";
constexpr const char* kRetryDirectories[] = {"D:\\Tessal", "C:\\Tessal"};
// "登录成功" (login successful) in code page 936.
constexpr char kLoginSucceeded[] = "\xB5\xC7\xC2\xBC\xB3\xC9\xB9\xA6\n";
// The login record's fields hold a terminating zero.
constexpr size_t kMaxCredentialLength = sizeof(EQLOGININFO::userName) - 1;
static_assert(kMaxCredentialLength == 254, "the refusal's line names the length");

// Why an account and password cannot go into the login record whole; null when they can.
// A text holding a NUL would reach the vendor cut at it, as a text longer than its field
// would be cut at the field's end.
const char* credentialProblem(const std::string& account, const std::string& password) {
    if (account.size() > kMaxCredentialLength || password.size() > kMaxCredentialLength)
        return "longer than 254 characters";
    if (account.find('\0') != std::string::npos || password.find('\0') != std::string::npos)
        return "holds a NUL character";
    return nullptr;
}

// What every library of this build in the process shares of the vendor library.
struct ProcessState {
    std::mutex dataCallLock;
    std::atomic<uint64_t> loginChanges{0};
    std::atomic<bool> connectionLost{false};
    // The thread inside a session's line callback (one at a time), or none.
    std::atomic<std::thread::id> lineCallbackThread{};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::thread::id>::is_always_lock_free,
              "each library's code works on the shared counts with the same instructions");

// Names the publication and what lies at its address: a library of a build whose state
// differs (a change to ProcessState changes the version) must not read this one's.
constexpr char kStateName[] = "TESSAL_VENDOR_STATE";
constexpr int kStateVersion = 2;

struct Joined {
    ProcessState* state;  // the shared one, or this library's own when refused
    std::string refusal;  // the line of a refused call; empty when this library may call
};

// The line of every vendor call of a library refused beside `other`.
std::string refusalLine(const std::string& other) {
    const std::string mine = platform::thisLibraryFile();
    return mine + " refused to call the vendor library: " + other +
           ", a library of another build, calls it in this process\n";
}

// This library's own state, where it shares none: refused beside another build, or without
// the memory to join. Its memory goes with the library (a refused library is never pinned
// and may be unloaded), where a shared state stays for the process.
ProcessState& ownState() {
    static ProcessState alone;
    return alone;
}

Joined join() {
    auto offered = std::make_unique<ProcessState>();
    const std::string tag = "v" + std::to_string(kStateVersion) + "." +
                            std::to_string(sizeof(ProcessState)) + "." +
                            std::to_string(alignof(ProcessState));
    const platform::Publication held = platform::publishOnce(kStateName, offered.get(), tag);
    if (held.address == offered.get()) return Joined{offered.release(), {}};
    if (held.tag == tag && held.address != nullptr)
        return Joined{static_cast<ProcessState*>(held.address), {}};
    return Joined{&ownState(), refusalLine(held.library)};
}

// Joined for the rest of the process (the state is never freed: every library of the
// process may hold it). Without the memory to join, this library calls the vendor on its
// own state, as if it were the process's only one: the data-call lock is taken where no
// failure may leave.
const Joined& joined() {
    static const Joined state = [] {
        try {
            return join();
        } catch (const std::bad_alloc&) {
            return Joined{&ownState(), {}};
        }
    }();
    return state;
}

// Joined as the library loads, so that no call allocates for it.
struct JoinedAtLoad {
    JoinedAtLoad() { joined(); }
} joinedAtLoad;

}  // namespace

std::mutex& dataCallLock() { return joined().state->dataCallLock; }
uint64_t loginChanges() { return joined().state->loginChanges.load(); }
bool takeConnectionLost() { return joined().state->connectionLost.exchange(false); }

InLineCallback::InLineCallback()
    : outer_(joined().state->lineCallbackThread.exchange(std::this_thread::get_id())) {}
InLineCallback::~InLineCallback() { joined().state->lineCallbackThread.store(outer_); }

bool insideLineCallback() {
    return joined().state->lineCallbackThread.load() == std::this_thread::get_id();
}

Status VendorLogin::openWith(LoginCascade cascade, const std::string& account,
                             const std::string& password, const std::string* serverListDir,
                             bool pauseOnBindFailure) {
    if (const std::string& refusal = joined().refusal; !refusal.empty()) {
        platform::consoleWrite(refusal);
        platform::consoleFlush();
        return kVendorInUseByOtherLibrary;
    }
    library_ = platform::loadLibrary(kVendorLibraryFileName);
    if (library_ == nullptr) {
        platform::consoleWrite("can not load choice dll!\n");
        platform::consoleFlush();
        return kVendorLibraryNotLoaded;
    }
    if (!seam::bind(library_)) {
        unloadLibrary();
        platform::consolePrintf("GetProcAddress fail. Press enter...\n");
        // Only a terminal has someone to press enter: from a pipe that stays open the read
        // would never return, and from a file it would take a byte of the host's input.
        if (pauseOnBindFailure && platform::standardInputIsTerminal()) std::getchar();
        return kVendorEntryPointMissing;
    }
    // From here the vendor holds this library's callbacks, also after the call returns with
    // the login open: the library must outlive a host that unloads it.
    platform::pinThisLibrary();
    seam::setCallback(obtainCallback);
    return logInWith(cascade, account, password, serverListDir);
}

Status VendorLogin::logInWith(LoginCascade cascade, const std::string& account,
                              const std::string& password, const std::string* serverListDir) {
    platform::consolePrintf("try not login with default userinfo file...\n");
    if (cascade == LoginCascade::kWithServerList) seam::setServerListDir(serverListDir->c_str());
    if (attemptLogin(nullptr) != 0) {
        platform::consolePrintf("login fail with default userinfo file.\n");
        platform::consolePrintf("try not login with account&passward...\n");
        if (const char* problem = credentialProblem(account, password)) {
            // Cutting a credential would send another account or password than the
            // caller's; no attempt is made with it.
            platform::consolePrintf("Login fail: account or password %s. Press enter to continue\n",
                                    problem);
            return kLoginFailed;
        }
        attemptLogin(account, password);
        for (const char* directory : kRetryDirectories) {
            if (loginStatus_ == 0 || cascade != LoginCascade::kWithDirectoryRetries) break;
            if (platform::changeDirectory(directory)) {
                platform::consoleWrite("Directory changed successfully.\n");
                platform::consoleFlush();
            } else {
                platform::consoleErrorWrite("Error changing directory.\n");
            }
            attemptLogin(account, password);
        }
        if (loginStatus_ != 0) {
            platform::consolePrintf("Login fail [%d] %s. Press enter to continue\n", loginStatus_,
                                    seam::errorText(loginStatus_));
            return kLoginFailed;
        }
    }
    platform::consoleWrite(kLoginSucceeded);
    return kOk;
}

int VendorLogin::attemptLogin(EQLOGININFO* login) {
    joined().state->loginChanges.fetch_add(1);
    loginStatus_ = seam::start(login, kLoginOptions, startLogCallback);
    return loginStatus_;
}

// The record is filled for each attempt and cleared as soon as `start` returns (or a
// thread's cancellation unwinds out of it), so that the password stays in memory no
// longer than the vendor needs it.
int VendorLogin::attemptLogin(const std::string& account, const std::string& password) {
    struct ClearedAfterwards {
        EQLOGININFO& record;
        ~ClearedAfterwards() { platform::clearSecret(&record, sizeof record); }
    } const cleared{login_};
    std::memcpy(login_.userName, account.data(), account.size());
    std::memcpy(login_.password, password.data(), password.size());
    return attemptLogin(&login_);
}

void VendorLogin::close() {
    joined().state->loginChanges.fetch_add(1);
    seam::stop();
    unloadLibrary();
}

void VendorLogin::unloadLibrary() {
    platform::unloadLibrary(library_);
    library_ = nullptr;
}

int EQ_CALL obtainCallback(const EQMSG* message, void*) {
    platform::consolePrintf("\r\n********obtainCallback*******\r\n");
    if (message == nullptr || message->kind != 0 || message->channel != 0) return 0;

    const int code = message->eventCode;
    const char* format = nullptr;
    switch (code) {
        case kConnectionLost:
        case kConnectionLostAgain:
            joined().state->connectionLost.store(true);
            format = "\r\nYour account is disconnect. err [%d] %s\r\n";
            break;
        case 10001021:
        case 10001022:
        case 10001027:
        case 10001028: format = "\r\nYour all csq subscribe have stopped. err [%d] %s\r\n"; break;
        case 10001024:
        case 10001025: format = "\r\nYour all cnq subscribe have stopped. err [%d] %s\r\n"; break;
        case 10002009:
        case 10002012:
        case 10002013:
        case 10002014:
        case 10002015:
        case 10002016: format = "\r\n err [%d] %s\r\n"; break;
        default: return 0;
    }
    platform::consolePrintf(format, code, seam::callbackErrorText(code));
    return 0;
}

int EQ_CALL startLogCallback(const char* text) {
    platform::consoleWrite(text != nullptr ? text : "");
    return 0;
}

}  // namespace tessal::binding
