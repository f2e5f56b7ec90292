#include "tools/tessal/vendor_mode.h"

#include <filesystem>

#include "platform/host.h"
#include "sim/names.h"
#include "sim/recording.h"
#include "tools/tessal/adapter.h"
#include "tools/tessal/system.h"

namespace tessal::tool {
namespace {

// The file that loading `fileName` through the system's ordinary library search loads;
// empty when none: loaded to see, then unloaded.
std::string searchFinds(const char* fileName) { return host::Library(fileName).file(); }

// Whether two paths name the same file.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// The full path of the vendor library the tool would otherwise use, for the recording
// library (the fake vendor in forward mode) to load by that path. Where that is the
// recording library itself (an installation has no other), it records its own market, and
// `note` says so.
bool vendorToRecord(const std::optional<std::string>& vendor, std::string& path, std::string& error,
                    std::string& note) {
    if (vendor) {
        if (!fileExists(*vendor)) {
            error = "cannot record: no vendor library " + *vendor;
            return false;
        }
        path = absolutePath(*vendor);
        if (sameFile(path, marketPath())) note = "recording the simulated market " + path;
        return true;
    }
    if (const std::string found = searchFinds(TESSAL_VENDOR_FILE_NAME); !found.empty()) {
        // Still loaded, it would answer to the vendor's name instead of the recording library.
        if (host::isLoaded(TESSAL_VENDOR_FILE_NAME)) {
            error = "cannot record: the vendor library " + found +
                    " stays loaded once opened; give its path with --vendor";
            return false;
        }
        path = absolutePath(found);
        return true;
    }
    // A build folder's test simulator stands in; an installation has only the simulated
    // market, which then records itself.
    path = simulatorPath();
    if (fileExists(path) && !sameFile(path, marketPath())) return true;
    path = absolutePath(marketPath());
    if (!fileExists(path)) {
        error = "cannot record: no vendor library " TESSAL_VENDOR_FILE_NAME
                " found; give its path with --vendor";
        return false;
    }
    note = "no vendor library " TESSAL_VENDOR_FILE_NAME " found: recording the simulated market " +
           path + " (give a vendor library with --vendor)";
    return true;
}

bool preload(const std::string& library, const char* what, std::string& error) {
    if (preloadVendor(library, error)) return true;
    error = std::string("cannot load the ") + what + " " + library + ": " + error;
    return false;
}

}  // namespace

bool prepareVendor(const VendorMode& mode, std::string& error, std::string& note) {
    if (mode.replay) {
        if (const std::string why = recording::whyNotARegularFile(*mode.replay); !why.empty()) {
            error = "cannot replay " + *mode.replay + ": " + why;
            return false;
        }
        // Read by the simulator when the adapter first calls it.
        host::setEnvironment(sim::variables::kReplay, absolutePath(*mode.replay));
        return preload(simulatorPath(), "simulator", error);
    }
    if (mode.record) {
        std::string vendor;
        if (!vendorToRecord(mode.vendor, vendor, error, note)) return false;
        // Full paths: a login retry may change the working directory before they are used.
        host::setEnvironment(sim::variables::kRecordVendor, vendor);
        host::setEnvironment(sim::variables::kRecordFile, absolutePath(*mode.record));
        return preload(marketPath(), "recording library", error);
    }
    if (mode.vendor) return preload(*mode.vendor, "vendor library", error);
    return preloadVendor(std::nullopt, error);
}

}  // namespace tessal::tool
