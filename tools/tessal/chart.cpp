#include "tools/tessal/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "calendar/date.h"
#include "tools/tessal/text.h"

namespace tessal::tool {
namespace {

// ---- What a chart holds --------------------------------------------------------------------

// Colours that keep their contrast on the light card and on the dark one (colour-blind
// safe), then a grey for entries that stand for a style rather than a line.
constexpr const char* kColours[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7",
                                    "#e69f00", "#56b4e9", "#8c6d31", "#7f7f7f"};
constexpr int kColourCount = 7;
constexpr int kStyleColour = 7;

// How a line is drawn. A band is a wide pale line, drawn before the others, so that a
// dashed line on the same values shows inside it.
enum class Stroke { kSolid, kDashed, kBand };
enum class Marker { kNone, kDot, kSquare };  // a square is open and wider than a dot

struct Look {
    int colour = 0;
    Stroke stroke = Stroke::kSolid;
    Marker marker = Marker::kDot;
};

struct Series {
    std::string label;
    std::vector<std::pair<double, double>> points;  // in x order
    Look look;
};

struct Mark {
    double x;
    std::string label;
};

struct Panel {
    std::string yTitle;
    double height;
    std::vector<Series> series;
    std::optional<Mark> mark;
};

struct LegendEntry {
    std::string label;
    Look look;
    bool mark = false;  // the marked value's line
};

struct Chart {
    std::string title;
    std::string subtitle;
    std::string xTitle;
    bool dates = false;    // x values are day serials
    bool xFitted = false;  // the x axis ends just beyond the values, not at outer ticks
    std::vector<Panel> panels;
    std::vector<LegendEntry> legend;
    std::string empty;  // said in the plot when it has no point
};

// ---- Axes ----------------------------------------------------------------------------------

struct Axis {
    double low = 0.0;
    double high = 1.0;
    std::vector<double> ticks;
    std::vector<std::string> labels;
};

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// A day serial as YYYY-MM-DD; one beyond the years 1 to 9999 (a recording may hold any
// number) as its number.
std::string dateLabel(double serial) {
    if (!(serial >= -693593 && serial <= 2958465)) return fixed(serial, 0);
    return IsoDateText(SerialToYmd(static_cast<int32_t>(std::lround(serial))));
}

// A tick label: fixed decimals as fine as the step; in exponent form, with as many digits
// as tell neighbouring ticks apart, where fixed decimals would be too long to read.
std::string tickLabel(double value, double step, double largest) {
    if (value == 0.0) value = 0.0;  // never "-0"
    if (largest < 1e9 && step >= 1e-6)
        return fixed(value, std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9))));
    const int digits =
        static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(step) + 1e-9)) + 1;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", std::clamp(digits, 1, 17), value);
    return buffer;
}

// About five ticks at 1, 2 or 5 times a power of ten, the range widened to the outer ones;
// or, `fitted`, the range a thirtieth of its span wider on each side and the ticks inside
// it. Any finite range is drawn: one value, values closer than the doubles around them can be
// stepped through (1e17 and 1e17 + 16), and values near the largest double (whose padding
// or outer tick would overflow). The ticks are whole multiples of the step, never more than
// a dozen, and all finite; differences are taken of halves, which cannot overflow.
Axis numberAxis(double low, double high, bool fitted = false) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) {
        low = 0.0;
        high = 1.0;
    }
    const double middle = low / 2 + high / 2;
    if (high / 2 - low / 2 < 5e-13) {
        const double pad = std::max(std::fabs(middle) * 0.05, 1e-6);
        low = middle - pad;
        high = middle + pad;
    }
    // Below a billionth of the values' size a step would be lost in their rounding.
    const double least = std::fabs(middle) * 1e-9;
    if (high / 2 - low / 2 < least / 2) {
        low = middle - least / 2;
        high = middle + least / 2;
    }
    if (fitted) {
        const double pad = (high / 2 - low / 2) / 15;
        low -= pad;
        high += pad;
    }
    low = std::max(low, -kLargest);
    high = std::min(high, kLargest);

    // A fifth of the span; an eighth when fitted, whose ticks lie inside it.
    const double rough = (high / 2 - low / 2) / (fitted ? 4.0 : 2.5);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) break;
    }
    // The outer ticks, where they are finite; otherwise the range's own ends.
    double first = std::floor(low / step + 1e-9);
    double last = std::ceil(high / step - 1e-9);
    Axis axis;
    axis.low = first * step;
    axis.high = last * step;
    if (fitted || !std::isfinite(axis.low)) {
        axis.low = low;
        first = std::ceil(low / step);
    }
    if (fitted || !std::isfinite(axis.high)) {
        axis.high = high;
        last = std::floor(high / step);
    }
    const double largest = std::max(std::fabs(axis.low), std::fabs(axis.high));
    for (double k = first; k <= last && axis.ticks.size() < 12; ++k) {
        const double tick = k * step;
        axis.ticks.push_back(tick);
        axis.labels.push_back(tickLabel(tick, step, largest));
    }
    return axis;
}

