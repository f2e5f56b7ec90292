// The bond update exports fed with fuzzed valuation dates and vendor records: the status
// is one of theirs, the caller's rows stay first and every new row starts with its date,
// the yield is 0.0 after the catch-all and untouched after a failed query, every record
// comes back, and the session ends as the exit and the export say.

#include <string>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "vendor_replies.h"

using tessal::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::FuzzInput in(data, size);
    const bool path = in.byte() % 2 == 1;
    const std::string valuationDate = tessal::fuzz::fuzzedText(in);
    tessal::fuzz::scriptFuzzedReplies(in, 4);

    std::vector<std::vector<double>> rows{{1.0}};
    double dividendYield = 9.0;
    const int status =
        path ? update_EachConvertibleBond_FromChoice_Path(
                   "acct", "pw", "C:\\servers", valuationDate, "600000.SH", rows, dividendYield)
             : update_EachConvertibleBond_FromChoice("acct", "pw", valuationDate, "600000.SH", rows,
                                                     dividendYield);
    check(status == tessal::kOk || status == tessal::kStockHistoryFailed ||
              status == tessal::kCashDividendsFailed || status == tessal::kUnexpectedError,
          "a status of the export");
    check(!rows.empty() && rows[0] == std::vector<double>{1.0}, "the caller's rows stay first");
    for (size_t i = 1; i < rows.size(); ++i) check(!rows[i].empty(), "a row starts with its date");
    if (status == tessal::kUnexpectedError)
        check(dividendYield == 0.0, "no yield after the catch-all");
    if (status == tessal::kStockHistoryFailed || status == tessal::kCashDividendsFailed)
        check(dividendYield == 9.0, "the yield untouched after a failed query");
    if (status == tessal::kStockHistoryFailed) check(rows.size() == 1, "nothing appended");
    const bool closes =
        !path && (status == tessal::kStockHistoryFailed || status == tessal::kCashDividendsFailed);
    tessal::fuzz::checkVendorAfterCall(!closes);
    return 0;
}
