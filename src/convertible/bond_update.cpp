#include "convertible/bond_update.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "binding/record.h"
#include "binding/value_text.h"
#include "calendar/date.h"
#include "platform/console.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::convertible {
namespace {

constexpr char kHistoryIndicators[] = "CLOSE,STDEVR24,STDEVR60";
constexpr char kHistoryOptions[] =
    "period=1,adjustflag=3,curtype=1,order=1,market=CNSESH,filldata=1";
constexpr int kHistoryMonths = 2;
constexpr int kHistoryDates = 30;
// The "STDEVR24" value fills two entries of a row.
constexpr int kRepeatedIndicator = 1;
// A row of the three indicators: the serial, the values and the repeated one.
constexpr std::size_t kFullRow = 5;

constexpr char kDividendIndicators[] = "CLOSEY,DIVANNUCASHBFTAX";

// Writes the row's progress text, the bytes printf("%s, %f,   ", dateText, serial) writes
// for a whole-number serial, without formatting: to the same stream, so its order with
// every other line written there stays as it is. One write for a date text of usual size.
void writeProgress(std::string_view dateText, int32_t serial) {
    constexpr std::size_t kDateRoom = 32;
    char line[kDateRoom + 32];
    char* end = line;
    if (dateText.size() <= kDateRoom) {
        end = std::copy(dateText.begin(), dateText.end(), end);
    } else {
        platform::consoleWrite(dateText);
    }
    *end++ = ',';
    *end++ = ' ';
    end = std::to_chars(end, line + sizeof line, serial).ptr;  // at most 11 characters
    constexpr std::string_view kAfterSerial = ".000000,   ";
    end = std::copy(kAfterSerial.begin(), kAfterSerial.end(), end);
    platform::consoleWrite(std::string_view(line, static_cast<std::size_t>(end - line)));
}

void appendHistoryRows(const EQDATA& record, ProgressLines progress,
                       std::vector<std::vector<double>>& priceRows) {
    const int dateCount = record.dates.count;
    // Compared before subtracting: a count near -2^31 must not overflow.
    const int firstDate = dateCount > kHistoryDates ? dateCount - kHistoryDates : 0;
    // A row per code of the list; without values, no indicator count bounds anything.
    const int codeCount = binding::listPositions(record.codes);
    const binding::RecordValues values(record);
    const int indicatorCount = values.holdsValues() ? record.indicators.count : 0;
    DateTextReader dateTexts;
    for (int d = firstDate; d < dateCount; ++d) {
        for (int c = 0; c < codeCount; ++c) {
            const char* dateText = binding::textAt(record.dates, d);
            const std::string_view rowDateText = dateText != nullptr ? dateText : "";
            const int32_t serial = dateTexts.read(rowDateText).serial;
            std::vector<double> row;
            row.reserve(kFullRow);
            row.push_back(static_cast<double>(serial));
            if (progress == ProgressLines::kWritten) writeProgress(rowDateText, serial);
            for (int i = 0; i < indicatorCount; ++i) {
                const EQVARIENT* value = values.at(c, i, d);
                if (value == nullptr) continue;
                const double number = binding::valueToNumber(*value);
                row.push_back(number);
                if (i == kRepeatedIndicator) row.push_back(number);
            }
            priceRows.push_back(std::move(row));
        }
    }
}

std::string historyStart(const Date& valuation) {
    return valuation.AddPeriod(kHistoryMonths, 'M', false).ToString();
}

std::string payYearOptions(int32_t payYear) {
    return "TradeDate=" + Date(payYear).ToString() +
           ", AdjustFlag = 1, Payyear = " + std::to_string(payYear);
}

struct PayYearFigures {
    double close = 0.0;
    double dividend = 0.0;
};

// The year's close and dividend: the last value met of each, taken only when it is a
// float or double (0.0 otherwise); 0.0 when the record holds none.
PayYearFigures readPayYear(const EQDATA& record) {
    PayYearFigures figures;
    const binding::RecordValues values(record);
    // Without values its counts bound nothing: the walk could take 2^62 steps.
    for (int k = 0; values.holdsValues() && k < std::min(record.indicators.count, 2); ++k) {
        double& figure = k == 0 ? figures.close : figures.dividend;
        for (int c = 0; c < record.codes.count; ++c) {
            for (int d = 0; d < record.dates.count; ++d) {
                const EQVARIENT* value = values.at(c, k, d);
                if (value == nullptr) continue;
                const bool isFloatingPoint =
                    value->type == binding::kFloat || value->type == binding::kDouble;
                figure = isFloatingPoint ? binding::valueToNumber(*value) : 0.0;
            }
        }
    }
    return figures;
}

}  // namespace

binding::Query stockHistoryQuery(const std::string& stockCode, const Date& valuation,
                                 const std::string& valuationDate) {
    return binding::csdQuery(stockCode, kHistoryIndicators, historyStart(valuation), valuationDate,
                             kHistoryOptions);
}

binding::Query payYearQuery(const std::string& stockCode, int32_t payYear) {
    return binding::cssQuery(stockCode, kDividendIndicators, payYearOptions(payYear));
}

int updateEachConvertibleBond(binding::Asker& asker, const std::string& valuationDate,
                              const std::string& stockCode, ProgressLines progress,
                              std::vector<std::vector<double>>& priceRows, double& dividendYield) {
    // Alive for the whole call, which also keeps the holiday cache from being built anew
    // for every row date.
    const Date valuation(valuationDate);
    binding::Reply history = asker.ask(stockHistoryQuery(stockCode, valuation, valuationDate));
    if (history.status != 0) {
        platform::consolePrintf("fail in getting past stock price and volatility");
        return kStockHistoryFailed;
    }
    if (history.record) appendHistoryRows(*history.record, progress, priceRows);
    history.record.release();

    double yieldSum = 0.0;
    int yearsCounted = 0;
    for (int yearsBack = 1; yearsBack <= kPayYears; ++yearsBack) {
        const int32_t payYear = valuation.year - yearsBack;
        binding::Reply reply = asker.ask(payYearQuery(stockCode, payYear));
        if (reply.status != 0) {
            platform::consolePrintf("fail in getting past cash dividends");
            return kCashDividendsFailed;
        }
        // Each year starts from nothing: a year without values is left out of the mean.
        PayYearFigures figures;
        if (reply.record) figures = readPayYear(*reply.record);
        reply.record.release();

        if (figures.close != 0.0) {
            ++yearsCounted;
            if (figures.dividend != 0.0)
                yieldSum += std::log(1.0 + figures.dividend / figures.close);
        }
    }
    dividendYield = yearsCounted > 0 ? yieldSum / yearsCounted : 0.0;
    return kOk;
}

}  // namespace tessal::convertible
