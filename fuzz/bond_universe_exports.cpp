// The bond universe exports fed with fuzzed vendor records: the status is one of theirs,
// the preset value is always 2.5, the two containers have one row of 17 numbers and one
// record of 4 texts per bond (or stay as the caller passed them), every record comes back,
// and the session ends as the exit and the export say.

#include <string>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "vendor_replies.h"

using tessal::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::FuzzInput in(data, size);
    const bool path = in.byte() % 2 == 1;
    tessal::fuzz::scriptFuzzedReplies(in, 3);

    double presetValue = 0.0;
    const std::vector<std::vector<double>> callersTerms{{1.0}, {2.0}, {3.0}};
    const std::vector<std::vector<std::string>> callersInfo{{"x"}, {"y"}, {"z"}};
    std::vector<std::vector<double>> terms = callersTerms;
    std::vector<std::vector<std::string>> info = callersInfo;
    const int status =
        path ? get_ConvertibleBondData_FromChoice_Path("acct", "pw", "C:\\servers", "2024-04-15",
                                                       "", presetValue, terms, info)
             : get_ConvertibleBondData_FromChoice("acct", "pw", "2024-04-15", "", presetValue,
                                                  terms, info);
    check(status == tessal::kOk || status == tessal::kBondListShFailed ||
              status == tessal::kBondListSzFailed || status == tessal::kNoConvertibleBond ||
              status == tessal::kBondDetailsFailed || status == tessal::kUnexpectedError,
          "a status of the export");
    check(presetValue == tessal::kPresetValue, "the preset value");
    if (status == tessal::kOk || status == tessal::kBondDetailsFailed ||
        status == tessal::kUnexpectedError) {
        check(!terms.empty() && terms.size() == info.size(), "one row and one record per bond");
        for (const auto& row : terms)
            check(row.size() == tessal::kBondTermsSize, "17 terms per bond");
        for (const auto& record : info)
            check(record.size() == tessal::kBondInfoSize, "4 texts per bond");
    } else {
        check(terms == callersTerms && info == callersInfo, "the caller's containers stay");
    }
    tessal::fuzz::checkVendorAfterCall(path || status == tessal::kUnexpectedError);
    return 0;
}
