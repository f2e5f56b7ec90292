#pragma once

// The simulated market behind the simulator's market mode: its trading calendar, the
// closes of every security, the option chains of the option underlyings and the
// convertible bonds. Everything is a pure function of the market size and the arguments,
// so the same question always gets the same answer and two queries that ask for the same
// thing (a stock's close through `csd` or through the bond list) agree.
//
// Dates are day serials (days since 30 December 1899), as the adapter's dates use them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessal/day_serial.h"

namespace sim::market {

// ---- Deterministic draws ---------------------------------------------------------------

// Every draw is keyed by what it is about (a code, a day, a contract), so that it does not
// depend on the order in which questions are asked.
inline constexpr uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

inline constexpr uint64_t keyOf(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ULL;  // FNV-1a
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return mix(h);
}

inline constexpr uint64_t keyOf(uint64_t key, uint64_t salt) { return mix(key ^ mix(salt)); }

// Uniform in [0, 1).
inline constexpr double unitDraw(uint64_t key) {
    return static_cast<double>(key >> 11) * (1.0 / 9007199254740992.0);
}

// Approximately standard normal: a scaled sum of four uniforms. Only additions, so the
// walk is the same on every platform and compiler.
double normalDraw(uint64_t key);

// ---- Calendar ----------------------------------------------------------------------------

// The market trades from the first trading day of 2010 to the end of 2045. Weekends and
// the exchange holidays of the library's calendar (src/calendar/holiday_table.h) are closed.
inline constexpr int32_t kFirstMarketDay = tessal::YmdToSerial(2010, 1, 1);
inline constexpr int32_t kLastMarketDay = tessal::YmdToSerial(2045, 12, 31);

class TradingCalendar {
public:
    static const TradingCalendar& get();

    int count() const { return static_cast<int>(serials_.size()); }
    int32_t serialAt(int index) const { return serials_[static_cast<std::size_t>(index)]; }
    // The latest trading day on or before `serial`; -1 before the first.
    int indexOnOrBefore(int32_t serial) const;
    // The earliest trading day on or after `serial`; count() after the last.
    int indexOnOrAfter(int32_t serial) const;

private:
    TradingCalendar();
    std::vector<int32_t> serials_;
};

// Reads "2024-03-15", "2024/3/15" or "20240315"; none for any other text or a day that
// does not exist.
std::optional<int32_t> parseDate(std::string_view text);
// "2024-03-15".
std::string dateText(int32_t serial);
int32_t yearOf(int32_t serial);
// The same day `months` calendar months later (earlier when negative), cut to the end of
// a shorter month.
int32_t addMonths(int32_t serial, int months);

// ---- Prices ------------------------------------------------------------------------------

// A code the market knows: letters, digits or '-', a point, then a market suffix of two
// or three capital letters ("600000.SH", "IO2403-C-3500.CFE").
bool isValidCode(std::string_view code);

// The close of `code` on trading day `index`, rounded to the security's tick. Each code
// follows its own random walk, anchored so that it closes near its reference price at
// the start of 2024.
double closeAt(std::string_view code, int index);
// Closes of trading days first..last (inclusive); first must not be negative.
std::vector<double> closesBetween(std::string_view code, int first, int last);
// The sample standard deviation of the daily log returns of `closes`; none with fewer
// than two returns.
std::optional<double> returnDeviation(const std::vector<double>& closes);
// Annualised over 252 trading days, in percent.
inline double annualisedPercent(double dailyDeviation) {
    return dailyDeviation * 15.874507866387544 * 100.0;
}
// The cash dividend per share (before tax) paid for `payYear`: 0.0 in a year without
// one, none before the market opened.
std::optional<double> cashDividend(std::string_view code, int32_t payYear);

// ---- Options -------------------------------------------------------------------------------

struct OptionContract {
    std::string underlying;
    std::string code;
    std::string name;  // GBK
    bool call = true;
    double strike = 0.0;
    int32_t expiry = 0;  // serial of the expiry day
    int32_t contractSize = 0;
};

struct OptionQuote {
    double settlement = 0.0;
    double impliedVolatilityPercent = 0.0;
    int32_t calendarDays = 0;
    int32_t tradingDays = 0;  // trading days after the trade date up to and including expiry
};

// The options listed on the underlying of `sectorCode` on trading day `index`, in listing
// order (expiry, then strike, a call before its put); none for a sector code that names
// no option underlying.
std::optional<std::vector<OptionContract>> optionsOfSector(std::string_view sectorCode, int index,
                                                           int optionsPerChain);
// The sector code of the option underlying whose codes look like `code`; none for a code
// of no option of this market.
std::optional<std::string_view> sectorOfOption(std::string_view code);
// The contract's quote on trading day `index`, the day it is listed on.
OptionQuote quoteOption(const OptionContract& contract, int index);

// Reference close and daily volatility of an option underlying; none for other codes.
struct UnderlyingProfile {
    double referenceClose;
    double dailyVolatility;
    int decimals;
};
std::optional<UnderlyingProfile> underlyingProfile(std::string_view code);

// ---- Convertible bonds -------------------------------------------------------------------

struct ConvertibleBond {
    std::string code;
    std::string name;  // GBK
    std::string stockCode;
    std::string stockName;  // GBK
    int32_t issueDay = 0;
    int32_t listingDay = 0;
    int32_t conversionStart = 0;
    int32_t putBackStart = 0;
    int32_t maturity = 0;
    double term = 0.0;
    double conversionPrice = 0.0;
    double redemptionPrice = 0.0;
    std::string couponExplanation;  // GBK
};

enum class Exchange { kShanghai, kShenzhen };

// The bonds of one exchange listed on `serial`, in code order.
std::vector<ConvertibleBond> listedBonds(Exchange exchange, int32_t serial, int bondCount);
// The bond a code names; none for a code of no bond of this market.
std::optional<ConvertibleBond> findBond(std::string_view code, int bondCount);

}  // namespace sim::market
