#pragma once

// A command's call with what was written meanwhile: the adapter's messages (on standard
// output, and a few on standard error), and the lines that the simulator or the recorder
// in the vendor's place write on standard error, each starting "tessal ".

#include <string>

#include "tools/tessal/adapter.h"
#include "tools/tessal/command_table.h"
#include "tools/tessal/commands.h"

namespace tessal::tool {

struct Captured {
    Outcome outcome;
    std::string messages;
    std::string vendorLines;
};

// Makes the prepared call with `login`, each export's output caught and its standard input
// empty (an export that waits for a key press does not wait).
Captured capture(const PreparedCall& prepared, const AdapterExports& exports, VendorLogin login);

}  // namespace tessal::tool
