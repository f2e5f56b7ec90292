/*
 * Calls the adapter's exports and lays out what they give as reports of titled fields, columns and
 * rows. A command declares its output variables, then hands callAndDescribe one lambda that passes
 * them to an export and another that turns them into a report; the second runs only when the
 * status is 0. workingDirectory makes its call and report without that helper. The report builders
 * take plain values and no context, so they also work on data a caller already holds. Cells meet
 * their columns by position alone, so a change to a builder's columns needs the same change, in
 * the same place, to its cells.
 */
#include "tools/tessal/commands.h"

#include "calendar/date.h"
#include "src/convertible/coupon_rates.h"
#include "tools/tessal/system.h"

namespace tessal::tool {
namespace {

Cell text(std::string value) { return Cell::text(std::move(value)); }
Cell number(double value, int decimals) { return Cell::number(value, decimals); }

// A day serial as a date; 0 (a date the vendor did not give) as nothing.
Cell serialDate(double serial) {
    // Tested before the conversion, since a 0 passed on would come out as a real-looking calendar
    // date. The cast below drops any fraction of a day.
    if (serial == 0.0) return Cell();
    return text(IsoDateText(SerialToYmd(static_cast<int32_t>(serial))));
}

::Date boundaryDate(const std::string& ymd) { return tessal::Date(ymd).boundary(); }

// The element of a row that an export did not write is nothing rather than an error.
Cell numberAt(const std::vector<double>& row, std::size_t i, int decimals) {
    // Guards the upper end only, so a row of six elements asked for index 6 gives an empty cell.
    // An empty cell keeps its place in the row, and the cells after it stay under their own
    // columns.
    return i < row.size() ? number(row[i], decimals) : Cell();
}

Column column(std::string key, std::string title) {
    return Column{std::move(key), std::move(title)};
}

// Calls an export as `call` says, given the context's exports and login; when it
// returns 0, `describe` makes the report of what it gave.
template <class Call, class Describe>
Outcome callAndDescribe(const CommandContext& context, Call call, Describe describe) {
    // The order matters: the export fills variables that both lambdas hold by reference, and
    // `describe` reads them afterwards. So context.call must have run the export by the time it
    // returns. With a status other than 0 the report stays as default-constructed and the
    // half-filled variables are never read.
    Outcome outcome;
    outcome.status = context.call([&] { return call(context.exports, context.login); });
    if (outcome.status == kOk) describe(outcome.report);
    return outcome;
}

// The report of closes of `code` in the window from `from` to `to`: its fields (`window`
// says how the window is titled) and its date and close columns.
void describeCloses(Report& report, const std::string& code, const std::string& window,
                    const std::string& from, const std::string& to) {
    // `window` is put before the titles only, the keys stay `from` and `to` in either case. With
    // "window " the title reads "window from", with an empty prefix just "from".
    report.fields = {{column("code", "code"), text(code)},
                     {column("from", window + "from"), text(from)},
                     {column("to", window + "to"), text(to)}};
    report.columns = {column("date", "date"), column("close", "close")};
}

}  // namespace

// `inputs` describes the underlying once and fills the fields, while `rows` holds one option each.
// Either may be shorter than the indices read here, and what is absent becomes an empty cell. An
// empty chain still gives a report, with its columns and an options count of 0.
Report optionChainReport(const std::string& underlying, const std::string& tradeDate,
                         const std::string& startDate, const std::vector<double>& inputs,
                         const std::vector<std::vector<double>>& rows, bool withTradingDays) {
    Report report;
    report.fields = {
        {column("underlying", "underlying"), text(underlying)},
        {column("trade_date", "trade date"), text(tradeDate)},
        {column("start_date", "start date"), text(startDate)},
        {column("close", "close on trade date"), numberAt(inputs, kUnderlyingClose, 3)},
        {column("fixed_1", "fixed value 1"), numberAt(inputs, kUnderlyingFixed1, 1)},
        {column("fixed_2", "fixed value 2"), numberAt(inputs, kUnderlyingFixed2, 1)},
        {column("volatility", "volatility %"), numberAt(inputs, kUnderlyingVolatility, 4)},
        {column("start_close", "close on start date"), numberAt(inputs, kUnderlyingStartClose, 3)},
        {column("options", "options"), number(static_cast<double>(rows.size()), 0)},
    };
    report.columns = {column("settlement", "settlement"),
                      column("implied_vol", "implied vol %"),
                      column("strike", "strike"),
                      column("days", "days"),
                      column("type", "type"),
                      column("contract_size", "size")};
    // Added last because the matching cell is also pushed last, under the same condition; the two
    // tests of withTradingDays must stay in step or rows and columns differ in length.
    if (withTradingDays) report.columns.push_back(column("trading_days", "trading days"));
    for (const std::vector<double>& row : rows) {
        // Only the sign of the element counts: 1 or 0.5 is a call, -1 a put. A row too short to
        // hold it is treated like a 0 and leaves the type blank.
        const double sign = row.size() > kOptionKind ? row[kOptionKind] : 0.0;
        std::vector<Cell> cells{numberAt(row, kOptionSettlementPrice, 4),
                                numberAt(row, kOptionImpliedVolatility, 4),
                                numberAt(row, kOptionStrike, 3),
                                numberAt(row, kOptionCalendarDays, 0),
                                text(sign > 0   ? "call"
                                     : sign < 0 ? "put"
                                                : ""),
                                numberAt(row, kOptionContractSize, 0)};
        if (withTradingDays) cells.push_back(numberAt(row, kOptionTradingDays, 0));
        report.rows.push_back(std::move(cells));
    }
    return report;
}

// Each bond is built from two parallel lists, its numbers in `terms` and its texts in `info`,
// joined by index. The cells go in as texts, two prices, dates, four numbers and coupons. They fit
// the columns below only while kBondInfoSize is 4 and the range from kBondStartDate to
// kBondMaturityDate covers five dates.
Report bondUniverseReport(const std::string& valuationDate, double presetValue,
                          const std::vector<std::vector<double>>& terms,
                          const std::vector<std::vector<std::string>>& info) {
    Report report;
    report.fields = {
        {column("valuation_date", "valuation date"), text(valuationDate)},
        {column("preset_value", "preset value"), number(presetValue, 1)},
        {column("bonds", "bonds"), number(static_cast<double>(terms.size()), 0)},
    };
    report.columns = {
        column("code", "code"),
        column("name", "name"),
        column("stock", "stock"),
        column("stock_name", "stock name"),
        column("stock_close", "stock close"),
        column("conversion_price", "conversion"),
        column("issue", "issue"),
        column("conversion_start", "conversion from"),
        column("redemption_start", "redemption from"),
        column("put_back_start", "put back from"),
        column("maturity", "maturity"),
        column("trigger", "trigger"),
        column("redemption_trigger", "redemption trigger"),
        column("redemption_price", "redemption price"),
        column("term", "term"),
    };
    // Titles count years from 1, while the loop that fills the cells counts from 0: coupon_1 takes
    // the element at kBondCouponYear1 + 0. Both run over kBondCouponYears, which keeps the widths
    // equal.
    for (std::size_t year = 1; year <= kBondCouponYears; ++year)
        report.columns.push_back(
            column("coupon_" + std::to_string(year), "coupon " + std::to_string(year)));

    // `terms` decides how many rows there are. A bond without an entry in `info` still gets its
    // row, with blank texts, and entries of `info` beyond the last of `terms` are not shown.
    for (std::size_t b = 0; b < terms.size(); ++b) {
        const std::vector<double>& t = terms[b];
        std::vector<Cell> cells;
        for (std::size_t i = 0; i < kBondInfoSize; ++i) {
            // The outer bound is checked before the inner one, as info[b] may be read only once b
            // is known to be in range.
            const std::string value = b < info.size() && i < info[b].size() ? info[b][i] : "";
            // The names are GBK.
            cells.push_back(text(i == kBondName || i == kBondStockName ? gbkToUtf8(value) : value));
        }
        cells.push_back(numberAt(t, kBondStockClose, 2));
        cells.push_back(numberAt(t, kBondConversionPrice, 2));
        // Runs over the indices including the last, so the constants between the two must be
        // consecutive and in the order of the columns from issue to maturity. A date is empty both
        // when its element is absent and when it is 0.
        for (std::size_t i = kBondStartDate; i <= kBondMaturityDate; ++i)
            cells.push_back(i < t.size() ? serialDate(t[i]) : Cell());
        cells.push_back(numberAt(t, kBondTriggerProportion, 1));
        cells.push_back(numberAt(t, kBondRedemptionTriggerProportion, 1));
        cells.push_back(numberAt(t, kBondMaturityRedemptionPrice, 2));
        cells.push_back(numberAt(t, kBondTermYears, 1));
        // A slot the coupon reader did not write holds 0.0, which is no zero coupon: empty.
        const std::size_t read = convertible::couponYearsRead(t.data(), t.size());
        // With `read` at 3, coupon_1 to coupon_3 show their numbers and the later ones are empty.
        // A 0.0 inside the years read is therefore shown as a number.
        for (std::size_t year = 0; year < kBondCouponYears; ++year)
            cells.push_back(year < read ? numberAt(t, kBondCouponYear1 + year, 4) : Cell());
        report.rows.push_back(std::move(cells));
    }
    return report;
}

// One row for each day, in the order the export gave them; nothing is sorted or dropped here. The
// dividend yield belongs to the stock as a whole and so is a field, not a column.
Report bondHistoryReport(const std::string& stock, const std::string& valuationDate,
                         const std::vector<std::vector<double>>& rows, double dividendYield) {
    Report report;
    report.fields = {
        {column("stock", "stock"), text(stock)},
        {column("valuation_date", "valuation date"), text(valuationDate)},
        {column("dividend_yield", "dividend yield"), number(dividendYield, 6)},
        {column("days", "days"), number(static_cast<double>(rows.size()), 0)},
    };
    // A row is {serial, close, stdev24, stdev24 again, stdev60}; the repeat is not shown.
    report.columns = {column("date", "date"), column("close", "close"),
                      column("stdev24", "stdev 24"), column("stdev60", "stdev 60")};
    for (const std::vector<double>& row : rows) {
        // The serial is the row's first element, so a check for an empty row is enough before
        // reading it. The other elements go through numberAt, which does its own check.
        report.rows.push_back({row.empty() ? Cell() : serialDate(row[kPriceDay]),
                               numberAt(row, kPriceClose, 3), numberAt(row, kPriceDeviation24, 3),
                               numberAt(row, kPriceDeviation60, 3)});
    }
    return report;
}

Outcome optionChain(const CommandContext& context, const std::string& underlying,
                    const std::string& tradeDate, const std::string& startDate,
                    const std::optional<std::string>& serverList) {
    std::vector<double> inputs;
    std::vector<std::vector<double>> rows;
    return callAndDescribe(
        context,
        [&](const AdapterExports& exports, const VendorLogin& c) {
            // The exports take the start date before the trade date, the reverse of this
            // function's own parameters and of optionChainReport. All are strings, so the compiler
            // would not notice a swap.
            return serverList
                       ? exports.get_OptionData_FromChoice_Path(c.account, c.password, *serverList,
                                                                startDate, tradeDate, underlying,
                                                                "", inputs, rows)
                       : exports.get_OptionData_FromChoice(c.account, c.password, startDate,
                                                           tradeDate, underlying, "", inputs, rows);
        },
        [&](Report& report) {
            // The trading-days column is asked for only when no server list was given, because the
            // rows of the _Path export lack that element.
            report = optionChainReport(underlying, tradeDate, startDate, inputs, rows, !serverList);
        });
}

Outcome bondUniverse(const CommandContext& context, const std::string& valuationDate,
                     const std::optional<std::string>& serverList) {
    double presetValue = 0.0;
    std::vector<std::vector<double>> terms;
    std::vector<std::vector<std::string>> info;
    return callAndDescribe(
        context,
        [&](const AdapterExports& exports, const VendorLogin& c) {
            // Both variants fill the same three outputs, so one report builder serves either
            // choice.
            return serverList
                       ? exports.get_ConvertibleBondData_FromChoice_Path(
                             c.account, c.password, *serverList, valuationDate, "", presetValue,
                             terms, info)
                       : exports.get_ConvertibleBondData_FromChoice(
                             c.account, c.password, valuationDate, "", presetValue, terms, info);
        },
        [&](Report& report) {
            report = bondUniverseReport(valuationDate, presetValue, terms, info);
        });
}

Outcome bondHistory(const CommandContext& context, const std::string& stock,
                    const std::string& valuationDate,
                    const std::optional<std::string>& serverList) {
    std::vector<std::vector<double>> rows;
    double dividendYield = 0.0;
    return callAndDescribe(
        context,
        [&](const AdapterExports& exports, const VendorLogin& c) {
            // The exports want the valuation date before the stock, while this function and its
            // report take the stock first.
            return serverList
                       ? exports.update_EachConvertibleBond_FromChoice_Path(
                             c.account, c.password, *serverList, valuationDate, stock, rows,
                             dividendYield)
                       : exports.update_EachConvertibleBond_FromChoice(
                             c.account, c.password, valuationDate, stock, rows, dividendYield);
        },
        [&](Report& report) {
            report = bondHistoryReport(stock, valuationDate, rows, dividendYield);
        });
}

Outcome closesOverWindow(const CommandContext& context, const std::string& code,
                         const std::string& from, const std::string& to) {
    std::vector<::Date> dates;
    std::vector<double> closes;
    return callAndDescribe(
        context,
        [&](const AdapterExports& exports, const VendorLogin& c) {
            return exports.get_EquityCloseData_FromChoice(c.account, c.password, from, to, code,
                                                          dates, closes);
        },
        [&](Report& report) {
            describeCloses(report, code, "", from, to);
            report.fields.push_back(
                {column("closes", "closes"), number(static_cast<double>(closes.size()), 0)});
            // Stops at the end of the shorter list, so that neither is read past its end: five
            // dates with four closes give four rows.
            for (std::size_t i = 0; i < dates.size() && i < closes.size(); ++i)
                report.rows.push_back(
                    {text(IsoDateText({dates[i].year, dates[i].month, dates[i].day})),
                     number(closes[i], 3)});
        });
}

Outcome closesOnDates(const CommandContext& context, const std::string& code,
                      const std::string& from, const std::string& to,
                      const std::vector<std::string>& dates) {
    // The qualified ::Date is the exports' own type with year, month and day; a bare Date here
    // would mean tessal::Date. The conversion is done before the call, so the lambda only passes
    // the list on.
    std::vector<::Date> requested;
    for (const std::string& date : dates) requested.push_back(boundaryDate(date));
    std::vector<double> closes;
    return callAndDescribe(
        context,
        [&](const AdapterExports& exports, const VendorLogin& c) {
            return exports.get_SpecificEquityCloseData_FromChoice(c.account, c.password, from, to,
                                                                  code, requested, closes);
        },
        [&](Report& report) {
            describeCloses(report, code, "window ", from, to);
            // The rows follow the dates asked for, not the closes received, and are paired by
            // position. Three dates with two closes give three rows, the last with an empty close.
            for (std::size_t i = 0; i < dates.size(); ++i)
                report.rows.push_back(
                    {text(dates[i]), i < closes.size() ? number(closes[i], 3) : Cell()});
        });
}

Outcome workingDirectory(const CommandContext& context) {
    std::string directory;
    Outcome outcome;
    // The answer comes back through the string, so the lambda supplies the int that ExportCall
    // requires. The report below is filled whatever status is returned.
    outcome.status = context.call([&] {
        context.exports.test_cwd(directory);
        return 0;
    });
    outcome.report.columns = {column("directory", "directory")};
    outcome.report.rows = {{text(directory)}};
    return outcome;
}

}  // namespace tessal::tool
