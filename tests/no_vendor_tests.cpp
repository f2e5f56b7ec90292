// Runs where no vendor library can be found.

#include "support/data_exports.h"
#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

using NoVendorTest = VendorTest;

TEST_F(NoVendorTest, ReportsTheMissingLibraryAndTouchesNoOutput) {
    Outputs outputs;
    outputs.dates = {makeDate(2024, 1, 2)};
    outputs.numbers = {1.5};
    const std::string before = describe(outputs);
    Output output;
    EXPECT_EQ(callCapturing(DataExport::kEquityCloseData,
                            typicalArguments(DataExport::kEquityCloseData), outputs, output),
              kVendorLibraryNotLoaded);
    EXPECT_EQ(output.out, "can not load choice dll!\n");
    EXPECT_EQ(describe(outputs), before);
    EXPECT_TRUE(sim::state().calls.empty());
}

}  // namespace
}  // namespace tessal::testing
