// The option exports fed with fuzzed vendor records: the status is one of theirs, the
// underlying's inputs are five numbers, every option row has one column per requested
// indicator (or the caller's rows stay), every record comes back, and the session ends as
// the exit and the export say.

#include <string>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "vendor_replies.h"

using tessal::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::FuzzInput in(data, size);
    const uint8_t choice = in.byte();
    const bool path = choice % 2 == 1;
    const std::string underlying = (choice / 2) % 2 ? "600000.SH" : "510050.SH";
    const std::string start = (choice / 4) % 2 ? "2024-03-15" : "2024-02-15";
    tessal::fuzz::scriptFuzzedReplies(in, 5);

    std::vector<double> underlyingData{9, 9, 9, 9};
    const std::vector<std::vector<double>> callersRows{{5.0}};
    std::vector<std::vector<double>> rows = callersRows;
    const int status =
        path ? get_OptionData_FromChoice_Path("acct", "pw", "C:\\servers", start, "2024-03-15",
                                              underlying, "", underlyingData, rows)
             : get_OptionData_FromChoice("acct", "pw", start, "2024-03-15", underlying, "",
                                         underlyingData, rows);
    check(status == tessal::kOk || status == tessal::kUnderlyingCloseFailed ||
              status == tessal::kVolatilityFailed || status == tessal::kStartCloseFailed ||
              status == tessal::kUnexpectedError,
          "a status of the export");
    check(underlyingData.size() == tessal::kUnderlyingDataSize, "five underlying inputs");
    if (status == tessal::kOk || status == tessal::kVolatilityFailed ||
        status == tessal::kStartCloseFailed)
        check(underlyingData[tessal::kUnderlyingFixed1] == tessal::kPresetValue &&
                  underlyingData[tessal::kUnderlyingFixed2] == 0.0,
              "the two fixed inputs");
    if (rows != callersRows) {
        const size_t columns = path ? tessal::kOptionRowSizePath : tessal::kOptionRowSize;
        for (const std::vector<double>& row : rows)
            check(row.size() == columns, "one column per requested indicator");
    }
    const bool closes = !path && status != tessal::kOk && status != tessal::kUnexpectedError;
    tessal::fuzz::checkVendorAfterCall(!closes);
    return 0;
}
