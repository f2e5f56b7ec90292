#pragma once

// The raw baseline of the export benchmarks: the vendor library (the simulator) loaded by
// its file name and its query entry points called directly, as a host would without the
// adapter, and a walk that reads every value of a record once.

#include <string>

#include "binding/eq_types.h"
#include "platform/host.h"

namespace tessal::bench {

class RawVendor {
public:
    // Loads the library by name through the system's library search; `loaded()` tells
    // whether that worked. Keeping this load for the whole run also keeps the library
    // mapped while the adapter loads and unloads it, so no session of either side pays
    // for mapping it again.
    RawVendor();

    bool loaded() const {
        return csd_ != nullptr && css_ != nullptr && sector_ != nullptr &&
               releasedata_ != nullptr && start_ != nullptr;
    }

    // Each query returns its record (null when the vendor handed none out) or throws on a
    // non-zero status. The vendor answers only a live login: a query made after the other
    // side's session logged out logs in first, as a host keeping its own login would.
    const EQDATA* csd(const std::string& codes, const char* indicators, const std::string& start,
                      const std::string& end, const char* options);
    const EQDATA* css(const std::string& codes, const char* indicators, const std::string& options);
    const EQDATA* sector(const char* sectorCode, const std::string& date);
    void release(const EQDATA* record);

private:
    using CsdFn = int (*)(const char*, const char*, const char*, const char*, const char*,
                          EQDATA**);
    using CssFn = int (*)(const char*, const char*, const char*, EQDATA**);
    using SectorFn = int (*)(const char*, const char*, const char*, EQDATA**);
    using ReleaseFn = int (*)(void*);
    using StartFn = int (*)(EQLOGININFO*, const char*, EQLogCallback);

    void logInWhenOut();

    host::Library library_;
    CsdFn csd_;
    CssFn css_;
    SectorFn sector_;
    ReleaseFn releasedata_;
    StartFn start_;
};

// What a reader without the adapter does with a record: every code, date and value read
// once, numbers by their type code and texts byte by byte, all summed.
double WalkRecord(const EQDATA& record);

// The same walk, also joining with "," the texts that name the next query's codes, as a
// host does with a sector answer: the entries of the code list, or the values at
// indicator position 0.
enum class CodesFrom { kCodeList, kFirstIndicator };
double WalkRecordJoiningCodes(const EQDATA& record, CodesFrom from, std::string& joined);

}  // namespace tessal::bench
