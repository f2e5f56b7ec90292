/*
 * Copies the adapter's vectors and strings into one block and points the C structures at the
 * copies. lay() runs each function twice, so every take() must happen in both passes with the same
 * counts and order, and stands before the filling() check that guards the writes. Storage stays
 * null here, as commit() sets it for a whole output.
 */
#include "c_interface/outputs.h"

namespace tessal::c_interface {

void layOut(Block& block, tessal_numbers& made, const std::vector<double>& in) {
    double* values = block.take<double>(in.size());
    if (!block.filling()) return;
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (!in.empty()) std::memcpy(values, in.data(), in.size() * sizeof(double));
    made = tessal_numbers{in.empty() ? nullptr : values, in.size(), nullptr};
}

void layOut(Block& block, tessal_dates& made, const std::vector<Date>& in) {
    tessal_date* values = block.take<tessal_date>(in.size());
    if (!block.filling()) return;
    if (!in.empty()) std::memcpy(values, in.data(), in.size() * sizeof(Date));
    made = tessal_dates{in.empty() ? nullptr : values, in.size(), nullptr};
}

void layOut(Block& block, tessal_number_rows& made, const std::vector<std::vector<double>>& in) {
    tessal_number_row* rows = block.take<tessal_number_row>(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        double* values = block.take<double>(in[i].size());
        // Moves on rather than returning, so that sizing counts every row: rows of 2 and 3 doubles
        // need room for 5.
        if (!block.filling()) continue;
        if (!in[i].empty()) std::memcpy(values, in[i].data(), in[i].size() * sizeof(double));
        rows[i] = tessal_number_row{values, in[i].size()};
    }
    if (block.filling()) made = tessal_number_rows{in.empty() ? nullptr : rows, in.size(), nullptr};
}

void layOut(Block& block, tessal_text_rows& made, const std::vector<std::vector<std::string>>& in) {
    tessal_text_row* rows = block.take<tessal_text_row>(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        tessal_text* items = block.take<tessal_text>(in[i].size());
        if (block.filling()) rows[i] = tessal_text_row{items, in[i].size()};
        for (size_t j = 0; j < in[i].size(); ++j) {
            const std::string& each = in[i][j];
            // The extra byte holds the terminator and is not in the size: "abc" takes 4 bytes and
            // reports 3.
            char* data = block.take<char>(each.size() + 1);
            if (!block.filling()) continue;
            std::memcpy(data, each.data(), each.size());
            data[each.size()] = '\0';
            items[j] = tessal_text{data, each.size()};
        }
    }
    if (block.filling()) made = tessal_text_rows{in.empty() ? nullptr : rows, in.size(), nullptr};
}

void layOut(Block& block, tessal_string& made, const std::string& in) {
    char* data = block.take<char>(in.size() + 1);
    if (!block.filling()) return;
    std::memcpy(data, in.data(), in.size());
    data[in.size()] = '\0';
    made = tessal_string{data, in.size(), nullptr};
}

}  // namespace tessal::c_interface