// Ticks on days, on Mondays or on the first days of months, labelled as dates.
Axis dateAxis(double low, double high) {
    const double span = high - low;
    Axis axis;
    axis.low = low - std::max(0.5, span * 0.03);
    axis.high = high + std::max(0.5, span * 0.03);
    const auto first = static_cast<int32_t>(std::ceil(axis.low));
    const auto last = static_cast<int32_t>(std::floor(axis.high));
    std::vector<int32_t> ticks;
    if (span <= 70) {
        const int32_t step = span <= 8 ? 1 : span <= 16 ? 2 : span <= 40 ? 7 : 14;
        for (int32_t day = first; day <= last; ++day) {
            // Serial 2 is a Monday (1 January 1900).
            const bool onStep = step < 7 ? (day - first) % step == 0
                                         : ((day - 2) % 7 == 0 && (day / 7) % (step / 7) == 0);
            if (onStep) ticks.push_back(day);
        }
    } else {
        const int months = static_cast<int>(span / 30.4) + 1;
        int every = 12;
        for (int candidate : {1, 2, 3, 6, 12}) {
            if (months / candidate <= 7) {
                every = candidate;
                break;
            }
        }
        YearMonthDay d = SerialToYmd(first);
        for (int32_t year = d.year, month = d.month;; ++month) {
            if (month > 12) {
                month = 1;
                ++year;
            }
            const int32_t day = YmdToSerial(year, month, 1);
            if (day > last) break;
            if (day >= first && (month - 1) % every == 0) ticks.push_back(day);
        }
    }
    for (int32_t day : ticks) {
        axis.ticks.push_back(day);
        axis.labels.push_back(dateLabel(day));
    }
    return axis;
}

// ---- Drawing -------------------------------------------------------------------------------

constexpr double kWidth = 880;
constexpr double kLeft = 76;
constexpr double kRight = 660;  // the legend is right of it
constexpr double kTop = 70;
constexpr double kPanelGap = 34;
constexpr double kBottom = 64;

std::string number(double value) { return fixed(value, 2); }

// A text as XML character data or an attribute value: UTF-8 (GBK read as the vendor writes
// it), each control character and each code point XML does not allow as U+FFFD.
std::string escaped(const std::string& text) {
    const std::string utf8 = asUtf8(text);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const CodePoint c = codePointAt(utf8, i);
        switch (c.value) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (!c.wellFormed || isControl(c.value) || c.value == 0xFFFE || c.value == 0xFFFF)
                    out += "\xEF\xBF\xBD";  // U+FFFD
                else
                    out.append(utf8, i, c.length);
        }
        i += c.length;
    }
    return out;
}

// Halves, so that no difference of two finite values overflows.
double scale(const Axis& axis, double value, double from, double to) {
    return from + (value / 2 - axis.low / 2) / (axis.high / 2 - axis.low / 2) * (to - from);
}

