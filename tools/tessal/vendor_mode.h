#pragma once

// Which vendor library the adapter finds when it asks for the vendor by name: the one the
// tool would use anyway, that one behind the recording library (--record; with no other
// vendor library, as in an installation, the simulated market recording itself), or the
// simulator answering from a recording (--replay).

#include <optional>
#include <string>

namespace tessal::tool {

struct VendorMode {
    std::optional<std::string> vendor;  // --vendor PATH
    std::optional<std::string> record;  // --record FILE
    std::optional<std::string> replay;  // --replay FILE
};

// Loads the vendor library of `mode` before the adapter asks for it. False, with `error`
// set to a sentence, when that cannot be done; `note`, a sentence the user should read
// (what is recorded when it is not what they might think), may be set either way.
bool prepareVendor(const VendorMode& mode, std::string& error, std::string& note);

}  // namespace tessal::tool
