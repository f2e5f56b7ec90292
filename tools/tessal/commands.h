#pragma once

// The tool's commands: each calls one export of the adapter and turns what it returns
// into a report.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/tessal/adapter.h"
#include "tools/tessal/report.h"

namespace tessal::tool {

// The vendor login the adapter is given: an account and its password.
struct VendorLogin {
    std::string account;
    std::string password;
};

// What a command's run gives: the export's status and, when it is 0, the report.
struct Outcome {
    int status = 0;
    Report report;
};

// Every export is called through `call`, which keeps the adapter's console output apart.
using ExportCall = std::function<int(const std::function<int()>&)>;

struct CommandContext {
    const AdapterExports& exports;
    VendorLogin login;
    ExportCall call;
};

// The reports of what the exports give, one for each family: the commands and the morning
// run show the same columns. Dates are "YYYY-MM-DD"; the _Path variant's option rows lack
// the trading days.
Report optionChainReport(const std::string& underlying, const std::string& tradeDate,
                         const std::string& startDate, const std::vector<double>& underlyingData,
                         const std::vector<std::vector<double>>& optionRows, bool withTradingDays);
Report bondUniverseReport(const std::string& valuationDate, double presetValue,
                          const std::vector<std::vector<double>>& bondTerms,
                          const std::vector<std::vector<std::string>>& bondInfo);
Report bondHistoryReport(const std::string& stock, const std::string& valuationDate,
                         const std::vector<std::vector<double>>& priceRows, double dividendYield);

// Dates are "YYYY-MM-DD". A server-list folder selects the exports that take one.
Outcome optionChain(const CommandContext& context, const std::string& underlying,
                    const std::string& tradeDate, const std::string& startDate,
                    const std::optional<std::string>& serverList);
Outcome bondUniverse(const CommandContext& context, const std::string& valuationDate,
                     const std::optional<std::string>& serverList);
Outcome bondHistory(const CommandContext& context, const std::string& stock,
                    const std::string& valuationDate, const std::optional<std::string>& serverList);
Outcome closesOverWindow(const CommandContext& context, const std::string& code,
                         const std::string& from, const std::string& to);
Outcome closesOnDates(const CommandContext& context, const std::string& code,
                      const std::string& from, const std::string& to,
                      const std::vector<std::string>& dates);
Outcome workingDirectory(const CommandContext& context);

}  // namespace tessal::tool
