// The C interface's handling of its own memory, as a C host sees it: a result the library
// handed back is the next call's contents, replaced and freed by the library; the free
// functions empty a structure and leave the caller's own memory alone. Run under valgrind
// and the sanitizers, a result freed twice or never shows there.

#include <string>
#include <vector>

#include "support/vendor_test.h"
#include "tessal/tessal_c.h"

namespace tessal::testing {
namespace {

using CInterfaceTest = VendorTest;

std::vector<double> valuesOf(const tessal_numbers& numbers) {
    return std::vector<double>(numbers.values, numbers.values + numbers.count);
}

std::vector<int32_t> serialsOf(const tessal_dates& dates) {
    std::vector<int32_t> serials;
    for (size_t i = 0; i < dates.count; ++i) serials.push_back(dates.values[i].serial);
    return serials;
}

int closes(tessal_dates& dates, tessal_numbers& values) {
    static const std::string a = "a", p = "p", start = "2024-03-01", end = "2024-03-31",
                             code = "600000.SH";
    return tessal_get_EquityCloseData_FromChoice(a.data(), a.size(), p.data(), p.size(),
                                                 start.data(), start.size(), end.data(), end.size(),
                                                 code.data(), code.size(), &dates, &values);
}

TEST_F(CInterfaceTest, AResultIsTheNextCallsContentsAndIsFreedByTheLibrary) {
    for (const char* day : {"2024-03-11", "2024-03-12"}) {
        sim::state().replies.push_back(
            sim::ok(sim::record({"600000.SH"}, {"CLOSE"}, {day}, {sim::float64(9.5)})));
    }
    // The caller's own rows first: read, never written or freed.
    tessal_date callersDate{2023, 12, 29, 45289};
    double callersClose = 8.0;
    tessal_dates dates{&callersDate, 1, nullptr};
    tessal_numbers values{&callersClose, 1, nullptr};

    int status = 0;
    captureOutput([&] { status = closes(dates, values); });
    ASSERT_EQ(status, TESSAL_OK);
    ASSERT_NE(dates.storage, nullptr);
    ASSERT_NE(values.storage, nullptr);
    EXPECT_EQ(serialsOf(dates), (std::vector<int32_t>{45289, 45362}));
    EXPECT_EQ(valuesOf(values), (std::vector<double>{8.0, 9.5}));
    EXPECT_EQ(callersDate.serial, 45289);
    EXPECT_EQ(callersClose, 8.0);

    // The library's result goes in again: appended to, replaced, the old block freed.
    const void* firstBlock = values.storage;
    captureOutput([&] { status = closes(dates, values); });
    ASSERT_EQ(status, TESSAL_OK);
    EXPECT_EQ(serialsOf(dates), (std::vector<int32_t>{45289, 45362, 45363}));
    EXPECT_EQ(valuesOf(values), (std::vector<double>{8.0, 9.5, 9.5}));
    EXPECT_NE(values.storage, firstBlock);

    tessal_free_dates(&dates);
    tessal_free_numbers(&values);
    EXPECT_EQ(dates.values, nullptr);
    EXPECT_EQ(dates.count, 0u);
    EXPECT_EQ(values.storage, nullptr);
    tessal_free_numbers(&values);        // an empty structure: nothing to free
    EXPECT_EQ(releaseVendorLoads(), 2);  // each call leaves its session open
}

TEST_F(CInterfaceTest, TheWorkingDirectoryReplacesTheTextEachTime) {
    char callers[] = "previous";
    tessal_string directory{callers, 8, nullptr};
    ASSERT_EQ(tessal_test_cwd(&directory), &directory);
    const std::string first(directory.data, directory.size);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(directory.data[directory.size], '\0');
    EXPECT_EQ(std::string(callers), "previous");
    tessal_test_cwd(&directory);
    EXPECT_EQ(std::string(directory.data, directory.size), first);
    tessal_free_string(&directory);
    EXPECT_EQ(directory.data, nullptr);
}

}  // namespace
}  // namespace tessal::testing
