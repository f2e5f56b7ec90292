#pragma once

// A recording of vendor calls (--record) as a report: one row per call or connection
// event, in their order.

#include <optional>
#include <string>

#include "tools/tessal/report.h"

namespace tessal::tool {

// The report of the recording at `path`; none, with `error` set to a sentence, when the
// file cannot be read or is no recording. A last line cut short (a recording that ran out
// of disk) is left out, and `dropped` says so.
std::optional<Report> traceRecording(const std::string& path, std::string& error,
                                     std::string& dropped);

}  // namespace tessal::tool
