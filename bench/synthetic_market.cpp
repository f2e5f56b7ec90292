/*
 * Builds the market data the benchmarks run on as simulator records, computed from row numbers and
 * constants, so the same sizes give the same data in each run. The daily series count back from
 * one fixed valuation day. A record's values are one flat list, row after row, with a value per
 * indicator in the order of the indicator names; whoever adds or moves an indicator must change
 * the names and the pushes together.
 */
#include "bench/synthetic_market.h"

#include <cstddef>
#include <cstdio>

#include "calendar/date.h"

namespace tessal::bench {
namespace {

// A Monday, so the series end on this very day.
constexpr int32_t kValuationSerial = YmdToSerial(2024, 4, 15);

// Names as the vendor sends them, in code page 936.
const char* const kBondNames[] = {"\xC6\xD6\xB7\xA2\xD7\xAA\xD5\xAE",    // 浦发转债
                                  "\xD0\xCB\xD2\xB5\xD7\xAA\xD5\xAE",    // 兴业转债
                                  "\xC6\xBD\xD2\xF8\xD7\xAA\xD5\xAE"};   // 平银转债
// Same order as the bond names: row i takes entry i % 3 of both tables, which keeps a bond beside
// its own issuer.
const char* const kStockNames[] = {"\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0",   // 浦发银行
                                   "\xD0\xCB\xD2\xB5\xD2\xF8\xD0\xD0",   // 兴业银行
                                   "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0"};  // 平安银行
// "认购" (call) and "认沽" (put).
constexpr char kCallText[] = "\xC8\xCF\xB9\xBA";
constexpr char kPutText[] = "\xC8\xCF\xB9\xC1";

// `format` must take exactly one int, and the result must fit in 31 characters.
std::string Formatted(const char* format, int number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// "第一年0.30%、第二年0.50%、...": one rate per year of the term.
std::string CouponExplanation(int years, int variant) {
    // Six entries, so `years` must not exceed 6.
    static const char* const kYears[] = {"\xB5\xDA\xD2\xBB\xC4\xEA", "\xB5\xDA\xB6\xFE\xC4\xEA",
                                         "\xB5\xDA\xC8\xFD\xC4\xEA", "\xB5\xDA\xCB\xC4\xC4\xEA",
                                         "\xB5\xDA\xCE\xE5\xC4\xEA", "\xB5\xDA\xC1\xF9\xC4\xEA"};
    // The last rate has three decimals, so a parser cannot count on a fixed width.
    static const char* const kRates[] = {"0.30", "0.50", "1.00", "1.50", "1.80",
                                         "2.00", "0.40", "0.60", "1.20", "1.875"};
    std::string text;
    for (int year = 0; year < years; ++year) {
        if (year > 0) text += "\xA1\xA2";  // 、
        text += kYears[year];
        // `variant` shifts the starting point and the list wraps round: variant 8 gives 1.20,
        // 1.875, 0.30 and so on.
        text += kRates[(year + variant) % 10];
        text += '%';
    }
    return text;
}

// A price with four decimals that differs from row to row.
double Price(int row, double base) { return base + (row % 997) * 0.0123 + 0.00046; }

}  // namespace

std::string DateText(int32_t serial) { return IsoDateText(SerialToYmd(serial)); }

// Filled from the back, so the result is oldest first. Only weekends are left out, not holidays. A
// count of 3 gives 11, 12 and 15 April 2024: from Monday the 15th the step back lands on Sunday
// and is moved on to Friday.
std::vector<int32_t> WeekdaysUpToValuation(int count) {
    std::vector<int32_t> serials(static_cast<std::size_t>(count));
    int32_t serial = kValuationSerial;
    for (int i = count - 1; i >= 0; --i, --serial) {
        while (serial % 7 <= 1) --serial;  // 0 Saturday, 1 Sunday
        serials[static_cast<std::size_t>(i)] = serial;
    }
    return serials;
}

// The two list records split the bonds by exchange, while `codes` and `details` cover them all,
// Shanghai first. The details must follow the order of `codes`, since their values are matched to
// codes by position.
BondUniverse MakeBondUniverse(int bonds) {
    BondUniverse universe;
    // Rounds down: 5 bonds give 2 in Shanghai, 110000 and 110001, and 3 in Shenzhen, 123000 to
    // 123002.
    const int shanghai = bonds / 2;
    std::vector<sim::Value> shanghaiValues, shenzhenValues;
    std::vector<std::string> shanghaiCodes, shenzhenCodes;
    for (int i = 0; i < bonds; ++i) {
        const bool inShanghai = i < shanghai;
        std::string code = inShanghai ? Formatted("%06d.SH", 110000 + i)
                                      : Formatted("%06d.SZ", 123000 + i - shanghai);
        std::vector<sim::Value>& values = inShanghai ? shanghaiValues : shenzhenValues;
        values.push_back(sim::text(code));
        values.push_back(sim::text(kBondNames[i % 3]));
        (inShanghai ? shanghaiCodes : shenzhenCodes).push_back(code);
        // Moved last, because the pushes above still need the text.
        universe.codes.push_back(std::move(code));
    }
    const std::vector<std::string> listIndicators{"SECURITYCODE", "SECURITYSHORTNAME"};
    universe.shanghaiList =
        sim::record(shanghaiCodes, listIndicators, {kValuationDate}, std::move(shanghaiValues));
    universe.shenzhenList =
        sim::record(shenzhenCodes, listIndicators, {kValuationDate}, std::move(shenzhenValues));

    std::vector<sim::Value> details;
    // Fourteen values per bond, one for each name given to the details record below.
    details.reserve(static_cast<std::size_t>(bonds) * 14);
    for (int i = 0; i < bonds; ++i) {
        // The day stops at 28, so the date exists in any month. Bond 13 is issued on 2019-02-14.
        const int32_t issued = YmdToSerial(2018 + i % 6, 1 + i % 12, 1 + i % 28);
        // Every third bond has the shorter term, so the coupon text and the later dates vary in
        // length and distance.
        const int term = i % 3 == 0 ? 5 : kSixYearTerm;
        details.push_back(sim::text(Formatted("%06d.SH", 600000 + i)));
        details.push_back(sim::text(kStockNames[i % 3]));
        details.push_back(sim::float64(Price(i, 5.0)));                     // STKCLOSE
        // The factor 7 makes the conversion price move faster than the stock's, so their quotient
        // differs between bonds: bond 1 has 5.01276 against 8.08656.
        details.push_back(sim::float64(Price(i * 7, 8.0)));                 // CBCONVPRICE
        details.push_back(sim::text(DateText(issued)));                     // CBSDATE
        details.push_back(sim::text(DateText(issued + 182)));               // CBCONVSDATE
        details.push_back(sim::text(DateText(issued + 365 * 2)));           // CBCONDREDEMSDATE
        details.push_back(sim::text(DateText(issued + 365 * (term - 2))));  // CBCONDPUTBACKSDATE
        // Plain 365-day years, so leap days pull the date forward: five years from 2018-01-01 end
        // on 2022-12-31.
        details.push_back(sim::text(DateText(issued + 365 * term)));        // CBMATURITYDATE
        // The last five pushes are CBTRIGGERPROPORTION, CBREDENTRIGGERPROPORTION, CBREDEMPRICETM,
        // CBTERM and CBCOUPONRATEEXPLAIN.
        details.push_back(sim::float64(130.0));
        details.push_back(sim::float64(70.0));
        details.push_back(sim::float64(106.0 + i % 10));
        details.push_back(sim::float64(term));
        details.push_back(sim::text(CouponExplanation(term, i)));
    }
    universe.details = sim::record(
        universe.codes,
        {"CBFSTOCKCODE", "CBSTOCKNAME", "STKCLOSE", "CBCONVPRICE", "CBSDATE", "CBCONVSDATE",
         "CBCONDREDEMSDATE", "CBCONDPUTBACKSDATE", "CBMATURITYDATE", "CBTRIGGERPROPORTION",
         "CBREDENTRIGGERPROPORTION", "CBREDEMPRICETM", "CBTERM", "CBCOUPONRATEEXPLAIN"},
        {kValuationDate}, std::move(details));
    return universe;
}

// Doubles, both integer widths and text are mixed in each row, so a reader has to go by the type
// code of each value.
OptionChain MakeOptionChain(int options) {
    std::vector<std::string> codes;
    std::vector<sim::Value> values;
    for (int i = 0; i < options; ++i) {
        codes.push_back(Formatted("%08d.SH", 10006000 + i));
        values.push_back(sim::float64(Price(i, 0.01)));             // CLEAR
        values.push_back(sim::float64(0.15 + (i % 50) * 0.002));    // EMBLSIMPV
        // i / 2 gives a call and the put after it the same strike: options 4 and 5 both get 2.10.
        // The strikes start over after 80 options.
        values.push_back(sim::float64(2.0 + (i / 2 % 40) * 0.05));  // STRIKEPRICE
        values.push_back(sim::int32(10 + i % 200));                 // PTMNATUREDAY
        values.push_back(sim::text(i % 2 == 0 ? kCallText : kPutText));
        values.push_back(sim::float64(10000.0));    // CONTRASIZE
        values.push_back(sim::int64(7 + i % 140));  // PTMTRADEDAY
    }
    OptionChain chain;
    // Codes only: with no indicators there are no values.
    chain.list = sim::record(codes, {}, {kValuationDate}, {});
    chain.values = sim::record(codes,
                               {"CLEAR", "EMBLSIMPV", "STRIKEPRICE", "PTMNATUREDAY", "CONTRATYPE",
                                "CONTRASIZE", "PTMTRADEDAY"},
                               {kValuationDate}, std::move(values));
    // A single value, the close of the underlying.
    chain.snapshot =
        sim::record({kOptionUnderlying}, {"CLOSE"}, {kValuationDate}, {sim::float64(2.4567)});
    return chain;
}

// A time series of the stock over `dates` weekdays up to the valuation date, oldest
// first; `rowValues(row)` gives the values of the row-th date, one per indicator.
template <class RowValues>
sim::RecordContents StockSeries(int dates, std::vector<std::string> indicators,
                                RowValues rowValues) {
    // With one code, the dates take the place of rows. `rowValues` must return as many values as
    // there are indicators, or later rows shift against their names.
    std::vector<std::string> texts;
    std::vector<sim::Value> values;
    int row = 0;
    for (const int32_t serial : WeekdaysUpToValuation(dates)) {
        texts.push_back(DateText(serial));
        for (const double value : rowValues(row)) values.push_back(sim::float64(value));
        ++row;
    }
    return sim::record({kStockCode}, std::move(indicators), std::move(texts), std::move(values));
}

sim::RecordContents MakeStockHistory(int dates) {
    // The three columns repeat after 997, 17 and 23 rows, so they do not move in step. Row 20
    // gives 9.24646, 0.01369 and 0.0434.
    return StockSeries(dates, {"CLOSE", "STDEVR24", "STDEVR60"}, [](int row) {
        return std::vector<double>{Price(row, 9.0), 0.01 + (row % 17) * 0.00123,
                                   0.02 + (row % 23) * 0.00117};
    });
}

// One date, the end of 2023, with two values.
sim::RecordContents MakePayYear() {
    return sim::record({kStockCode}, {"CLOSEY", "DIVANNUCASHBFTAX"}, {"2023-12-31"},
                       {sim::float64(10.2345), sim::float64(0.4567)});
}

sim::RecordContents MakeCloseHistory(int dates) {
    return StockSeries(dates, {"CLOSE"}, [](int row) {
        // Every 50th close is zero, beginning with row 49, so a history of fewer than 50 dates has
        // none.
        return std::vector<double>{row % 50 == 49 ? 0.0 : Price(row, 9.0)};
    });
}

// Spreads `count` dates evenly and in rising order from 5 days before the history to just short of
// 5 days after it, so requests can fall on weekends and outside the history. `historyDates` must
// be at least 1, as front() needs an element.
std::vector<::Date> MakeRequestedDates(int historyDates, int count) {
    const std::vector<int32_t> history = WeekdaysUpToValuation(historyDates);
    const int32_t first = history.front() - 5;
    const int32_t span = history.back() + 5 - first;
    std::vector<::Date> requested;
    for (int i = 0; i < count; ++i) {
        // Multiplied in 64 bits before dividing, so a long span times a large index does not
        // overflow. For 3 history dates and a count of 7 the span is 14, giving 6, 8, 10, 12, 14,
        // 16 and 18 April. A count above the span repeats dates.
        const int32_t serial = first + static_cast<int32_t>(int64_t{span} * i / count);
        const YearMonthDay ymd = SerialToYmd(serial);
        requested.push_back(::Date{ymd.year, ymd.month, ymd.day, serial});
    }
    return requested;
}

}  // namespace tessal::bench
