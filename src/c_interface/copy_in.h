/*
 * Each copyIn overload overwrites the whole destination and returns it, so a caller can bind a
 * reference to the filled container in one expression. Pointers are read only where their count or
 * size is not 0.
 */
#pragma once

// Copying the caller's structures into the standard-library containers the exports take,
// reusing the containers' memory where it suffices.

#include <cstring>
#include <string>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace tessal::c_interface {

template <class T>
std::vector<T>& copyIn(std::vector<T>& into, const T* values, size_t count) {
    // An empty input may come with a null pointer; clear() also keeps the capacity for the next
    // call.
    if (count == 0)
        into.clear();
    else
        into.assign(values, values + count);
    return into;
}

inline std::vector<double>& copyIn(std::vector<double>& into, const tessal_numbers& in) {
    return copyIn(into, in.values, in.count);
}

inline std::vector<Date>& copyIn(std::vector<Date>& into, const tessal_date* values, size_t count) {
    into.resize(count);
    // Copies raw bytes, so tessal_date and Date must share size and layout.
    if (count != 0) std::memcpy(into.data(), values, count * sizeof(Date));
    return into;
}

inline std::vector<Date>& copyIn(std::vector<Date>& into, const tessal_dates& in) {
    return copyIn(into, in.values, in.count);
}

inline std::vector<std::vector<double>>& copyIn(std::vector<std::vector<double>>& into,
                                                const tessal_number_rows& in) {
    // Surviving rows keep their buffers: going from 3 rows to 2 frees only the third's.
    into.resize(in.count);
    for (size_t i = 0; i < in.count; ++i) copyIn(into[i], in.rows[i].values, in.rows[i].count);
    return into;
}

inline std::vector<std::vector<std::string>>& copyIn(std::vector<std::vector<std::string>>& into,
                                                     const tessal_text_rows& in) {
    into.resize(in.count);
    for (size_t i = 0; i < in.count; ++i) {
        const tessal_text_row& row = in.rows[i];
        into[i].resize(row.count);
        for (size_t j = 0; j < row.count; ++j) {
            // The explicit size keeps embedded NUL bytes, and an empty item's data may be null.
            if (row.items[j].size == 0)
                into[i][j].clear();
            else
                into[i][j].assign(row.items[j].data, row.items[j].size);
        }
    }
    return into;
}

}  // namespace tessal::c_interface