// The marker of a series' point, or of its legend entry. A square is open and wider than a
// dot, so that a put priced at its call's volatility still shows around the call's dot.
std::string marker(double x, double y, const Look& look) {
    const std::string colour = kColours[look.colour];
    switch (look.marker) {
        case Marker::kNone: break;
        case Marker::kDot:
            return "<circle class=\"dot\" cx=\"" + number(x) + "\" cy=\"" + number(y) +
                   "\" r=\"3\" style=\"stroke:" + colour + ";fill:" + colour + "\"/>";
        case Marker::kSquare:
            return "<rect class=\"square\" x=\"" + number(x - 4.5) + "\" y=\"" + number(y - 4.5) +
                   "\" width=\"9\" height=\"9\" style=\"stroke:" + colour + "\"/>";
    }
    return {};
}

std::string lineStyle(const Look& look) {
    const std::string colour = kColours[look.colour];
    switch (look.stroke) {
        case Stroke::kSolid: break;
        case Stroke::kDashed: return "stroke:" + colour + ";stroke-width:1.5;stroke-dasharray:5 3";
        case Stroke::kBand: return "stroke:" + colour + ";stroke-width:5;stroke-opacity:0.35";
    }
    return "stroke:" + colour;
}

std::string svgOf(const Chart& chart) {
    double height = kTop + kBottom;
    for (const Panel& panel : chart.panels) height += panel.height;
    height += kPanelGap * static_cast<double>(chart.panels.size() - 1);

    double xLow = 0.0, xHigh = 0.0;
    bool any = false;
    for (const Panel& panel : chart.panels) {
        for (const Series& series : panel.series)
            for (const auto& [x, y] : series.points) {
                xLow = any ? std::min(xLow, x) : x;
                xHigh = any ? std::max(xHigh, x) : x;
                any = true;
            }
        if (panel.mark && any) {
            xLow = std::min(xLow, panel.mark->x);
            xHigh = std::max(xHigh, panel.mark->x);
        }
    }
    const Axis xAxis = chart.dates ? dateAxis(xLow, xHigh) : numberAxis(xLow, xHigh, chart.xFitted);

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" +
           number(height) + "\" viewBox=\"0 0 " + number(kWidth) + " " + number(height) +
           "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + escaped(chart.title) + "</title>\n";
    // A card of its own; a viewer that prefers dark gets the dark one.
    svg +=
        "<style>\n"
        ".card{fill:#ffffff;stroke:#d0d7de}.ink{fill:#1f2328}.soft{fill:#57606a}"
        ".grid{stroke:#e6e9ec}.axis{stroke:#8c959f}"
        ".series{fill:none;stroke-width:2;stroke-linejoin:round}"
        ".square{fill:none;stroke-width:1.5}"
        ".mark{stroke:#57606a;stroke-width:1.5;stroke-dasharray:2 3}\n"
        "@media (prefers-color-scheme: dark){.card{fill:#0d1117;stroke:#30363d}.ink{fill:#e6edf3}"
        ".soft{fill:#9198a1}.grid{stroke:#21262d}.axis{stroke:#6e7681}"
        ".mark{stroke:#9198a1}}\n"
        "</style>\n";
    svg += "<rect class=\"card\" x=\"0.5\" y=\"0.5\" width=\"" + number(kWidth - 1) +
           "\" height=\"" + number(height - 1) + "\" rx=\"8\"/>\n";
    svg += "<text class=\"ink\" x=\"" + number(kLeft) +
           "\" y=\"30\" font-size=\"17\" font-weight=\"bold\">" + escaped(chart.title) +
           "</text>\n";
    svg += "<text class=\"soft\" x=\"" + number(kLeft) + "\" y=\"50\">" + escaped(chart.subtitle) +
           "</text>\n";

    double top = kTop;
    for (std::size_t p = 0; p < chart.panels.size(); ++p) {
        const Panel& panel = chart.panels[p];
        const double bottom = top + panel.height;
        double yLow = 0.0, yHigh = 0.0;
        bool anyY = false;
        for (const Series& series : panel.series)
            for (const auto& [x, y] : series.points) {
                yLow = anyY ? std::min(yLow, y) : y;
                yHigh = anyY ? std::max(yHigh, y) : y;
                anyY = true;
            }
        const Axis yAxis = numberAxis(yLow, yHigh);
        svg += "<g class=\"panel\">\n";
        for (std::size_t i = 0; i < yAxis.ticks.size(); ++i) {
            const double y = scale(yAxis, yAxis.ticks[i], bottom, top);
            svg += "<line class=\"grid\" x1=\"" + number(kLeft) + "\" x2=\"" + number(kRight) +
                   "\" y1=\"" + number(y) + "\" y2=\"" + number(y) + "\"/>\n";
            svg += "<g class=\"ytick\" transform=\"translate(" + number(kLeft) + "," + number(y) +
                   ")\"><line class=\"axis\" x1=\"-5\" x2=\"0\"/><text class=\"soft\" x=\"-8\" "
                   "y=\"4\" text-anchor=\"end\">" +
                   yAxis.labels[i] + "</text></g>\n";
        }
        for (std::size_t i = 0; i < xAxis.ticks.size(); ++i) {
            const double x = scale(xAxis, xAxis.ticks[i], kLeft, kRight);
            svg += "<line class=\"grid\" x1=\"" + number(x) + "\" x2=\"" + number(x) + "\" y1=\"" +
                   number(top) + "\" y2=\"" + number(bottom) + "\"/>\n";
        }
        svg += "<line class=\"axis\" x1=\"" + number(kLeft) + "\" x2=\"" + number(kRight) +
               "\" y1=\"" + number(bottom) + "\" y2=\"" + number(bottom) + "\"/>\n";
        svg += "<line class=\"axis\" x1=\"" + number(kLeft) + "\" x2=\"" + number(kLeft) +
               "\" y1=\"" + number(top) + "\" y2=\"" + number(bottom) + "\"/>\n";
        svg += "<text class=\"soft\" transform=\"translate(18," + number((top + bottom) / 2) +
               ") rotate(-90)\" text-anchor=\"middle\">" + escaped(panel.yTitle) + "</text>\n";
        if (panel.mark && any) {
            const double x = scale(xAxis, panel.mark->x, kLeft, kRight);
            svg += "<line class=\"mark\" x1=\"" + number(x) + "\" x2=\"" + number(x) + "\" y1=\"" +
                   number(top) + "\" y2=\"" + number(bottom) + "\"/>\n";
            svg += "<text class=\"soft\" x=\"" + number(x + 4) + "\" y=\"" + number(top + 12) +
                   "\">" + escaped(panel.mark->label) + "</text>\n";
        }
        // Bands first, then the other lines, then every marker: no line hides another's.
        std::string markers;
        for (const bool bands : {true, false}) {
            for (const Series& series : panel.series) {
                if ((series.look.stroke == Stroke::kBand) != bands) continue;
                std::string points;
                for (const auto& [x, y] : series.points) {
                    const double px = scale(xAxis, x, kLeft, kRight);
                    const double py = scale(yAxis, y, bottom, top);
                    points += (points.empty() ? "" : " ") + number(px) + "," + number(py);
                    markers += marker(px, py, series.look);
                }
                svg += "<polyline class=\"series\" points=\"" + points + "\" style=\"" +
                       lineStyle(series.look) + "\"><title>" + escaped(series.label) +
                       "</title></polyline>\n";
            }
        }
        if (!markers.empty()) svg += markers + "\n";
        if (!any && !chart.empty.empty())
            svg += "<text class=\"soft\" x=\"" + number((kLeft + kRight) / 2) + "\" y=\"" +
                   number((top + bottom) / 2) + "\" text-anchor=\"middle\">" +
                   escaped(chart.empty) + "</text>\n";
        svg += "</g>\n";
        top = bottom + kPanelGap;
    }

    const double plotBottom = height - kBottom;
    for (std::size_t i = 0; any && i < xAxis.ticks.size(); ++i) {
        const double x = scale(xAxis, xAxis.ticks[i], kLeft, kRight);
        svg += "<g class=\"xtick\" transform=\"translate(" + number(x) + "," + number(plotBottom) +
               ")\"><line class=\"axis\" y1=\"0\" y2=\"5\"/><text class=\"soft\" y=\"19\" "
               "text-anchor=\"middle\">" +
               xAxis.labels[i] + "</text></g>\n";
    }
    svg += "<text class=\"soft\" x=\"" + number((kLeft + kRight) / 2) + "\" y=\"" +
           number(height - 18) + "\" text-anchor=\"middle\">" + escaped(chart.xTitle) + "</text>\n";

    // The legend, right of the plot.
    svg += "<g class=\"legend\">\n";
    double y = kTop + 8;
    for (const LegendEntry& entry : chart.legend) {
        const double x = kRight + 24;
        if (entry.mark) {
            svg += "<line class=\"mark\" x1=\"" + number(x + 14) + "\" x2=\"" + number(x + 14) +
                   "\" y1=\"" + number(y - 8) + "\" y2=\"" + number(y + 8) + "\"/>";
        } else {
            svg += "<line x1=\"" + number(x) + "\" x2=\"" + number(x + 28) + "\" y1=\"" +
                   number(y) + "\" y2=\"" + number(y) + "\" style=\"stroke-width:2;" +
                   lineStyle(entry.look) + "\"/>";
            svg += marker(x + 14, y, entry.look);
        }
        svg += "<text class=\"ink\" x=\"" + number(x + 36) + "\" y=\"" + number(y + 4) + "\">" +
               escaped(entry.label) + "</text>\n";
        y += 22;
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

// ---- From a report -------------------------------------------------------------------------

std::size_t columnOf(const Report& report, const std::string& key) {
    for (std::size_t i = 0; i < report.columns.size(); ++i)
        if (report.columns[i].key == key) return i;
    return report.columns.size();
}

std::optional<double> numberAt(const Report& report, std::size_t row, const std::string& key) {
    const std::size_t column = columnOf(report, key);
    if (column >= report.rows[row].size()) return std::nullopt;
    const std::optional<double> value = report.rows[row][column].numberValue();
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::string textAt(const Report& report, std::size_t row, const std::string& key) {
    const std::size_t column = columnOf(report, key);
    return column < report.rows[row].size() ? report.rows[row][column].exact() : std::string();
}

const Cell* field(const Report& report, const std::string& key) {
    for (const auto& [column, cell] : report.fields)
        if (column.key == key) return &cell;
    return nullptr;
}

std::string fieldText(const Report& report, const std::string& key) {
    const Cell* cell = field(report, key);
    return cell != nullptr ? cell->exact() : std::string();
}

// "YYYY-MM-DD" as a day serial; none for another text.
std::optional<double> serialOf(const std::string& date) {
    int year = 0, month = 0, day = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
        return std::nullopt;
    return YmdToSerial(year, month, day);
}

// The series of `key` against the date column, in date order.
Series dated(const Report& report, const std::string& key, std::string label, int colour) {
    Series series{std::move(label), {}, Look{colour}};
    for (std::size_t r = 0; r < report.rows.size(); ++r) {
        const std::optional<double> date = serialOf(textAt(report, r, "date"));
        const std::optional<double> value = numberAt(report, r, key);
        if (date && value) series.points.emplace_back(*date, *value);
    }
    std::sort(series.points.begin(), series.points.end());
    if (series.points.size() > 60) series.look.marker = Marker::kNone;
    return series;
}

LegendEntry entryOf(const Series& series) { return {series.label, series.look}; }

}  // namespace

std::string smileChart(const Report& report, const ChartChoices& choices) {
    const std::string underlying = fieldText(report, "underlying");
    const std::string tradeDate = fieldText(report, "trade_date");
    const std::optional<double> trade = serialOf(tradeDate);
    const Cell* closeCell = field(report, "close");
    const std::optional<double> close =
        closeCell != nullptr ? closeCell->numberValue() : std::nullopt;
    // Strike divided by a close that is no positive number would be no moneyness.
    const bool moneyness = choices.moneyness && close && std::isfinite(*close) && *close > 0.0;
    Chart chart;
    chart.title = underlying + " volatility smile, " + tradeDate;
    chart.subtitle = std::string("implied volatility of the listed options by ") +
                     (moneyness ? "moneyness" : "strike") + ", one line per expiry";
    chart.xTitle = moneyness ? "moneyness (strike / underlying's close)" : "strike";
    if (choices.moneyness && !moneyness) chart.xTitle += " (no close to divide by)";
    chart.xFitted = true;
    chart.empty = "no options are listed on " + underlying;
    Panel panel{"implied volatility %", 380, {}, std::nullopt};

    // Expiries in days to expiry order; calls and puts of one expiry share its colour. An
    // expiry of 0 days is left out unless asked for: its volatilities are noise.
    std::map<double, std::map<std::string, Series>> expiries;
    bool leftOut = false;
    for (std::size_t r = 0; r < report.rows.size(); ++r) {
        const std::optional<double> days = numberAt(report, r, "days");
        const std::optional<double> strike = numberAt(report, r, "strike");
        const std::optional<double> vol = numberAt(report, r, "implied_vol");
        const std::string type = textAt(report, r, "type");
        if (!days || !strike || !vol) continue;
        if (*days == 0.0 && !choices.allExpiries) {
            leftOut = true;
            continue;
        }
        expiries[*days][type].points.emplace_back(moneyness ? *strike / *close : *strike, *vol);
    }
    if (leftOut) chart.subtitle += "; expiries of 0 days left out (--all-expiries draws them)";
    int colour = 0;
    for (auto& [days, types] : expiries) {
        const std::string expiry = trade ? dateLabel(*trade + days) : fixed(days, 0) + " days";
        const std::string name = expiry + " (" + fixed(days, 0) + " days)";
        for (auto& [type, series] : types) {
            series.label = type + "s expiring " + expiry;
            series.look = type == "put"
                              ? Look{colour % kColourCount, Stroke::kDashed, Marker::kSquare}
                              : Look{colour % kColourCount, Stroke::kBand, Marker::kDot};
            std::sort(series.points.begin(), series.points.end());
            panel.series.push_back(std::move(series));
        }
        chart.legend.push_back({name, Look{colour % kColourCount, Stroke::kSolid, Marker::kNone}});
        ++colour;
    }
    chart.legend.push_back({"calls", Look{kStyleColour, Stroke::kBand, Marker::kDot}});
    chart.legend.push_back({"puts", Look{kStyleColour, Stroke::kDashed, Marker::kSquare}});
    if (close && !expiries.empty()) {
        panel.mark = Mark{moneyness ? 1.0 : *close, "close " + closeCell->forTable()};
        chart.legend.push_back({"underlying's close", Look{kStyleColour}, true});
    }
    chart.panels.push_back(std::move(panel));
    return svgOf(chart);
}

std::string closeChart(const Report& report, const ChartChoices&) {
    const std::string code = fieldText(report, "code");
    Chart chart;
    chart.title = code + " closes";
    chart.subtitle = "from " + fieldText(report, "from") + " to " + fieldText(report, "to");
    chart.xTitle = "date";
    chart.dates = true;
    chart.empty = "no closes";
    Series closes = dated(report, "close", "close of " + code, 0);
    chart.legend.push_back(entryOf(closes));
    chart.panels.push_back(Panel{"close", 380, {std::move(closes)}, std::nullopt});
    return svgOf(chart);
}

std::string bondHistoryChart(const Report& report, const ChartChoices&) {
    const std::string stock = fieldText(report, "stock");
    Chart chart;
    chart.title = stock + " close and deviations, up to " + fieldText(report, "valuation_date");
    const Cell* yield = field(report, "dividend_yield");
    chart.subtitle = "the underlying stock of a convertible bond" +
                     (yield != nullptr && yield->numberValue()
                          ? "; dividend yield " + fixed(*yield->numberValue() * 100.0, 2) + "%"
                          : std::string());
    chart.xTitle = "date";
    chart.dates = true;
    chart.empty = "no history";
    Series close = dated(report, "close", "close", 0);
    Series short24 = dated(report, "stdev24", "24-day deviation", 1);
    Series long60 = dated(report, "stdev60", "60-day deviation", 2);
    long60.look.stroke = Stroke::kDashed;
    for (const Series* series : {&close, &short24, &long60})
        chart.legend.push_back(entryOf(*series));
    chart.panels.push_back(Panel{"close", 260, {std::move(close)}, std::nullopt});
    chart.panels.push_back(
        Panel{"deviation", 170, {std::move(short24), std::move(long60)}, std::nullopt});
    return svgOf(chart);
}

}  // namespace tessal::tool
