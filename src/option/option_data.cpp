#include "option/option_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "binding/record.h"
#include "binding/value_text.h"
#include "option/underlying_table.h"
#include "platform/console.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::option {
namespace {

constexpr std::size_t kContractTypeColumn = 4;
// "认购" (call) and "认沽" (put) in code page 936.
constexpr std::string_view kCallText = "\xC8\xCF\xB9\xBA";
constexpr std::string_view kPutText = "\xC8\xCF\xB9\xC1";

std::string quoteOptions(const std::string& tradeDate) { return "Tradedate=" + tradeDate; }
std::string closeOptions(const OptionQueries& queries, const std::string& date) {
    return "Tradedate=" + date + queries.closeOptions;
}
// A window that ends after it starts (byte-wise order of the texts) has the vendor's
// annualised deviation; otherwise the 30-day deviation up to the trade date, annualised
// here.
bool hasVendorVolatility(const std::string& startDate, const std::string& tradeDate) {
    return startDate < tradeDate;
}
const char* volatilityIndicator(const std::string& startDate, const std::string& tradeDate) {
    return hasVendorVolatility(startDate, tradeDate) ? "ANNUSTDEV" : "STD";
}
std::string volatilityOptions(const OptionQueries& queries, const std::string& startDate,
                              const std::string& tradeDate) {
    if (hasVendorVolatility(startDate, tradeDate))
        return "StartDate=" + startDate + ",EndDate=" + tradeDate + ",ComputingCycle=1,CalcType=2";
    return "Tradedate=" + tradeDate + queries.stdOptions;
}

// The options listed in `sectorCode` on `tradeDate`, joined with ","; empty when the
// list cannot be had.
std::string listedOptions(binding::Asker& asker, const std::string& sectorCode,
                          const std::string& tradeDate) {
    const binding::Reply reply = asker.ask(optionListQuery(sectorCode, tradeDate));
    if (!reply.ok()) {
        platform::consolePrintf("fail in getting option tickers\n");
        return {};
    }
    const std::vector<std::string> codes = listedCodes(*reply.record);
    std::string joined;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) joined += ',';
        joined += codes[i];
    }
    return joined;
}

double contractTypeSign(const std::string& text) {
    if (text == kCallText) return 1.0;
    if (text == kPutText) return -1.0;
    return 0.0;
}

// Writes one vendor value into `element` of an option row; a text outside the contract
// type column has no number and leaves the element as it was.
void writeOptionValue(const EQVARIENT& value, std::size_t column, double& element) {
    switch (value.type) {
        case binding::kDouble:
            // A NaN compares false and is kept.
            element = value.payload.asDouble <= 0.0 ? 0.0 : value.payload.asDouble;
            return;
        case binding::kInt32: element = value.payload.asInt32; return;
        case binding::kInt64: element = static_cast<double>(value.payload.asInt64); return;
        case binding::kText:
            if (column == kContractTypeColumn)
                element = contractTypeSign(binding::valueToText(&value));
            return;
        default: element = 0.0; return;
    }
}

// Resizes `optionRows` to the answer's codes, each row to one column per requested
// indicator, and writes every value the answer holds; a failed query leaves them as
// they were.
void fillOptionRows(binding::Asker& asker, const OptionQueries& queries,
                    const std::string& optionCodes, const std::string& tradeDate,
                    std::vector<std::vector<double>>& optionRows) {
    const binding::Reply reply = asker.ask(optionQuotesQuery(queries, optionCodes, tradeDate));
    if (!reply.ok()) {
        platform::consolePrintf("fail in getting option vol surface\n");
        return;
    }
    const EQDATA& record = *reply.record;
    if (record.codes.count < 0) return;  // no count to size the rows by
    // A code count without a code list (a count of 2^31 would be 48 GB of rows) is none.
    const int codeCount = binding::listPositions(record.codes);

    const std::size_t columns = queries.columns();
    // Indicators beyond those requested have no column; they are skipped, the rest read.
    const int indicatorsRead =
        std::min(std::max(record.indicators.count, 0), static_cast<int>(columns));
    optionRows.resize(static_cast<std::size_t>(codeCount));
    const binding::RecordValues values(record);
    for (int i = 0; i < codeCount; ++i) {
        std::vector<double>& row = optionRows[static_cast<std::size_t>(i)];
        row.resize(columns);
        for (int j = 0; j < indicatorsRead; ++j) {
            const auto column = static_cast<std::size_t>(j);
            // Null throughout for an inconsistent answer: nothing is written.
            if (const EQVARIENT* value = values.at(i, j, 0))
                writeOptionValue(*value, column, row[column]);
        }
    }
}

