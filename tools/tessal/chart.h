#pragma once

// Charts of a command's report as one self-contained SVG document: no script, no file or
// font of its own beyond the viewer's sans-serif, on a background of its own so that it
// reads alike in light and dark viewers.
//
// What a test or a reader can find in it: each line is a <polyline class="series"> whose
// <title> names it, inside a <g class="panel">; each axis tick is a
// <g class="xtick"|"ytick" transform="translate(X,Y)"> holding its label, the x ticks of a
// date axis labelled YYYY-MM-DD; a marked value (the underlying's close) is a
// <line class="mark">.

#include <string>

#include "tools/tessal/report.h"

namespace tessal::tool {

// options: implied volatility (%) against strike, one line per expiry and type (calls
// solid with dots, puts dashed with rings), the underlying's close marked.
std::string smileChart(const Report& report);

// closes, closes-on: close against date.
std::string closeChart(const Report& report);

// bond-history: the close against date, and below it the 24- and 60-day deviations.
std::string bondHistoryChart(const Report& report);

}  // namespace tessal::tool
