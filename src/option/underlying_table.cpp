#include "option/underlying_table.h"

#include <string_view>

namespace tessal::option {

namespace {

struct UnderlyingSector {
    std::string_view underlying;
    std::string_view sector;
};

constexpr UnderlyingSector kUnderlyingSectors[] = {
    {"510050.SH", "121005001"}, {"510300.SH", "121007001"}, {"510500.SH", "121008001"},
    {"588000.SH", "121010001"}, {"588080.SH", "121009001"}, {"159901.SZ", "126011002"},
    {"159915.SZ", "126010001"}, {"159919.SZ", "126002001"}, {"159922.SZ", "126009001"},
    {"000016.SH", "122005001"}, {"000300.SH", "122002001"}, {"000852.SH", "122004001"},
};

}  // namespace

std::string get_OptionSectorCode(std::string underlying) {
    for (const auto& row : kUnderlyingSectors) {
        if (underlying == row.underlying) return std::string(row.sector);
    }
    return {};
}

}  // namespace tessal::option
