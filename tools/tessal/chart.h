#pragma once

// Charts of a command's report as one self-contained SVG document: no script, no file or
// font of its own beyond the viewer's sans-serif, on a background of its own so that it
// reads alike in light and dark viewers.
//
// What a test or a reader can find in it: each line is a <polyline class="series"> whose
// <title> names it, inside a <g class="panel">; each axis tick is a
// <g class="xtick"|"ytick" transform="translate(X,Y)"> holding its label, the x ticks of a
// date axis labelled YYYY-MM-DD; a marked value (the underlying's close) is a
// <line class="mark">; a point's marker is a <circle class="dot"> or, for a put, a
// <rect class="square">.

#include <string>

#include "tools/tessal/report.h"

namespace tessal::tool {

// What the command line chooses of a chart.
struct ChartChoices {
    bool allExpiries = false;  // the smile: expiries of 0 days too
    bool moneyness = false;    // the smile: strike / the underlying's close on the x axis
};

// options: implied volatility (%) against strike (or moneyness), one line per expiry and
// type (calls a pale band with dots, puts dashed with open squares over them, so that a put
// at its call's volatility still shows), the underlying's close marked; the x axis fits
// the strikes drawn. Expiries of 0 days are left out unless `allExpiries`.
std::string smileChart(const Report& report, const ChartChoices& choices);

// closes, closes-on: close against date.
std::string closeChart(const Report& report, const ChartChoices& choices);

// bond-history: the close against date, and below it the 24- and 60-day deviations.
std::string bondHistoryChart(const Report& report, const ChartChoices& choices);

}  // namespace tessal::tool
