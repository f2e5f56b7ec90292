/*
 * Computes the replies to csd, css and sector queries from a simulated market and offers them to
 * the engine as a backend. A query parses its argument texts, finds its days in the trading
 * calendar, takes prices and terms from the market model and packs the values into one record.
 * Parsing helpers throw a status on a bad argument, and a single wrapper turns it into a failing
 * reply. The market's size and the reason a size setting is unusable are shared by the whole
 * process; the backend checks that reason before it runs a query.
 */
#include "sim/market.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/host.h"
#include "sim/backend.h"
#include "sim/market_model.h"

namespace sim {
namespace {

// An environment setting outside these ranges is refused, while a size passed to setMarketSize is
// moved to the nearest bound.
constexpr int kMinBonds = 1, kMaxBonds = 100000;
constexpr int kMinOptions = 2, kMaxOptions = 999;

// Why the market's settings cannot be used; empty when they can.
std::string& settingProblem() {
    // Filled by sizeFromEnvironment, cleared by setMarketSize and read through unusableSettings.
    static std::string problem;
    return problem;
}

// The size a variable sets: `fallback` when unset. A value that is no whole number from
// `low` to `high` is a problem, never silently replaced by a nearby one.
int sizeFromEnvironment(const char* name, int fallback, int low, int high) {
    // The process's environment as it is now, also on Windows, where the C runtime's copy
    // misses what a host sets after it started.
    const std::optional<std::string> setting = tessal::host::environment(name);
    if (!setting) return fallback;
    const char* text = setting->c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // `end` must have moved (there was a number) and must stand at the terminator (nothing follows
    // it): "12x" stops at the x and is refused. Leading blanks pass, since strtol skips them.
    if (end != text && *end == '\0' && errno == 0 && value >= low && value <= high)
        return static_cast<int>(value);
    // The first problem is kept and printed; a second bad variable does not replace it. The
    // fallback is still returned, so a size exists, but the recorded problem makes the queries
    // fail.
    if (settingProblem().empty()) {
        settingProblem() = std::string(name) + " must be a whole number from " +
                           std::to_string(low) + " to " + std::to_string(high) + ", not \"" + text +
                           "\"";
        std::fprintf(stderr, "%s%s\n", messages::kSimulator, settingProblem().c_str());
        std::fflush(stderr);
    }
    return fallback;
}

// For example, 0 bonds and 5000 options per chain become 1 and 999.
MarketSize clamped(MarketSize size) {
    size.bonds = std::clamp(size.bonds, kMinBonds, kMaxBonds);
    size.optionsPerChain = std::clamp(size.optionsPerChain, kMinOptions, kMaxOptions);
    return size;
}

// Empty until the size is first asked for or set.
std::optional<MarketSize>& chosenSize() {
    static std::optional<MarketSize> size;
    return size;
}

}  // namespace

MarketSize marketSize() {
    std::optional<MarketSize>& size = chosenSize();
    // The environment is read once, and later changes to it have no effect. The braces below
    // evaluate left to right, so when both variables are bad, the message is about the bonds.
    if (!size) {
        const MarketSize defaults;
        size =
            MarketSize{sizeFromEnvironment(variables::kBonds, defaults.bonds, kMinBonds, kMaxBonds),
                       sizeFromEnvironment(variables::kOptions, defaults.optionsPerChain,
                                           kMinOptions, kMaxOptions)};
    }
    return *size;
}

void setMarketSize(const MarketSize& size) {
    // Called before the first marketSize, this keeps the environment from being read at all.
    // Clearing the problem lets queries answer again after a refused setting.
    chosenSize() = clamped(size);
    settingProblem().clear();
}

namespace market {
namespace {

// sectorList answers these two codes with bond lists and takes other codes for option sectors.
constexpr char kShanghaiBondList[] = "2001079160";
constexpr char kShenzhenBondList[] = "2001079227";
// sectorList must push its values in this order: code, then name.
const std::vector<std::string> kSectorIndicators{"SECURITYCODE", "SECURITYSHORTNAME"};

// Drops spaces but not tabs, and returns a copy that does not depend on the argument's lifetime.
std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Changes ASCII letters alone, so the result does not depend on the host's locale.
std::string upper(std::string text) {
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

// A null or blank text gives no items, but an empty item between or after commas is kept: "CLOSE,"
// gives "CLOSE" and "", and the second then fails as an unknown indicator.
std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> items;
    const std::string_view all = text != nullptr ? text : "";
    if (trimmed(all).empty()) return items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = all.find(',', start);
        // For the last item `comma` is npos, so the length runs past the end and substr cuts it to
        // what is left.
        items.push_back(trimmed(all.substr(start, comma - start)));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// "Tradedate=2024-03-15,AdjustFlag=1" or "TradeDate=2023-12-31, AdjustFlag = 1": keys in
// capitals, blanks around keys and values dropped.
std::map<std::string, std::string> parseOptions(const char* text) {
    std::map<std::string, std::string> options;
    for (const std::string& item : splitList(text)) {
        const std::size_t equals = item.find('=');
        // An item without an equals sign is skipped without an error. When a key is given twice,
        // the later value wins.
        if (equals == std::string::npos) continue;
        options[upper(trimmed(item.substr(0, equals)))] = trimmed(item.substr(equals + 1));
    }
    return options;
}

// Carries a status out of nested parsing; `answer` catches it, so these helpers must run inside a
// query passed to `answer`.
struct QueryError {
    int status;
};

// Returns at least one code. One bad code fails the whole query instead of leaving a gap in its
// record.
std::vector<std::string> codesOf(const char* text) {
    std::vector<std::string> codes = splitList(text);
    if (codes.empty()) throw QueryError{statuses::kMarketBadCode};
    for (const std::string& code : codes) {
        if (!isValidCode(code)) throw QueryError{statuses::kMarketBadCode};
    }
    return codes;
}

int32_t dateOf(std::string_view text) {
    const std::optional<int32_t> serial = parseDate(trimmed(text));
    if (!serial) throw QueryError{statuses::kMarketBadDate};
    return *serial;
}

int numberOption(const std::map<std::string, std::string>& options, const char* key, int fallback) {
    const auto found = options.find(key);
    if (found == options.end()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(found->second.c_str(), &end, 10);
    // An empty text needs its own test, because strtol stops at its terminator as if it had read a
    // number. Overflow needs none: strtol then returns the limit of long, which is outside 1 to
    // 100000.
    if (found->second.empty() || *end != '\0' || value < 1 || value > 100000)
        throw QueryError{statuses::kMarketBadOption};
    return static_cast<int>(value);
}

// A number that cannot be worked out becomes an empty value, so the host can tell it from a real
// zero.
Value numberOrEmpty(const std::optional<double>& number) {
    return number ? float64(*number) : empty();
}

// The sample deviation of the returns of the `returns` days up to closes[last].
std::optional<double> trailingDeviation(const std::vector<double>& closes, std::size_t last,
                                        std::size_t returns) {
    // n returns need n + 1 closes: with last = 60 and returns = 24, first is 36 and the closes 36
    // to 60 are 25. Near the start of the history the window is shortened to what exists.
    const std::size_t first = last >= returns ? last - returns : 0;
    return returnDeviation(
        std::vector<double>(closes.begin() + static_cast<std::ptrdiff_t>(first),
                            closes.begin() + static_cast<std::ptrdiff_t>(last) + 1));
}

// Only QueryError becomes a reply; other exceptions pass through to the caller.
Reply answer(std::function<Reply()> query) {
    try {
        return query();
    } catch (const QueryError& error) {
        return fail(error.status);
    }
}

// ---- csd ---------------------------------------------------------------------------------

enum class Series { kClose, kDeviation24, kDeviation60 };

// Values are laid out by day, then code, then indicator: with 3 codes and 2 indicators, day d,
// code c and indicator k stand at (d * 3 + c) * 2 + k.
Reply timeSeries(const char* codesText, const char* indicatorsText, const char* startText,
                 const char* endText) {
    const std::vector<std::string> codes = codesOf(codesText);
    std::vector<std::string> indicators = splitList(indicatorsText);
    std::vector<Series> series;
    for (std::string& indicator : indicators) {
        // Written back into the list, so the record names its indicators in capitals however the
        // host wrote them.
        indicator = upper(indicator);
        if (indicator == "CLOSE")
            series.push_back(Series::kClose);
        else if (indicator == "STDEVR24")
            series.push_back(Series::kDeviation24);
        else if (indicator == "STDEVR60")
            series.push_back(Series::kDeviation60);
        else
            throw QueryError{statuses::kMarketUnknownIndicator};
    }
    const int32_t start = dateOf(startText != nullptr ? startText : "");
    const int32_t end = dateOf(endText != nullptr ? endText : "");

    const TradingCalendar& calendar = TradingCalendar::get();
    // The window shrinks inward to trading days. If it lies wholly between trading days 10 and 11,
    // first is 11 and last is 10, and the loop below adds no dates.
    const int first = calendar.indexOnOrAfter(start);
    const int last = calendar.indexOnOrBefore(end);
    std::vector<std::string> dates;
    for (int i = first; i <= last; ++i) dates.push_back(dateText(calendar.serialAt(i)));
    // A window without trading days is a success with an empty record, not an error. Returning
    // here also keeps closesBetween from being asked for a reversed range.
    if (dates.empty()) return ok(record(codes, indicators, {}, {}));

    // Each code's closes from 60 trading days before the window, for the deviations.
    constexpr int kLookBack = 60;
    // The look-back must cover the longest deviation, 60 returns. A window starting at day 100
    // reads from day 40; one starting at day 20 reads from day 0, and its first deviations use
    // fewer returns.
    const int historyStart = std::max(0, first - kLookBack);
    std::vector<std::vector<double>> closes;
    // One history per code serves all days and indicators of the query.
    for (const std::string& code : codes) closes.push_back(closesBetween(code, historyStart, last));

    std::vector<Value> values;
    values.reserve(dates.size() * codes.size() * series.size());
    for (int i = first; i <= last; ++i) {
        // Turns a calendar index into a position in the history: day 100 with a history from day
        // 40 is position 60.
        const auto at = static_cast<std::size_t>(i - historyStart);
        for (const std::vector<double>& history : closes) {
            for (Series s : series) {
                switch (s) {
                    case Series::kClose: values.push_back(float64(history[at])); break;
                    case Series::kDeviation24:
                    case Series::kDeviation60: {
                        const std::size_t returns = s == Series::kDeviation24 ? 24 : 60;
                        // Deviations are worked out from closes up to this day, so a later end
                        // date does not change the values of earlier days.
                        const std::optional<double> deviation =
                            trailingDeviation(history, at, returns);
                        values.push_back(numberOrEmpty(
                            deviation ? std::optional<double>(annualisedPercent(*deviation))
                                      : std::nullopt));
                        break;
                    }
                }
            }
        }
    }
    return ok(record(codes, indicators, std::move(dates), std::move(values)));
}

// ---- css ---------------------------------------------------------------------------------

enum class Indicator {
    // The order carries meaning: isOptionIndicator and isBondIndicator compare positions. The
    // first five belong to neither group, kSettlement to kContractSize are for options, and
    // kStockCode onwards are for bonds. A new indicator must go inside its own group.
    kClose,
    kDeviation,
    kAnnualDeviation,
    kYearClose,
    kCashDividend,
    kSettlement,
    kImpliedVolatility,
    kStrike,
    kCalendarDays,
    kTradingDays,
    kContractType,
    kContractSize,
    kStockCode,
    kStockName,
    kStockClose,
    kConversionPrice,
    kIssueDay,
    kConversionStart,
    kRedemptionStart,
    kPutBackStart,
    kMaturity,
    kPutBackTrigger,
    kRedemptionTrigger,
    kRedemptionPrice,
    kTerm,
    kCouponExplanation,
};

// Keys must be in capitals, because snapshotQuery converts a name to capitals before looking it
// up.
const std::map<std::string, Indicator, std::less<>>& indicatorNames() {
    static const std::map<std::string, Indicator, std::less<>> names{
        {"CLOSE", Indicator::kClose},
        {"STD", Indicator::kDeviation},
        {"ANNUSTDEV", Indicator::kAnnualDeviation},
        {"CLOSEY", Indicator::kYearClose},
        {"DIVANNUCASHBFTAX", Indicator::kCashDividend},
        {"CLEAR", Indicator::kSettlement},
        {"EMBLSIMPV", Indicator::kImpliedVolatility},
        {"STRIKEPRICE", Indicator::kStrike},
        {"PTMNATUREDAY", Indicator::kCalendarDays},
        {"PTMTRADEDAY", Indicator::kTradingDays},
        {"CONTRATYPE", Indicator::kContractType},
        {"CONTRASIZE", Indicator::kContractSize},
        {"CBFSTOCKCODE", Indicator::kStockCode},
        {"CBSTOCKNAME", Indicator::kStockName},
        {"STKCLOSE", Indicator::kStockClose},
        {"CBCONVPRICE", Indicator::kConversionPrice},
        {"CBSDATE", Indicator::kIssueDay},
        {"CBCONVSDATE", Indicator::kConversionStart},
        {"CBCONDREDEMSDATE", Indicator::kRedemptionStart},
        {"CBCONDPUTBACKSDATE", Indicator::kPutBackStart},
        {"CBMATURITYDATE", Indicator::kMaturity},
        {"CBTRIGGERPROPORTION", Indicator::kPutBackTrigger},
        {"CBREDENTRIGGERPROPORTION", Indicator::kRedemptionTrigger},
        {"CBREDEMPRICETM", Indicator::kRedemptionPrice},
        {"CBTERM", Indicator::kTerm},
        {"CBCOUPONRATEEXPLAIN", Indicator::kCouponExplanation},
    };
    return names;
}

// "认购" (call) and "认沽" (put) in code page 936.
constexpr char kCallText[] = "\xC8\xCF\xB9\xBA";
constexpr char kPutText[] = "\xC8\xCF\xB9\xC1";

// What a snapshot query asks about, read once from its options.
struct Snapshot {
    int32_t day;  // TradeDate, or else EndDate
    int index;    // the latest trading day on or before it; -1 before the market opened
    // Needed by the annual deviation alone, which is empty without it.
    std::optional<int32_t> windowStart;
    // Counts returns, not closes: 30 returns take 31 closes.
    int deviationReturns;
    int32_t payYear;
    // Taken once per query, so bonds and options are looked up in a market of the same size.
    MarketSize size;
};

// The options listed on the snapshot's day, by code, for the underlyings asked about.
class OptionBook {
public:
    // Keeps a reference, so the snapshot must outlive the book.
    explicit OptionBook(const Snapshot& snapshot) : snapshot_(snapshot) {}

    // Null when the code is no option's, when the day is before the market opened, or when the
    // contract is not listed on that day. The pointer stays valid while the book lives, since
    // nothing is erased and map elements do not move as others are added.
    const OptionContract* find(const std::string& code) {
        const std::optional<std::string_view> sector = sectorOfOption(code);
        if (!sector || snapshot_.index < 0) return nullptr;
        auto [chain, added] = chains_.try_emplace(std::string(*sector));
        // A sector's contracts are built when one of its codes is first asked about; later codes
        // of that sector find them in the map.
        if (added) {
            std::optional<std::vector<OptionContract>> listed =
                optionsOfSector(*sector, snapshot_.index, snapshot_.size.optionsPerChain);
            for (OptionContract& contract : *listed) {
                // The key is copied first because the contract, code included, is moved away in
                // the next statement.
                std::string key = contract.code;
                chain->second.emplace(std::move(key), std::move(contract));
            }
        }
        const auto found = chain->second.find(code);
        return found != chain->second.end() ? &found->second : nullptr;
    }

private:
    const Snapshot& snapshot_;
    std::map<std::string, std::map<std::string, OptionContract>> chains_;
};

// Dates go out as text values, not as serial numbers.
Value dateValue(int32_t serial) { return text(dateText(serial)); }

// A bond's terms do not depend on the snapshot's day and are answered even before the market
// opened; the stock's close does need a trading day.
Value bondValue(Indicator indicator, const ConvertibleBond& bond, const Snapshot& snapshot) {
    switch (indicator) {
        case Indicator::kStockCode: return text(bond.stockCode);
        case Indicator::kStockName: return text(bond.stockName);
        case Indicator::kStockClose:
            if (snapshot.index < 0) return empty();
            return float64(closeAt(bond.stockCode, snapshot.index));
        case Indicator::kConversionPrice: return float64(bond.conversionPrice);
        case Indicator::kIssueDay: return dateValue(bond.issueDay);
        case Indicator::kConversionStart: return dateValue(bond.conversionStart);
        case Indicator::kRedemptionStart: return dateValue(bond.conversionStart);
        case Indicator::kPutBackStart: return dateValue(bond.putBackStart);
        case Indicator::kMaturity: return dateValue(bond.maturity);
        // Both triggers are fixed figures, the same for all bonds.
        case Indicator::kPutBackTrigger: return float64(70.0);
        case Indicator::kRedemptionTrigger: return float64(130.0);
        case Indicator::kRedemptionPrice: return float64(bond.redemptionPrice);
        case Indicator::kTerm: return float64(bond.term);
        case Indicator::kCouponExplanation: return text(bond.couponExplanation);
        default: return empty();
    }
}

// Expects a trading day index of 0 or more, which holds because OptionBook::find returns no
// contract before the market opened.
Value optionValue(Indicator indicator, const OptionContract& contract, const Snapshot& snapshot) {
    const OptionQuote quote = quoteOption(contract, snapshot.index);
    switch (indicator) {
        // An option's close and its settlement are one figure here.
        case Indicator::kClose:
        case Indicator::kSettlement: return float64(quote.settlement);
        case Indicator::kImpliedVolatility: return float64(quote.impliedVolatilityPercent);
        case Indicator::kStrike: return float64(contract.strike);
        case Indicator::kCalendarDays: return int32(quote.calendarDays);
        case Indicator::kTradingDays: return int32(quote.tradingDays);
        case Indicator::kContractType: return text(contract.call ? kCallText : kPutText);
        case Indicator::kContractSize: return int32(contract.contractSize);
        // Indicators of other securities, such as STD or a dividend, are empty for an option.
        default: return empty();
    }
}

Value securityValue(Indicator indicator, const std::string& code, const Snapshot& snapshot) {
    // closeAt and closesBetween need a trading day, and -1 stands for none.
    if (snapshot.index < 0) return empty();
    switch (indicator) {
        case Indicator::kClose:
        case Indicator::kYearClose: return float64(closeAt(code, snapshot.index));
        case Indicator::kDeviation: {
            // With the default of 30 returns and index 100, first is 70, and closes 70 to 100 give
            // the 30 returns. The result is the plain deviation, unlike the annualised one below.
            const int first = std::max(0, snapshot.index - snapshot.deviationReturns);
            return numberOrEmpty(returnDeviation(closesBetween(code, first, snapshot.index)));
        }
        case Indicator::kAnnualDeviation: {
            // A missing STARTDATE leaves this value empty and does not fail the query, so other
            // indicators asked for with it still answer.
            if (!snapshot.windowStart) return empty();
            const int first = TradingCalendar::get().indexOnOrAfter(*snapshot.windowStart);
            // A window that starts after the snapshot's trading day holds no closes; without this
            // check the range would be reversed.
            if (first > snapshot.index) return empty();
            const std::optional<double> deviation =
                returnDeviation(closesBetween(code, first, snapshot.index));
            return deviation ? float64(annualisedPercent(*deviation)) : empty();
        }
        // Depends on PAYYEAR and, apart from the check above, not on the snapshot's trading day.
        case Indicator::kCashDividend: return numberOrEmpty(cashDividend(code, snapshot.payYear));
        default: return empty();
    }
}

// The enumeration lists the option indicators, then the bond indicators, together.
bool isOptionIndicator(Indicator i) {
    return i >= Indicator::kSettlement && i <= Indicator::kContractSize;
}
// There is no upper bound, so whatever is added at the end of the enumeration counts as a bond
// indicator.
bool isBondIndicator(Indicator i) { return i >= Indicator::kStockCode; }

// Checks run in a fixed order: codes, indicators, dates, then number options. When several
// arguments are bad, the first one found decides the status.
Reply snapshotQuery(const char* codesText, const char* indicatorsText, const char* optionsText) {
    const std::vector<std::string> codes = codesOf(codesText);
    std::vector<std::string> indicatorTexts = splitList(indicatorsText);
    std::vector<Indicator> indicators;
    for (std::string& name : indicatorTexts) {
        name = upper(name);
        const auto found = indicatorNames().find(name);
        if (found == indicatorNames().end()) throw QueryError{statuses::kMarketUnknownIndicator};
        indicators.push_back(found->second);
    }

    const std::map<std::string, std::string> options = parseOptions(optionsText);
    const auto option = [&](const char* key) -> std::optional<std::string> {
        const auto found = options.find(key);
        return found != options.end() ? std::optional<std::string>(found->second) : std::nullopt;
    };
    // TRADEDATE wins when both are given, and ENDDATE is then not even parsed.
    const std::optional<std::string> dayText =
        option("TRADEDATE") ? option("TRADEDATE") : option("ENDDATE");
    Snapshot snapshot{};
    snapshot.day = dateOf(dayText.value_or(""));
    snapshot.index = TradingCalendar::get().indexOnOrBefore(snapshot.day);
    if (const std::optional<std::string> start = option("STARTDATE"))
        snapshot.windowStart = dateOf(*start);
    // A bad N or PAYYEAR fails the query even when none of its indicators uses it.
    snapshot.deviationReturns = numberOption(options, "N", 30);
    snapshot.payYear = numberOption(options, "PAYYEAR", yearOf(snapshot.day));
    snapshot.size = marketSize();

    OptionBook book(snapshot);
    std::vector<Value> values;
    values.reserve(codes.size() * indicators.size());
    for (const std::string& code : codes) {
        // findBond runs only when a bond indicator was asked for; queries about prices alone skip
        // it.
        const bool asksBond = std::any_of(indicators.begin(), indicators.end(), isBondIndicator);
        const std::optional<ConvertibleBond> bond =
            asksBond ? findBond(code, snapshot.size.bonds) : std::nullopt;
        const OptionContract* contract = book.find(code);
        for (Indicator indicator : indicators) {
            // The order of these tests decides the answer. A bond indicator is empty for a code
            // that is no bond, even a listed option. CLOSE comes from the quote when the contract
            // is listed, else from securityValue. An option indicator for a code without a
            // contract is empty.
            if (isBondIndicator(indicator))
                values.push_back(bond ? bondValue(indicator, *bond, snapshot) : empty());
            else if (contract != nullptr)
                values.push_back(optionValue(indicator, *contract, snapshot));
            else if (isOptionIndicator(indicator))
                values.push_back(empty());
            else
                values.push_back(securityValue(indicator, code, snapshot));
        }
    }
    // The record has a single date, the day asked for, even if its prices come from an earlier
    // trading day: a query for a day without trading shows that day with the closes of the last
    // one before it.
    return ok(record(codes, indicatorTexts, {dateText(snapshot.day)}, std::move(values)));
}

// ---- sector ------------------------------------------------------------------------------

Reply sectorList(const char* sectorCode, const char* dayText) {
    const int32_t day = dateOf(dayText != nullptr ? dayText : "");
    const std::string sectorText = sectorCode != nullptr ? sectorCode : "";
    const MarketSize size = marketSize();

    std::vector<std::pair<std::string, std::string>> members;  // code, name
    if (sectorText == kShanghaiBondList || sectorText == kShenzhenBondList) {
        const Exchange exchange =
            sectorText == kShanghaiBondList ? Exchange::kShanghai : Exchange::kShenzhen;
        // A day before the market's first gives an empty list with a successful status.
        if (day >= kFirstMarketDay) {
            for (ConvertibleBond& bond : listedBonds(exchange, day, size.bonds))
                members.emplace_back(std::move(bond.code), std::move(bond.name));
        }
    } else {
        const int index = TradingCalendar::get().indexOnOrBefore(day);
        // The sector is looked up even before the market opened, with index 0 in place of -1, so
        // that an unknown sector fails on any day. A known one then answers an empty list, because
        // its contracts are added only when index is 0 or more.
        std::optional<std::vector<OptionContract>> options =
            optionsOfSector(sectorText, std::max(index, 0), size.optionsPerChain);
        if (!options) throw QueryError{statuses::kMarketUnknownSector};
        if (index >= 0) {
            for (OptionContract& contract : *options)
                members.emplace_back(std::move(contract.code), std::move(contract.name));
        }
    }

    std::vector<std::string> codes;
    std::vector<Value> values;
    for (auto& [code, name] : members) {
        // The code is copied here before the next line moves it into its value; swapping the two
        // would put emptied strings into the record's codes.
        codes.push_back(code);
        values.push_back(text(std::move(code)));
        values.push_back(text(std::move(name)));
    }
    // The record holds two values per member, so three members give six.
    return ok(record(std::move(codes), kSectorIndicators, {dateText(day)}, std::move(values)));
}

}  // namespace

// The unnamed last argument, the options, has no effect on the answer.
Reply csd(const char* codes, const char* indicators, const char* startDate, const char* endDate,
          const char*) {
    return answer([&] { return timeSeries(codes, indicators, startDate, endDate); });
}

Reply css(const char* codes, const char* indicators, const char* options) {
    return answer([&] { return snapshotQuery(codes, indicators, options); });
}

Reply sector(const char* sectorCode, const char* date, const char*) {
    return answer([&] { return sectorList(sectorCode, date); });
}

const char* unusableSettings() {
    // Called for its side effect: the first call reads the environment and may record a problem.
    // Without it a bad setting would go unseen until a query had already used the fallback size.
    marketSize();
    // The pointer leads into the shared string and holds until setMarketSize clears it.
    return settingProblem().empty() ? nullptr : settingProblem().c_str();
}

// Null means there is no text for this status, so callers must supply their own. That includes
// kMarketBadSetting once the settings are usable again.
const char* errorText(int status) {
    switch (status) {
        case statuses::kMarketBadSetting: return unusableSettings();
        case statuses::kMarketBadCode: return "[sim market] a code is missing or of no known form";
        case statuses::kMarketBadDate: return "[sim market] a date is missing or of no known form";
        case statuses::kMarketBadOption: return "[sim market] an option value is no number";
        case statuses::kMarketUnknownIndicator: return "[sim market] an indicator is unknown";
        case statuses::kMarketUnknownSector: return "[sim market] the sector is unknown";
        case statuses::kNotLoggedIn: return "[sim market] no one is logged in";
        default: return nullptr;
    }
}

namespace {

// The simulated market; with size settings it cannot use, every call fails.
class MarketBackend : public engine::Backend {
public:
    using Backend::answer;

    // Answers even while the settings are unusable, since this is how a host learns why its calls
    // fail. The language is ignored.
    engine::Answer answer(const entry::geterrstring& call, const rec::Call&) override {
        const auto& [code, language] = call.arguments;
        const char* explanation = errorText(code);
        engine::Answer answer;
        answer.text = explanation != nullptr ? explanation : "unknown error";
        return answer;
    }

    engine::Answer answer(const entry::csd& call, const rec::Call& recorded) override {
        const auto& [codes, indicators, startDate, endDate, options, result] = call.arguments;
        // Checked before the query runs, because marketSize would return the fallback and the host
        // would get data of a market it did not ask for.
        if (unusableSettings() != nullptr) return otherwise(recorded);
        return engine::answerOf(market::csd(codes, indicators, startDate, endDate, options));
    }

    engine::Answer answer(const entry::css& call, const rec::Call& recorded) override {
        const auto& [codes, indicators, options, result] = call.arguments;
        if (unusableSettings() != nullptr) return otherwise(recorded);
        return engine::answerOf(market::css(codes, indicators, options));
    }

    engine::Answer answer(const entry::sector& call, const rec::Call& recorded) override {
        const auto& [sectorCode, date, options, result] = call.arguments;
        if (unusableSettings() != nullptr) return otherwise(recorded);
        return engine::answerOf(market::sector(sectorCode, date, options));
    }

    engine::Answer answer(const entry::start& call, const rec::Call& recorded) override {
        // The login record is not looked at: any login is accepted as long as the settings are
        // usable.
        const auto& [login, options, log] = call.arguments;
        // A host's standard output is the adapter's unless TESSAL_SIM_LOG is set.
        if (unusableSettings() == nullptr && log != nullptr &&
            tessal::host::environment(variables::kLog))
            log("[sim] login accepted\n");
        return otherwise(recorded);
    }

    // Answers with a status alone: 0 when the settings are usable, else the bad-setting status.
    // The queries above reach it only in the second case.
    engine::Answer otherwise(const rec::Call&) override {
        return engine::answerOf(
            fail(unusableSettings() != nullptr ? statuses::kMarketBadSetting : 0));
    }
};

}  // namespace
}  // namespace market

// The same object is returned on each call and lives until the process unloads it, so a caller may
// keep the pointer.
engine::Backend& engine::marketBackend() {
    static market::MarketBackend backend;
    return backend;
}

}  // namespace sim
