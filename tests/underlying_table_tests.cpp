#include "option/underlying_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace tessal::option {
namespace {

// The table written out again, not walked: a row mistyped, lost or swapped in the library's
// table differs from this list.
TEST(OptionSectorCode, EachUnderlyingHasItsListedSector) {
    const struct {
        const char* underlying;
        const char* sector;
    } expected[] = {
        {"510050.SH", "121005001"}, {"510300.SH", "121007001"}, {"510500.SH", "121008001"},
        {"588000.SH", "121010001"}, {"588080.SH", "121009001"}, {"159901.SZ", "126011002"},
        {"159915.SZ", "126010001"}, {"159919.SZ", "126002001"}, {"159922.SZ", "126009001"},
        {"000016.SH", "122005001"}, {"000300.SH", "122002001"}, {"000852.SH", "122004001"},
    };
    ASSERT_EQ(std::size(kUnderlyingSectors), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].underlying);
        EXPECT_EQ(kUnderlyingSectors[i].underlying, expected[i].underlying);
        EXPECT_EQ(get_OptionSectorCode(expected[i].underlying), expected[i].sector);
    }
}

TEST(OptionSectorCode, OnlyTheExactCodeMatches) {
    const std::string nearMisses[] = {
        "510050.sh",
        "510050.Sh",
        " 510050.SH",
        "510050.SH ",
        "510050.SH\n",
        std::string("510050.SH\0", 10),  // the whole string counts, not its C text
        "510050",
        "510050.SZ",
        "159901.SH",
        "510050SH",
        "0510050.SH",
        "121005001",  // a sector code is not an underlying
        "",
    };
    for (const std::string& underlying : nearMisses) {
        SCOPED_TRACE(underlying);
        EXPECT_EQ(get_OptionSectorCode(underlying), "");
    }
}

}  // namespace
}  // namespace tessal::option
