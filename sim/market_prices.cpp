/*
 * Computes synthetic daily closes, and the return deviations and dividends built on them, from
 * keys derived from the code, so no price is stored and days can be asked for in any order. A
 * CloseSeries takes its price level, volatility and decimals from profileOf and its path from
 * walkAt, then turns the walk into a rounded, positive price. closeAt and closesBetween both go
 * through it, so a single close and a window agree on the same day.
 */
#include <cmath>

#include "sim/market_model.h"

namespace sim::market {
namespace {

constexpr uint64_t kMarketSeed = 0x7E55A1DA7A2024ULL;
// The walk is a Brownian bridge over a span of trading days that covers the market: the
// close of any day is found by halving the span 14 times, without walking every day
// before it.
constexpr int kWalkSpan = 1 << 14;
// The walk is shifted to 0 on this day, so the close there is the profile's referenceClose,
// rounded.
const int32_t kReferenceDay = tessal::YmdToSerial(2024, 1, 2);

struct Profile {
    double referenceClose;
    double dailyVolatility;
    int decimals;
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

Profile profileOf(std::string_view code) {
    if (const std::optional<UnderlyingProfile> u = underlyingProfile(code))
        return Profile{u->referenceClose, u->dailyVolatility, u->decimals};
    const uint64_t key = keyOf(code);
    const double level = unitDraw(keyOf(key, 1));
    const double spread = unitDraw(keyOf(key, 2));
    const std::size_t point = code.find('.');
    const std::string_view body = code.substr(0, point);
    const std::string_view suffix = point == std::string_view::npos ? "" : code.substr(point + 1);
    const bool shanghai = suffix == "SH";
    const bool shenzhen = suffix == "SZ";
    if ((shanghai && startsWith(body, "5")) ||
        (shenzhen && (startsWith(body, "15") || startsWith(body, "16"))))
        return Profile{1.0 + 4.0 * level, 0.009 + 0.006 * spread, 3};  // a fund
    // Even in the logarithm: levels of 0, 0.5 and 1 give 1000, about 2828 and 8000. The fallback
    // below spreads 4 to 60 the same way.
    if ((shanghai && startsWith(body, "000")) || (shenzhen && startsWith(body, "399")))
        return Profile{1000.0 * std::exp(level * std::log(8.0)), 0.010 + 0.005 * spread, 2};
    if ((shanghai && startsWith(body, "11")) || (shenzhen && startsWith(body, "12")))
        return Profile{100.0 + 30.0 * level, 0.006 + 0.008 * spread, 3};  // a bond
    return Profile{4.0 * std::exp(level * std::log(15.0)), 0.012 + 0.010 * spread, 2};
}

// The walk's position on trading day `index` (a standard Gaussian random walk, 0 at 0).
double walkAt(uint64_t key, int index) {
    // The index must lie in 0..kWalkSpan, or the halving never meets it and the loop does not end.
    int low = 0, high = kWalkSpan;
    double atLow = 0.0;
    double atHigh = std::sqrt(static_cast<double>(kWalkSpan)) * normalDraw(keyOf(key, high));
    while (true) {
        if (index == low) return atLow;
        if (index == high) return atHigh;
        // Each day inside the span is the middle of exactly one halving, which keys its draw.
        const int middle = (low + high) / 2;
        // Given both ends, the middle has their mean and a quarter of the gap as variance: over
        // 0..16384 the deviation is 64. Index 4096 takes two halvings, at 8192 and 4096.
        const double atMiddle =
            0.5 * (atLow + atHigh) + 0.5 * std::sqrt(static_cast<double>(high - low)) *
                                         normalDraw(keyOf(key, static_cast<uint64_t>(middle)));
        if (index < middle) {
            high = middle;
            atHigh = atMiddle;
        } else {
            low = middle;
            atLow = atMiddle;
        }
    }
}

class CloseSeries {
public:
    explicit CloseSeries(std::string_view code)
        : profile_(profileOf(code)),
          key_(keyOf(keyOf(code), kMarketSeed)),
          anchor_(walkAt(key_, TradingCalendar::get().indexOnOrBefore(kReferenceDay))),
          scale_(std::pow(10.0, profile_.decimals)) {}

    double at(int index) const {
        const double raw = profile_.referenceClose *
                           std::exp(profile_.dailyVolatility * (walkAt(key_, index) - anchor_));
        // At least one unit of the last decimal, so returnDeviation's logarithms stay finite: with
        // two decimals, 0.003 becomes 0.01.
        return std::max(std::round(raw * scale_), 1.0) / scale_;
    }

private:
    Profile profile_;
    // Mixed with the seed because profileOf draws from keys 1 and 2 of the plain code key, which
    // walkAt would otherwise reuse for days 1 and 2. It must stay declared before anchor_, which
    // is computed from it.
    uint64_t key_;
    double anchor_;
    double scale_;
};

}  // namespace

// Scaling by the square root of 3 gives unit variance; results stay within about 3.46 either side
// of 0.
double normalDraw(uint64_t key) {
    // Four 16-bit uniforms: their sum has mean 2 and variance 1/3.
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += (static_cast<double>((key >> (16 * i)) & 0xFFFF) + 0.5) / 65536.0;
    return (sum - 2.0) * 1.7320508075688772;
}

// The body admits no point, so a valid code has exactly one and profileOf splits it at the same
// place.
bool isValidCode(std::string_view code) {
    const std::size_t point = code.rfind('.');
    if (point == std::string_view::npos || point == 0) return false;
    const std::string_view suffix = code.substr(point + 1);
    if (suffix.size() < 2 || suffix.size() > 3) return false;
    for (char c : suffix) {
        if (c < 'A' || c > 'Z') return false;
    }
    for (char c : code.substr(0, point)) {
        const bool allowed =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

double closeAt(std::string_view code, int index) { return CloseSeries(code).at(index); }

std::vector<double> closesBetween(std::string_view code, int first, int last) {
    const CloseSeries series(code);
    std::vector<double> closes;
    for (int i = first; i <= last; ++i) closes.push_back(series.at(i));
    return closes;
}

// Sample deviation: it divides by one less than the number of returns, hence the minimum of three
// closes. Closes of 100, 110 and 100 give about 0.135.
std::optional<double> returnDeviation(const std::vector<double>& closes) {
    if (closes.size() < 3) return std::nullopt;
    std::vector<double> returns;
    for (std::size_t i = 1; i < closes.size(); ++i)
        returns.push_back(std::log(closes[i] / closes[i - 1]));
    double mean = 0.0;
    for (double r : returns) mean += r;
    mean /= static_cast<double>(returns.size());
    double squares = 0.0;
    for (double r : returns) squares += (r - mean) * (r - mean);
    return std::sqrt(squares / static_cast<double>(returns.size() - 1));
}

std::optional<double> cashDividend(std::string_view code, int32_t payYear) {
    const int yearEnd =
        TradingCalendar::get().indexOnOrBefore(tessal::YmdToSerial(payYear, 12, 31));
    if (yearEnd < 0) return std::nullopt;
    const uint64_t key = keyOf(keyOf(code), static_cast<uint64_t>(payYear));
    if (unitDraw(key) < 0.25) return 0.0;  // a quarter of the years pay nothing
    // A second draw, independent of the one that decided whether to pay. A draw of 0.5 yields
    // 1.95%, or 0.195 on a year-end close of 10.
    const double yield = 0.004 + 0.031 * unitDraw(keyOf(key, 1));
    return std::round(yield * closeAt(code, yearEnd) * 1000.0) / 1000.0;
}

}  // namespace sim::market
