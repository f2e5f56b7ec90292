// Runs where no vendor library can be found.

#include "support/data_exports.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace tessal::testing {
namespace {

using NoVendorTest = VendorTest;

TEST_F(NoVendorTest, ReportsTheMissingLibraryAndTouchesNoOutput) {
    Outputs outputs;
    // Two containers hold values before the call, so clearing or overwriting either one changes
    // the description taken here and compared again afterwards.
    outputs.dates = {makeDate(2024, 1, 2)};
    outputs.numbers = {1.5};
    const std::string before = describe(outputs);
    Output output;
    EXPECT_EQ(callCapturing(DataExport::kEquityCloseData,
                            typicalArguments(DataExport::kEquityCloseData), outputs, output),
              kVendorLibraryNotLoaded);
    EXPECT_EQ(output.out, "can not load choice dll!\n");
    EXPECT_EQ(describe(outputs), before);
    // The simulator must have logged nothing: the export gives up before it makes a vendor call.
    EXPECT_TRUE(sim::state().calls.empty());
}

// A session's open reports it as the exports do, to the callback when there is one, and
// holds no session: the next open fails alike.
TEST_F(NoVendorTest, ASessionOpenReportsTheMissingLibraryAndHoldsNoSession) {
    std::vector<std::string> lines;
    tessal_session_options options{};
    // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches
    // it through the user pointer set below.
    options.on_line = [](void* user, const char* line, size_t size) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(line, size);
    };
    options.user = &lines;
    for (const tessal_session_options* each :
         {static_cast<const tessal_session_options*>(nullptr),
          static_cast<const tessal_session_options*>(&options)}) {
        // Starts as a non-null pointer that is not meant to be followed, so the null checked below
        // must have been written by the failed open.
        tessal_session* session = reinterpret_cast<tessal_session*>(&session);
        int status = 0;
        const Output output = captureOutput(
            [&] { status = tessal_session_open("acct", 4, "pw", 2, nullptr, 0, each, &session); });
        EXPECT_EQ(status, kVendorLibraryNotLoaded);
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(output.out, each == nullptr ? "can not load choice dll!\n" : "");
    }
    // One line for two opens: the open without options printed to the console, the other reported
    // here and printed nothing.
    EXPECT_EQ(lines, std::vector<std::string>{"can not load choice dll!"});
    EXPECT_TRUE(sim::state().calls.empty());
}

}  // namespace
}  // namespace tessal::testing
