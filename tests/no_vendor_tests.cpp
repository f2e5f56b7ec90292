// Runs where no vendor library can be found.

#include "support/vendor_test.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::testing {
namespace {

using NoVendorTest = VendorTest;

TEST_F(NoVendorTest, ReportsTheMissingLibraryAndTouchesNoOutput) {
    std::vector<Date> dates{makeDate(2024, 1, 2)};
    std::vector<double> closes{1.5};
    int status = 0;
    const Output output = captureOutput([&] {
        status = get_EquityCloseData_FromChoice("a", "p", "2024-01-01", "2024-02-01", "600000.SH",
                                                dates, closes);
    });
    EXPECT_EQ(status, kVendorLibraryNotLoaded);
    EXPECT_EQ(output.out, "can not load choice dll!\n");
    EXPECT_EQ(dates.size(), 1u);
    EXPECT_EQ(closes, std::vector<double>{1.5});
    EXPECT_TRUE(sim::state().calls.empty());
}

}  // namespace
}  // namespace tessal::testing
