// The equity exports fed with fuzzed vendor records: the status is one of theirs, the two
// parallel vectors never part, a failure empties them, the closes on requested dates are
// one per date, every record comes back, and the session ends as the exit says.

#include <climits>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "vendor_replies.h"

using tessal::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::FuzzInput in(data, size);
    const bool specific = in.byte() % 2 == 1;
    std::vector<Date> requested;
    const std::vector<int32_t> serials{45362, 45363, 45366, 0, -1, INT32_MIN, INT32_MAX};
    for (int i = in.byte() % 6; i > 0; --i) requested.push_back(Date{0, 0, 0, in.pick(serials)});
    tessal::fuzz::scriptFuzzedReplies(in, 1);

    std::vector<Date> dates{tessal::makeDate(2023, 12, 29)};
    std::vector<double> closes{8.0};
    int status = 0;
    if (specific) {
        status = get_SpecificEquityCloseData_FromChoice("acct", "pw", "2024-03-01", "2024-03-31",
                                                        "600000.SH", requested, closes);
        check(status == tessal::kOk || status == tessal::kClosePriceFailed ||
                  status == tessal::kUnexpectedError,
              "a status of the export");
        if (status == tessal::kOk)
            check(closes.size() == requested.size(), "one close per requested date");
        if (status == tessal::kClosePriceFailed) check(closes.empty(), "a failure empties closes");
    } else {
        status = get_EquityCloseData_FromChoice("acct", "pw", "2024-03-01", "2024-03-31",
                                                "600000.SH", dates, closes);
        check(status == tessal::kOk || status == tessal::kClosePriceFailed ||
                  status == tessal::kUnexpectedError,
              "a status of the export");
        check(dates.size() == closes.size(), "dates and closes grow together");
        if (status == tessal::kClosePriceFailed) check(dates.empty(), "a failure empties both");
        if (status != tessal::kClosePriceFailed)
            check(!dates.empty() && dates[0].year == 2023 && closes[0] == 8.0,
                  "the caller's rows stay first");
        for (double close : closes) check(close != 0.0, "no row for a close of 0.0");
    }
    tessal::fuzz::checkVendorAfterCall(status != tessal::kClosePriceFailed);
    return 0;
}
