#pragma once

// What a command shows: a few named values about the call and a table of rows, written
// as an aligned table, as CSV or as JSON. Texts are UTF-8.

#include <optional>
#include <string>
#include <vector>

namespace tessal::tool {

// A text, a number shown with `decimals` decimals in a table (and exactly in CSV and
// JSON), a number written as decimal digits (shown as written everywhere: a double would
// round it), or nothing.
class Cell {
public:
    Cell() = default;
    static Cell text(std::string value);
    static Cell number(double value, int decimals);
    static Cell decimal(std::string digits);  // "-12.345"

    bool isNumber() const { return number_.has_value(); }
    std::optional<double> numberValue() const { return number_; }
    std::string forTable() const;
    std::string exact() const;  // shortest text that reads back as the same double
    std::string json() const;

private:
    std::optional<std::string> text_;
    std::optional<double> number_;
    int decimals_ = 0;
};

struct Column {
    std::string key;    // CSV header and JSON name
    std::string title;  // table heading
};

struct Report {
    std::vector<std::pair<Column, Cell>> fields;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    bool lastColumnCut = false;  // a table's last column is cut to the line width it is given
};

enum class Format { kTable, kCsv, kJson, kSvg };

// CSV holds the rows only (a header and one line per row); the table and JSON hold the
// fields too. A chart (kSvg) is drawn by chart.h, not here: it is rendered as a table.
// With a `lineWidth`, a table whose report says so ends each row within that many columns,
// its last column's longer texts cut short with an ellipsis (never to fewer than 12).
std::string render(const Report& report, Format format,
                   std::optional<std::size_t> lineWidth = std::nullopt);

// Terminal columns taken by UTF-8 text: two for East Asian wide characters.
std::size_t displayWidth(const std::string& utf8);

}  // namespace tessal::tool
