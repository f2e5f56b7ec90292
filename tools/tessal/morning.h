#pragma once

// The morning run: every option chain of the underlyings the adapter knows, the bond
// universe and each bond's stock, on one date, through one session of the C interface
// library, written into a folder of CSV files.

#include <cstddef>
#include <optional>
#include <string>

#include "tools/tessal/command_line.h"
#include "tools/tessal/commands.h"
#include "tools/tessal/exit_status.h"

namespace tessal::tool {

inline constexpr std::size_t kMaxChunkSize = 100000;

struct MorningPlan {
    std::string folder;
    std::string date;       // trade date and valuation date
    std::string startDate;  // of the option chains' volatility window
    std::optional<std::string> serverList;
    std::size_t chunkSize = 0;  // 0: the library's default
    std::string cLibrary;
    bool verbose = false;
    VendorLogin login;
};

// Loads the vendor library and the C interface library as `invocation` says, runs the plan
// and writes its files, the summary line on standard output.
ExitStatus runMorning(const MorningPlan& plan, const Invocation& invocation);

}  // namespace tessal::tool
