#include "option/underlying_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tessal::option {
namespace {

TEST(OptionSectorCode, EachUnderlyingWithAnOptionChainHasItsSector) {
    const struct {
        const char* underlying;
        const char* sector;
    } rows[] = {
        {"510050.SH", "121005001"}, {"510300.SH", "121007001"}, {"510500.SH", "121008001"},
        {"588000.SH", "121010001"}, {"588080.SH", "121009001"}, {"159901.SZ", "126011002"},
        {"159915.SZ", "126010001"}, {"159919.SZ", "126002001"}, {"159922.SZ", "126009001"},
        {"000016.SH", "122005001"}, {"000300.SH", "122002001"}, {"000852.SH", "122004001"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.underlying);
        EXPECT_EQ(get_OptionSectorCode(row.underlying), row.sector);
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
