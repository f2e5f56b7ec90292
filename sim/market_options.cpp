#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calendar/date.h"
#include "sim/market_model.h"

namespace sim::market {
namespace {

// "购" (call) and "沽" (put), and "月" (month), in code page 936.
constexpr char kCallWord[] = "\xB9\xBA";
constexpr char kPutWord[] = "\xB9\xC1";
constexpr char kMonthWord[] = "\xD4\xC2";

constexpr double kRiskFreeRate = 0.025;

// Options on a fund expire on the fourth Wednesday of four months (this, next and the
// two following quarter months) and are settled in 10,000 units; options on an index
// expire on the third Friday of six months (this, the next two and three quarter months)
// and are settled at 100 per point.
struct Underlying {
    std::string_view code;
    std::string_view sector;
    const char* shortName;  // GBK
    double referenceClose;
    double dailyVolatility;
    bool isIndex;
    // A fund's options: "1" or "9" (exchange), "00" and this two-digit number, then a
    // three-digit sequence. An index's options: this product letter pair, expiry, type
    // and strike ("IO2403-C-3500.CFE").
    std::string_view codeTag;
};

// Short names in code page 936.
// clang-format off
constexpr char kStar50[] = "\xBF\xC6\xB4\xB4" "50";                   // 科创50
constexpr char kStarBoard50[] = "\xBF\xC6\xB4\xB4\xB0\xE5" "50";      // 科创板50
constexpr char kShenzhen100Etf[] = "\xC9\xEE" "100ETF";               // 深100ETF
constexpr char kGrowthBoardEtf[] = "\xB4\xB4\xD2\xB5\xB0\xE5" "ETF";  // 创业板ETF
constexpr char kCsi300Etf[] = "\xBB\xA6\xC9\xEE" "300ETF";            // 沪深300ETF
constexpr char kCsi500Etf[] = "\xD6\xD0\xD6\xA4" "500ETF";            // 中证500ETF
constexpr char kSse50[] = "\xC9\xCF\xD6\xA4" "50";                    // 上证50
constexpr char kCsi300[] = "\xBB\xA6\xC9\xEE" "300";                  // 沪深300
constexpr char kCsi1000[] = "\xD6\xD0\xD6\xA4" "1000";                // 中证1000
// clang-format on

constexpr Underlying kUnderlyings[] = {
    {"510050.SH", "121005001", "50ETF", 2.45, 0.0110, false, "01"},
    {"510300.SH", "121007001", "300ETF", 3.55, 0.0110, false, "02"},
    {"510500.SH", "121008001", "500ETF", 5.45, 0.0130, false, "03"},
    {"588000.SH", "121010001", kStar50, 0.95, 0.0160, false, "04"},
    {"588080.SH", "121009001", kStarBoard50, 0.95, 0.0160, false, "05"},
    {"159901.SZ", "126011002", kShenzhen100Etf, 2.80, 0.0120, false, "06"},
    {"159915.SZ", "126010001", kGrowthBoardEtf, 1.85, 0.0160, false, "07"},
    {"159919.SZ", "126002001", kCsi300Etf, 3.60, 0.0110, false, "08"},
    {"159922.SZ", "126009001", kCsi500Etf, 5.50, 0.0130, false, "09"},
    {"000016.SH", "122005001", kSse50, 2450.0, 0.0110, true, "HO"},
    {"000300.SH", "122002001", kCsi300, 3550.0, 0.0110, true, "IO"},
    {"000852.SH", "122004001", kCsi1000, 5900.0, 0.0140, true, "MO"},
};

const Underlying* underlyingBy(std::string_view Underlying::*field, std::string_view value) {
    for (const Underlying& u : kUnderlyings) {
        if (u.*field == value) return &u;
    }
    return nullptr;
}

bool isQuarterMonth(int32_t monthIndex) { return monthIndex % 3 == 2; }  // Mar, Jun, Sep, Dec

// The n-th given weekday of a month (serial % 7: 4 is a Wednesday, 6 a Friday), moved
// on to the next trading day when the exchange is closed.
int32_t expiryOf(int32_t monthIndex, int weekday, int n) {
    const int32_t first = tessal::YmdToSerial(monthIndex / 12, monthIndex % 12 + 1, 1);
    const int32_t day = first + (weekday - first % 7 + 7) % 7 + 7 * (n - 1);
    const TradingCalendar& calendar = TradingCalendar::get();
    const int index = calendar.indexOnOrAfter(day);
    return index < calendar.count() ? calendar.serialAt(index) : day;
}

int32_t expiryOf(const Underlying& u, int32_t monthIndex) {
    return u.isIndex ? expiryOf(monthIndex, 6, 3) : expiryOf(monthIndex, 4, 4);
}

// Month indexes (year * 12 + month - 1) of the expiries listed on `serial`.
std::vector<int32_t> listedMonths(const Underlying& u, int32_t serial) {
    const tessal::YearMonthDay ymd = tessal::SerialToYmd(serial);
    int32_t month = ymd.year * 12 + ymd.month - 1;
    if (serial > expiryOf(u, month)) ++month;
    const int consecutive = u.isIndex ? 3 : 2;
    const int quarterly = u.isIndex ? 3 : 2;
    std::vector<int32_t> months;
    for (int i = 0; i < consecutive; ++i) months.push_back(month + i);
    for (int32_t m = month + consecutive; static_cast<int>(months.size()) < consecutive + quarterly;
         ++m) {
        if (isQuarterMonth(m)) months.push_back(m);
    }
    return months;
}

double strikeStep(const Underlying& u, double spot) {
    if (u.isIndex) return spot <= 2500 ? 25 : spot <= 5000 ? 50 : spot <= 10000 ? 100 : 200;
    return spot <= 3 ? 0.05 : spot <= 5 ? 0.1 : spot <= 10 ? 0.25 : spot <= 20 ? 0.5 : 1.0;
}

std::vector<OptionContract> chainOf(const Underlying& u, int index, int optionsPerChain) {
    const int32_t serial = TradingCalendar::get().serialAt(index);
    const double spot = closeAt(u.code, index);
    const double step = strikeStep(u, spot);
    const std::vector<int32_t> months = listedMonths(u, serial);
    const int strikes = std::max(1, optionsPerChain / (2 * static_cast<int>(months.size())));
    // Consecutive strikes around the spot, none below one step.
    const long centre = std::lround(spot / step);
    const long lowest = std::max(1L, centre - (strikes - 1) / 2);

    std::vector<OptionContract> chain;
    for (int32_t month : months) {
        const int32_t expiry = expiryOf(u, month);
        for (long s = lowest; s < lowest + strikes; ++s) {
            const double strike = std::round(static_cast<double>(s) * step * 1000.0) / 1000.0;
            for (bool call : {true, false}) {
                OptionContract c;
                c.underlying = std::string(u.code);
                c.call = call;
                c.strike = strike;
                c.expiry = expiry;
                c.contractSize = u.isIndex ? 100 : 10000;
                // Names and index option codes carry the strike in points, or in
                // thousandths of a fund's price.
                const long strikeDigits =
                    u.isIndex ? std::lround(strike) : std::lround(strike * 1000);
                const std::string tag(u.codeTag);
                char text[64];
                if (u.isIndex) {
                    std::snprintf(text, sizeof text, "%s%02d%02d-%c-%ld.CFE", tag.c_str(),
                                  static_cast<int>(month / 12 % 100),
                                  static_cast<int>(month % 12 + 1), call ? 'C' : 'P', strikeDigits);
                } else {
                    const bool shanghai = u.code.substr(7) == "SH";
                    std::snprintf(text, sizeof text, "%c00%s%03d.%s", shanghai ? '1' : '9',
                                  tag.c_str(), static_cast<int>(chain.size() % 1000 + 1),
                                  shanghai ? "SH" : "SZ");
                }
                c.code = text;
                c.name = std::string(u.shortName) + (call ? kCallWord : kPutWord) +
                         std::to_string(month % 12 + 1) + kMonthWord + std::to_string(strikeDigits);
                chain.push_back(std::move(c));
            }
        }
    }
    return chain;
}

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double blackScholes(bool call, double spot, double strike, double years, double volatility) {
    const double discount = std::exp(-kRiskFreeRate * years);
    if (years <= 0.0) return std::max(call ? spot - strike : strike - spot, 0.0);
    const double root = volatility * std::sqrt(years);
    const double d1 =
        (std::log(spot / strike) + (kRiskFreeRate + 0.5 * volatility * volatility) * years) / root;
    const double d2 = d1 - root;
    return call ? spot * normalCdf(d1) - strike * discount * normalCdf(d2)
                : strike * discount * normalCdf(-d2) - spot * normalCdf(-d1);
}

// The at-the-money volatility level of an underlying on a day: its realised volatility
// over the last 30 trading days blended with its long-run one, plus a premium.
double volatilityLevel(const Underlying& u, int index) {
    const std::vector<double> closes = closesBetween(u.code, std::max(0, index - 30), index);
    const double longRun = u.dailyVolatility * std::sqrt(252.0);
    const double realised =
        annualisedPercent(returnDeviation(closes).value_or(u.dailyVolatility)) / 100.0;
    return 0.5 * realised + 0.5 * longRun + 0.02;
}

}  // namespace

std::optional<UnderlyingProfile> underlyingProfile(std::string_view code) {
    const Underlying* u = underlyingBy(&Underlying::code, code);
    if (u == nullptr) return std::nullopt;
    return UnderlyingProfile{u->referenceClose, u->dailyVolatility, u->isIndex ? 2 : 3};
}

std::optional<std::vector<OptionContract>> optionsOfSector(std::string_view sectorCode, int index,
                                                           int optionsPerChain) {
    const Underlying* u = underlyingBy(&Underlying::sector, sectorCode);
    if (u == nullptr) return std::nullopt;
    return chainOf(*u, index, optionsPerChain);
}

std::optional<std::string_view> sectorOfOption(std::string_view code) {
    if (code.size() > 4 && code.substr(code.size() - 4) == ".CFE") {
        if (const Underlying* u = underlyingBy(&Underlying::codeTag, code.substr(0, 2)))
            return u->sector;
        return std::nullopt;
    }
    // "10001001.SH": exchange digit, "00", the underlying's number, the sequence.
    if (code.size() != 11 || code.substr(1, 2) != "00") return std::nullopt;
    const Underlying* u = underlyingBy(&Underlying::codeTag, code.substr(3, 2));
    if (u == nullptr || u->isIndex || code.substr(8) != u->code.substr(6)) return std::nullopt;
    return u->sector;
}

OptionQuote quoteOption(const OptionContract& contract, int index) {
    const Underlying& u = *underlyingBy(&Underlying::code, contract.underlying);
    const TradingCalendar& calendar = TradingCalendar::get();
    OptionQuote quote;
    quote.calendarDays = contract.expiry - calendar.serialAt(index);
    quote.tradingDays = calendar.indexOnOrBefore(contract.expiry) - index;

    // One smile per underlying and day: the level rises slowly with the term, puts (low
    // strikes) are dearer than calls, and both wings curve up.
    static std::string levelCode;
    static int levelIndex = -1;
    static double level = 0.0;
    if (levelCode != contract.underlying || levelIndex != index) {
        level = volatilityLevel(u, index);
        levelCode = contract.underlying;
        levelIndex = index;
    }
    const double years = quote.calendarDays / 365.0;
    const double spot = closeAt(u.code, index);
    const double moneyness = std::log(contract.strike / (spot * std::exp(kRiskFreeRate * years)));
    const double volatility = std::max(
        0.05, level + 0.01 * (years - 0.25) - 0.20 * moneyness + 0.80 * moneyness * moneyness);
    quote.impliedVolatilityPercent = std::round(volatility * 100.0 * 10000.0) / 10000.0;

    // Rounded to the tick: 0.2 points for an index, 0.0001 for a fund.
    const double ticksPerUnit = u.isIndex ? 5.0 : 10000.0;
    const double price = blackScholes(contract.call, spot, contract.strike, years, volatility);
    quote.settlement = std::max(std::round(price * ticksPerUnit), 1.0) / ticksPerUnit;
    return quote;
}

}  // namespace sim::market
