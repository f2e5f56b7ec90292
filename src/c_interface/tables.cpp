// The library's tables told to hosts: each status's name and sentence (api/statuses.def) and
// the underlyings it knows an option chain for (option/underlying_table.h). Static texts only:
// nothing here allocates or throws.

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

#include "option/underlying_table.h"
#include "tessal/common.h"
#include "tessal/tessal_c.h"

namespace {

// Whether `cxx` is `c` in camel case: LOGIN_FAILED and LoginFailed.
constexpr bool camelCaseOf(std::string_view c, std::string_view cxx) {
    std::size_t at = 0;
    bool wordStart = true;
    for (const char letter : c) {
        if (letter == '_') {
            wordStart = true;
            continue;
        }
        const bool upper = letter >= 'A' && letter <= 'Z';
        const char expected = wordStart || !upper ? letter : static_cast<char>(letter - 'A' + 'a');
        if (at == cxx.size() || cxx[at++] != expected) return false;
        wordStart = false;
    }
    return at == cxx.size();
}

// Each row's value is its constant's in both public enums, and the C++ name is the C name's.
#define TESSAL_STATUS(value, C_NAME, CxxName, sentence)                          \
    static_assert(TESSAL_##C_NAME == (value) && tessal::k##CxxName == (value) && \
                      camelCaseOf(#C_NAME, #CxxName),                            \
                  "tessal_c.h and common.h name status " #value " as the table does");
#define TESSAL_INTERFACE_STATUS(value, C_NAME, sentence) \
    static_assert(TESSAL_##C_NAME == (value),            \
                  "tessal_c.h names status " #value " as the table does");
#include "api/statuses.def"

struct StatusRow {
    int value;
    const char* name;
    const char* text;
};

constexpr StatusRow kStatusRows[] = {
#define TESSAL_STATUS(value, C_NAME, CxxName, sentence) {value, "TESSAL_" #C_NAME, sentence},
#define TESSAL_INTERFACE_STATUS(value, C_NAME, sentence) {value, "TESSAL_" #C_NAME, sentence},
#include "api/statuses.def"
};

constexpr int kStatusValues[] = {
#define TESSAL_STATUS(value, C_NAME, CxxName, sentence) value,
#define TESSAL_INTERFACE_STATUS(value, C_NAME, sentence) value,
#include "api/statuses.def"
};

constexpr bool eachValueOnce() {
    for (std::size_t i = 0; i < std::size(kStatusRows); ++i)
        for (std::size_t j = i + 1; j < std::size(kStatusRows); ++j)
            if (kStatusRows[i].value == kStatusRows[j].value) return false;
    return true;
}
static_assert(eachValueOnce(), "the table holds each status once");

// The table's row of `status`; none for a value it does not hold.
const StatusRow* rowOf(int status) noexcept {
    for (const StatusRow& row : kStatusRows)
        if (row.value == status) return &row;
    return nullptr;
}

// The vendor codes, NUL-terminated, in the table's order, then NULL.
template <std::size_t... Index>
constexpr auto underlyingCodes(std::index_sequence<Index...>) {
    // Each code is a whole literal, so its view ends where the literal's NUL is.
    static_assert(
        ((tessal::option::kUnderlyingSectors[Index]
              .underlying.data()[tessal::option::kUnderlyingSectors[Index].underlying.size()] ==
          '\0') &&
         ...),
        "the underlying codes are NUL-terminated");
    return std::array<const char*, sizeof...(Index) + 1>{
        tessal::option::kUnderlyingSectors[Index].underlying.data()..., nullptr};
}
constexpr auto kUnderlyingCodes =
    underlyingCodes(std::make_index_sequence<std::size(tessal::option::kUnderlyingSectors)>());

}  // namespace

TESSAL_C_API const char* TESSAL_C_CALL tessal_status_name(int status) {
    const StatusRow* row = rowOf(status);
    return row != nullptr ? row->name : "";
}

TESSAL_C_API const char* TESSAL_C_CALL tessal_status_text(int status) {
    const StatusRow* row = rowOf(status);
    return row != nullptr ? row->text : "the adapter returned a status it does not document";
}

TESSAL_C_API const int* TESSAL_C_CALL tessal_statuses(size_t* count) {
    if (count != nullptr) *count = std::size(kStatusValues);
    return kStatusValues;
}

TESSAL_C_API const char* const* TESSAL_C_CALL tessal_option_underlyings(void) {
    return kUnderlyingCodes.data();
}
