#include "option/underlying_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tessal::option {
namespace {

// Every row is reached by its own code: a lookup that stops early, or a code listed twice,
// gives another row's sector.
TEST(OptionSectorCode, EachRowIsFoundByItsCode) {
    for (const UnderlyingSector& row : kUnderlyingSectors) {
        SCOPED_TRACE(std::string(row.underlying));
        EXPECT_EQ(get_OptionSectorCode(std::string(row.underlying)), row.sector);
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
