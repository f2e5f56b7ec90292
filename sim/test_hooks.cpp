// The hooks of the tests (sim/test_hooks.h) over the engine: they reach it through its
// interface for the control library (sim/backend.h), as the script and the market do.

#include "sim/test_hooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <thread>

#include "sim/backend.h"
#include "sim/builders.h"

namespace sim {
namespace engine {
namespace {

// ---- The login record after start ----------------------------------------------------

struct LoginRecordWatch {
    bool on = false;
    const EQLOGININFO* record = nullptr;  // given to the last start, not yet looked at
    std::vector<bool> passwordsCleared;
};

LoginRecordWatch& loginRecordWatch() {
    static LoginRecordWatch watch;
    return watch;
}

// ---- Holding a query -------------------------------------------------------------------

std::atomic<bool> holdAsked{false};
std::atomic<bool> queryHeld{false};

// The recording a test opened in-process.
std::unique_ptr<RecordTap>& controlledTap() {
    static std::unique_ptr<RecordTap> tap;
    return tap;
}

}  // namespace

void watchLoginRecord(const EQLOGININFO* login) {
    LoginRecordWatch& watch = loginRecordWatch();
    if (watch.on) watch.record = login;
}

void checkWatchedLoginRecord() {
    LoginRecordWatch& watch = loginRecordWatch();
    if (watch.record == nullptr) return;
    const auto& password = watch.record->password;
    watch.passwordsCleared.push_back(
        std::all_of(std::begin(password), std::end(password), [](char c) { return c == 0; }));
    watch.record = nullptr;
}

void holdIfAsked() {
    bool asked = true;
    if (!holdAsked.compare_exchange_strong(asked, false)) return;
    queryHeld = true;
    while (queryHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace engine

bool inVendorCall() { return engine::inVendorCall(); }

int fireEvent(const EQMSG& message) {
    // Under the lock, like the entry points, so never while the library is being unloaded:
    // the callback's calls into it would not survive that. The callback runs on the
    // caller's thread, so events fired from a thread of a test's own arrive while other
    // threads' calls run, as from a vendor's event thread.
    const engine::VendorCall scope;
    return engine::reportEvent(&message, nullptr);
}

std::string recordInto(const std::string& path) {
    auto tap = std::make_unique<engine::RecordTap>();
    std::string problem = tap->open(path);
    if (!problem.empty()) return problem;
    engine::useRecordTap(tap.get());
    engine::controlledTap() = std::move(tap);
    return {};
}

void endRecording() {
    engine::useRecordTap(nullptr);
    engine::controlledTap().reset();
}

void useFaults(const std::optional<std::string>& path) { engine::useFaultsFile(path); }

void watchLoginRecords() {
    engine::loginRecordWatch() = engine::LoginRecordWatch{};
    engine::loginRecordWatch().on = true;
}

void stopWatchingLoginRecords() { engine::loginRecordWatch() = engine::LoginRecordWatch{}; }

std::vector<bool> passwordsClearedAtNextCall() {
    return engine::loginRecordWatch().passwordsCleared;
}

void holdNextQuery() { engine::holdAsked = true; }

bool waitForHeldQuery(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!engine::queryHeld.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void releaseHeldQuery() {
    engine::holdAsked = false;
    engine::queryHeld = false;
}

}  // namespace sim
