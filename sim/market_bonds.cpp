#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "sim/market_model.h"

namespace sim::market {
namespace {

// Each bond of the market occupies a slot: when it matures, the slot's next bond is
// issued after a gap, so about the same number of bonds is listed on every day. A slot
// belongs to one exchange; its bonds are numbered 3001 + slot + generation * slots of
// the exchange, so a code names one bond for good ("113001.SH", "123042.SZ"; beyond
// 9999 the number simply grows a digit).
constexpr int kFirstBondNumber = 3001;
constexpr uint64_t kSlotSalt = 0xB0D5;

// Words of the vendor's texts, in code page 936.
constexpr char kBondWord[] = "\xD7\xAA\xD5\xAE";  // 转债
constexpr char kOrdinal[] = "\xB5\xDA";           // 第
constexpr char kYear[] = "\xC4\xEA";              // 年
constexpr char kIs[] = "\xCE\xAA";                // 为
constexpr char kListComma[] = "\xA1\xA2";         // 、
constexpr char kComma[] = "\xA3\xAC";             // ，
constexpr char kColon[] = "\xA3\xBA";             // ：
constexpr char kFullStop[] = "\xA1\xA3";          // 。
constexpr const char* kNumerals[] = {"\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                                     "\xCE\xE5", "\xC1\xF9", "\xC6\xDF"};  // 一 to 七
// 本次发行的可转债票面利率为
constexpr char kIssueRatesAre[] =
    "\xB1\xBE\xB4\xCE\xB7\xA2\xD0\xD0\xB5\xC4\xBF\xC9\xD7\xAA\xD5\xAE\xC6\xB1\xC3\xE6\xC0\xFB"
    "\xC2\xCA\xCE\xAA";
constexpr char kCouponRate[] = "\xC6\xB1\xC3\xE6\xC0\xFB\xC2\xCA";  // 票面利率
// （到期赎回价为 ... ，含最后一期利息）
constexpr char kRedemptionOpen[] = "\xA3\xA8\xB5\xBD\xC6\xDA\xCA\xEA\xBB\xD8\xBC\xDB\xCE\xAA";
constexpr char kRedemptionClose[] =
    "\xA3\xAC\xBA\xAC\xD7\xEE\xBA\xF3\xD2\xBB\xC6\xDA\xC0\xFB\xCF\xA2\xA3\xA9";

// Stock names: a first and a second half.
constexpr const char* kNameStarts[] = {
    "\xBB\xAA\xF6\xCE", "\xB6\xAB\xB7\xBD", "\xB3\xA4\xB3\xC7", "\xD6\xD0\xBF\xC6",
    "\xBD\xF0\xC1\xFA", "\xBA\xA3\xCC\xEC", "\xD0\xC2\xBB\xAA", "\xCC\xEC\xBA\xCF",
    "\xBA\xEA\xB4\xEF", "\xD3\xC0\xB0\xB2", "\xBA\xE3\xD0\xC5", "\xB9\xFA\xCC\xA9",
    "\xD2\xF8\xBA\xD3", "\xC1\xAA\xB4\xB4", "\xBC\xCE\xD4\xAA", "\xB2\xA9\xCD\xFE",
    "\xC3\xF7\xD1\xF4", "\xC8\xF3\xB4\xEF", "\xBE\xA7\xBB\xAA", "\xB0\xB2\xBE\xAE",
    "\xC0\xB6\xB7\xAB", "\xCA\xA2\xCD\xCD", "\xCC\xA9\xC1\xD6", "\xB6\xA6\xCA\xA4",
    "\xBE\xAB\xB4\xEF", "\xB8\xDF\xC0\xBD", "\xB0\xC2\xBC\xD1", "\xBD\xF5\xC0\xCB",
};
constexpr const char* kNameEnds[] = {
    "\xBF\xC6\xBC\xBC", "\xB9\xC9\xB7\xDD", "\xB5\xE7\xD7\xD3", "\xB2\xC4\xC1\xCF",
    "\xC4\xDC\xD4\xB4", "\xD2\xBD\xD2\xA9", "\xD6\xC7\xC4\xDC", "\xBB\xB7\xB1\xA3",
    "\xBE\xAB\xB9\xA4", "\xBB\xAF\xD1\xA7", "\xB5\xE7\xC6\xF8", "\xBB\xFA\xD0\xB5",
    "\xCA\xB3\xC6\xB7", "\xCD\xA8\xD0\xC5", "\xB9\xE2\xB5\xE7", "\xC6\xFB\xB3\xB5",
};

template <class T, std::size_t N>
const T& pick(const T (&items)[N], uint64_t key) {
    return items[key % N];
}

struct Slot {
    Exchange exchange;
    int number;        // within its exchange
    int exchangeSize;  // slots of its exchange
    uint64_t key;
};

int shanghaiSlots(int bondCount) { return bondCount * 9 / 20; }

Slot slotOf(Exchange exchange, int number, int bondCount) {
    const int shanghai = shanghaiSlots(bondCount);
    const int slot = exchange == Exchange::kShanghai ? number : shanghai + number;
    return Slot{exchange, number, exchange == Exchange::kShanghai ? shanghai : bondCount - shanghai,
                keyOf(kSlotSalt, static_cast<uint64_t>(slot))};
}

// Mostly six-year bonds, a quarter five-year ones, and a few of other terms (whose
// coupons the adapter does not read).
int termOf(uint64_t key) {
    const double draw = unitDraw(keyOf(key, 1));
    if (draw < 0.70) return 6;
    if (draw < 0.95) return 5;
    constexpr int kOddTerms[] = {3, 4, 7};
    return pick(kOddTerms, keyOf(key, 2));
}

int32_t maturityOf(int32_t issueDay, int term) { return addMonths(issueDay, 12 * term) - 1; }

// Issue day of each generation of a slot, from the one alive when the market opened.
int32_t firstIssueDay(const Slot& slot) {
    const uint64_t key = keyOf(slot.key, 0);
    const double lived = unitDraw(keyOf(slot.key, 7)) * termOf(key) * 365.0;
    return kFirstMarketDay - static_cast<int32_t>(lived);
}

int32_t nextIssueDay(const Slot& slot, int generation, int32_t issueDay) {
    const uint64_t key = keyOf(slot.key, static_cast<uint64_t>(generation));
    const int32_t gap = 10 + static_cast<int32_t>(120 * unitDraw(keyOf(key, 3)));
    return maturityOf(issueDay, termOf(key)) + 1 + gap;
}

// Written the same under any locale the host has set (printf would write "0,20" under one
// whose decimal separator is a comma).
std::string numberText(double value, int decimals) {
    char text[32];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

// One rate and "%" per year, in one of the ways the vendor writes them.
std::string couponExplanation(uint64_t key, int term, double redemptionPrice) {
    const double first = 0.1 * static_cast<double>(2 + keyOf(key, 11) % 4);
    const double last = 1.5 + 0.1 * static_cast<double>(keyOf(key, 12) % 16);
    const int style = static_cast<int>(keyOf(key, 13) % 4);
    std::string text = style == 1   ? std::string(kIssueRatesAre) + kColon
                       : style == 2 ? std::string(kCouponRate) + kColon
                                    : std::string();
    for (int year = 1; year <= term; ++year) {
        const double share = term > 1 ? static_cast<double>(year - 1) / (term - 1) : 0.0;
        const double rate = std::round((first + (last - first) * share * share) * 10.0) / 10.0;
        if (year > 1) text += style == 0 || style == 3 ? kListComma : kComma;
        text += std::string(kOrdinal) + kNumerals[year - 1] + kYear;
        if (style == 2) text += kIs;
        text += numberText(rate, style == 1 ? 1 : 2) + "%";
    }
    if (style == 1) text += kFullStop;
    // The redemption price is written as a per-cent too: a reader must stop at the term.
    if (style == 3)
        text += kRedemptionOpen + numberText(redemptionPrice, 0) + "%" + kRedemptionClose;
    return text;
}

ConvertibleBond bondOf(const Slot& slot, int generation, int32_t issueDay) {
    const uint64_t key = keyOf(slot.key, static_cast<uint64_t>(generation));
    const bool shanghai = slot.exchange == Exchange::kShanghai;
    const std::string suffix = shanghai ? ".SH" : ".SZ";
    const int term = termOf(key);

    ConvertibleBond bond;
    bond.code = (shanghai ? "11" : "12") +
                std::to_string(kFirstBondNumber + slot.number + generation * slot.exchangeSize) +
                suffix;
    constexpr const char* kShanghaiBoards[] = {"600", "601", "603", "605", "688"};
    constexpr const char* kShenzhenBoards[] = {"000", "002", "003", "300", "301"};
    char stockNumber[8];
    std::snprintf(stockNumber, sizeof stockNumber, "%03d", static_cast<int>(keyOf(key, 4) % 1000));
    bond.stockCode = std::string(shanghai ? pick(kShanghaiBoards, keyOf(key, 5))
                                          : pick(kShenzhenBoards, keyOf(key, 5))) +
                     stockNumber + suffix;
    const char* nameStart = pick(kNameStarts, keyOf(key, 6));
    bond.stockName = std::string(nameStart) + pick(kNameEnds, keyOf(key, 8));
    bond.name = std::string(nameStart) + kBondWord;

    bond.issueDay = issueDay;
    bond.listingDay = issueDay + 15 + static_cast<int32_t>(30 * unitDraw(keyOf(key, 9)));
    bond.conversionStart = addMonths(issueDay, 6);
    bond.putBackStart = addMonths(issueDay, 12 * std::max(term - 2, 1));
    bond.maturity = maturityOf(issueDay, term);
    bond.term = term;
    // Converting starts a little above the stock's close at issue.
    const int issueIndex = std::max(TradingCalendar::get().indexOnOrBefore(issueDay), 0);
    const double premium = 1.0 + 0.10 * unitDraw(keyOf(key, 10));
    bond.conversionPrice =
        std::round(closeAt(bond.stockCode, issueIndex) * premium * 100.0) / 100.0;
    bond.redemptionPrice = 106.0 + static_cast<double>(keyOf(key, 14) % 10);
    bond.couponExplanation = couponExplanation(key, term, bond.redemptionPrice);
    return bond;
}

// The slot's bond alive on `serial` (issued, not yet replaced by the next one).
std::pair<int, int32_t> generationOn(const Slot& slot, int32_t serial) {
    int generation = 0;
    int32_t issueDay = firstIssueDay(slot);
    while (true) {
        const int32_t next = nextIssueDay(slot, generation, issueDay);
        if (next > serial) return {generation, issueDay};
        issueDay = next;
        ++generation;
    }
}

}  // namespace

std::vector<ConvertibleBond> listedBonds(Exchange exchange, int32_t serial, int bondCount) {
    const int slots = slotOf(exchange, 0, bondCount).exchangeSize;
    std::vector<ConvertibleBond> bonds;
    for (int number = 0; number < slots; ++number) {
        const Slot slot = slotOf(exchange, number, bondCount);
        const auto [generation, issueDay] = generationOn(slot, serial);
        ConvertibleBond bond = bondOf(slot, generation, issueDay);
        if (bond.listingDay <= serial && serial <= bond.maturity) bonds.push_back(std::move(bond));
    }
    std::sort(bonds.begin(), bonds.end(), [](const ConvertibleBond& a, const ConvertibleBond& b) {
        return a.code.size() != b.code.size() ? a.code.size() < b.code.size() : a.code < b.code;
    });
    return bonds;
}

std::optional<ConvertibleBond> findBond(std::string_view code, int bondCount) {
    // "11" or "12", the bond's number, ".SH" or ".SZ".
    if (code.size() < 9) return std::nullopt;
    const std::string_view suffix = code.substr(code.size() - 3);
    const std::string_view prefix = code.substr(0, 2);
    Exchange exchange;
    if (prefix == "11" && suffix == ".SH") {
        exchange = Exchange::kShanghai;
    } else if (prefix == "12" && suffix == ".SZ") {
        exchange = Exchange::kShenzhen;
    } else {
        return std::nullopt;
    }
    const std::string_view digits = code.substr(2, code.size() - 5);
    if (digits.size() > 8 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int number = std::stoi(std::string(digits)) - kFirstBondNumber;
    const int slots = slotOf(exchange, 0, bondCount).exchangeSize;
    if (number < 0 || slots == 0) return std::nullopt;

    const Slot slot = slotOf(exchange, number % slots, bondCount);
    int32_t issueDay = firstIssueDay(slot);
    for (int generation = 0; issueDay <= kLastMarketDay; ++generation) {
        if (generation == number / slots) {
            ConvertibleBond bond = bondOf(slot, generation, issueDay);
            if (bond.code == code) return bond;  // not one with leading zeros
            return std::nullopt;
        }
        issueDay = nextIssueDay(slot, generation, issueDay);
    }
    return std::nullopt;
}

}  // namespace sim::market
