// The fake vendor's document states what its one definitions say (sim/names.h): every
// status in its tables and no other, every environment variable, and the starts of the
// lines a status writes on standard error.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sim/names.h"

namespace sim {
namespace {

std::vector<std::string> documentLines() {
    std::ifstream in(TESSAL_FAKE_VENDOR_DOCUMENT);
    EXPECT_TRUE(in) << TESSAL_FAKE_VENDOR_DOCUMENT;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The cells of a table row "| a | b |", trimmed; none for another line.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    if (line.rfind("| ", 0) != 0) return out;
    std::size_t at = 1;
    for (std::size_t bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 2) {
        const std::size_t first = line.find_first_not_of(' ', at);
        out.push_back(line.substr(first, bar - first));
    }
    return out;
}

TEST(FakeVendorDocument, ItsTablesStateTheDefinedStatusesAndTheirLines) {
    std::set<int> documented;
    for (const std::string& line : documentLines()) {
        const std::vector<std::string> row = cells(line);
        if (row.empty() || !std::regex_match(row[0], std::regex("[0-9]{8}"))) continue;
        const int status = std::stoi(row[0]);
        EXPECT_TRUE(documented.insert(status).second) << status << " is in the tables twice";
        // A line on standard error is one of the fake vendor's.
        if (row.size() == 3) {
            const std::string said = row[2].substr(1, row[2].size() - 2);
            EXPECT_TRUE(said + " " == messages::kCannotRecord ||
                        said.rfind(messages::kSimulator, 0) == 0)
                << line;
        }
    }
    const std::set<int> defined(std::begin(statuses::kAll), std::end(statuses::kAll));
    EXPECT_EQ(documented, defined);
    EXPECT_EQ(defined.size(), std::size(statuses::kAll)) << "a status is defined twice";
}

TEST(FakeVendorDocument, ItsTableOfSettingsNamesEveryVariable) {
    std::set<std::string> documented;
    const std::regex variable("`(TESSAL_[A-Z_]+)`");
    for (const std::string& line : documentLines()) {
        const std::vector<std::string> row = cells(line);
        std::smatch match;
        if (row.size() == 3 && std::regex_match(row[0], match, variable))
            documented.insert(match[1]);
    }
    const std::set<std::string> defined(std::begin(variables::kAll), std::end(variables::kAll));
    EXPECT_EQ(documented, defined);
}

TEST(FakeVendorDocument, ItsLinesStartAsTheToolLooksForThem) {
    for (const char* start : {messages::kSimulator, messages::kCannotRecord})
        EXPECT_EQ(std::string(start).rfind(messages::kLinePrefix, 0), 0u) << start;
}

}  // namespace
}  // namespace sim
