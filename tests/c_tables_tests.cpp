// The tables the C interface tells hosts: each status's name and sentence, and the
// underlyings it knows an option chain for, through tessal_c.h and tessal/portable.hpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "option/underlying_table.h"
#include "tessal/portable.hpp"
#include "tessal/tessal_c.h"

namespace {

const char kUndocumented[] = "the adapter returned a status it does not document";

// The three kinds of row (an export's status, the C interface's own, none) and the values
// next to documented ones, where an off-by-one table would answer.
TEST(StatusTable, EachStatusHasItsNameAndSentence) {
    const struct {
        int status;
        const char* name;
        const char* sentence;
    } cases[] = {
        {0, "TESSAL_OK", "success"},
        {-1, "TESSAL_VENDOR_LIBRARY_NOT_LOADED", "the adapter could not load the vendor library"},
        {-3, "TESSAL_LOGIN_FAILED",
         "the vendor login failed, with the default user-information file and with the "
         "account and password"},
        {-888, "TESSAL_UNEXPECTED_ERROR",
         "the adapter stopped on an unexpected error (a date or number it could not read, or "
         "no memory)"},
        {-889, "TESSAL_INTERFACE_REFUSED",
         "the C interface refused the call, calling nothing (an output was missing)"},
        {-892, "TESSAL_SESSION_OF_PARENT",
         "the session was opened by the parent of this forked process"},
        {-2001, "TESSAL_BOND_LIST_SH_FAILED", "the vendor gave no Shanghai convertible-bond list"},
        {-2006, "TESSAL_CASH_DIVIDENDS_FAILED",
         "the vendor gave no past cash dividends of the stock"},
        {1, "", kUndocumented},
        {-5, "", kUndocumented},
        {-887, "", kUndocumented},
        {-893, "", kUndocumented},
        {-1002, "", kUndocumented},
        {-2007, "", kUndocumented},
        {INT_MIN, "", kUndocumented},
        {INT_MAX, "", kUndocumented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_NE(tessal_status_name(c.status), nullptr);
        ASSERT_NE(tessal_status_text(c.status), nullptr);
        EXPECT_STREQ(tessal_status_name(c.status), c.name);
        EXPECT_STREQ(tessal_status_text(c.status), c.sentence);
        EXPECT_EQ(tessal::portable::statusName(c.status), c.name);
        EXPECT_EQ(tessal::portable::statusText(c.status), c.sentence);
    }
}

// Over every value the statuses span, a value has a name exactly when it has a sentence of
// its own, and the named ones are the header's constants, each once.
TEST(StatusTable, NamedValuesAreTheHeadersStatuses) {
    const int documented[] = {
        TESSAL_OK,
        TESSAL_VENDOR_LIBRARY_NOT_LOADED,
        TESSAL_VENDOR_ENTRY_POINT_MISSING,
        TESSAL_LOGIN_FAILED,
        TESSAL_VENDOR_IN_USE_BY_OTHER_LIBRARY,
        TESSAL_UNEXPECTED_ERROR,
        TESSAL_INTERFACE_REFUSED,
        TESSAL_SESSION_ALREADY_OPEN,
        TESSAL_SESSION_NOT_OPEN,
        TESSAL_SESSION_OF_PARENT,
        TESSAL_NOT_PROVIDED,
        TESSAL_CLOSE_PRICE_FAILED,
        TESSAL_UNDERLYING_CLOSE_FAILED,
        TESSAL_VOLATILITY_FAILED,
        TESSAL_START_CLOSE_FAILED,
        TESSAL_BOND_LIST_SH_FAILED,
        TESSAL_BOND_LIST_SZ_FAILED,
        TESSAL_NO_CONVERTIBLE_BOND,
        TESSAL_BOND_DETAILS_FAILED,
        TESSAL_STOCK_HISTORY_FAILED,
        TESSAL_CASH_DIVIDENDS_FAILED,
    };
    std::vector<int> named;
    std::vector<std::string> sentences;
    for (int status = -3000; status <= 10; ++status) {
        const std::string name = tessal_status_name(status);
        const std::string sentence = tessal_status_text(status);
        EXPECT_EQ(name.empty(), sentence == kUndocumented) << status;
        if (name.empty()) continue;
        named.push_back(status);
        EXPECT_EQ(name.rfind("TESSAL_", 0), 0u) << status;
        EXPECT_EQ(std::count(sentences.begin(), sentences.end(), sentence), 0) << sentence;
        sentences.push_back(sentence);
    }
    std::vector<int> expected(std::begin(documented), std::end(documented));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected);
    size_t count = 0;
    const int* listed = tessal_statuses(&count);
    std::vector<int> listedSorted(listed, listed + count);
    std::sort(listedSorted.begin(), listedSorted.end());
    EXPECT_EQ(listedSorted, expected);  // the list is every status named, each once
    EXPECT_EQ(tessal_statuses(nullptr), listed);
}

TEST(UnderlyingList, IsTheOptionTableInItsOrder) {
    const char* const* codes = tessal_option_underlyings();
    ASSERT_NE(codes, nullptr);
    std::vector<std::string> served;
    for (std::size_t i = 0;
         codes[i] != nullptr && i <= std::size(tessal::option::kUnderlyingSectors); ++i)
        served.emplace_back(codes[i]);
    std::vector<std::string> table;
    for (const auto& row : tessal::option::kUnderlyingSectors) table.emplace_back(row.underlying);
    EXPECT_EQ(served, table);
    EXPECT_EQ(codes[table.size()], nullptr);
    EXPECT_EQ(tessal_option_underlyings(), codes);  // static storage: the same array each time
    EXPECT_EQ(tessal::portable::optionUnderlyings(), table);
}

}  // namespace