// The first value of a snapshot: its double, 0.0 for a value of another type. None when the
// query failed (after printing `failureMessage`) or the answer is inconsistent.
std::optional<double> firstDouble(binding::Asker& asker, const binding::Query& snapshot,
                                  const char* failureMessage) {
    const binding::Reply reply = asker.ask(snapshot);
    if (!reply.ok()) {
        platform::consoleWrite(failureMessage);
        return std::nullopt;
    }
    const EQVARIENT* value = binding::valueAt(*reply.record, 0, 0, 0);
    if (value == nullptr) return std::nullopt;
    return value->type == binding::kDouble ? value->payload.asDouble : 0.0;
}

}  // namespace

binding::Query optionListQuery(const std::string& sectorCode, const std::string& tradeDate) {
    return binding::sectorQuery(sectorCode, tradeDate, nullptr);
}

binding::Query optionQuotesQuery(const OptionQueries& queries, const std::string& optionCodes,
                                 const std::string& tradeDate) {
    return binding::cssQuery(optionCodes, std::string(queries.optionIndicators),
                             quoteOptions(tradeDate));
}

binding::Query closeQuery(const OptionQueries& queries, const std::string& underlying,
                          const std::string& date) {
    return binding::cssQuery(underlying, "CLOSE", closeOptions(queries, date));
}

binding::Query volatilityQuery(const OptionQueries& queries, const std::string& underlying,
                               const std::string& startDate, const std::string& tradeDate) {
    return binding::cssQuery(underlying, volatilityIndicator(startDate, tradeDate),
                             volatilityOptions(queries, startDate, tradeDate));
}

std::vector<std::string> listedCodes(const EQDATA& record) {
    std::vector<std::string> codes;
    for (int i = 0; i < binding::listPositions(record.codes); ++i) {
        const char* code = binding::textAt(record.codes, i);
        codes.emplace_back(code != nullptr ? code : "");
    }
    return codes;
}

int getOptionData(binding::Asker& asker, const OptionQueries& queries, const std::string& startDate,
                  const std::string& tradeDate, const std::string& underlying,
                  std::vector<double>& underlyingData,
                  std::vector<std::vector<double>>& optionRows) {
    underlyingData.resize(5);

    const std::string sectorCode = get_OptionSectorCode(underlying);
    if (!sectorCode.empty())
        fillOptionRows(asker, queries, listedOptions(asker, sectorCode, tradeDate), tradeDate,
                       optionRows);

    const std::optional<double> st =
        firstDouble(asker, closeQuery(queries, underlying, tradeDate), "fail in getting St\n");
    if (!st) return kUnderlyingCloseFailed;
    underlyingData[0] = *st;
    underlyingData[1] = 2.5;
    underlyingData[2] = 0.0;

    std::optional<double> volatility = firstDouble(
        asker, volatilityQuery(queries, underlying, startDate, tradeDate), "fail in getting vol\n");
    // The 30-day deviation is annualised over 252 trading days, in percent.
    if (volatility && !hasVendorVolatility(startDate, tradeDate))
        volatility = std::sqrt(252.0) * *volatility * 100.0;
    if (!volatility) return kVolatilityFailed;
    underlyingData[3] = *volatility;

    const std::optional<double> s0 =
        firstDouble(asker, closeQuery(queries, underlying, startDate), "fail in getting S0\n");
    if (!s0) return kStartCloseFailed;
    underlyingData[4] = *s0;
    return kOk;
}

}  // namespace tessal::option
