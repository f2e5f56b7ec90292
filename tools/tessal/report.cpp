/*
 * Holds the values a report is made of and renders them as a table, CSV or JSON, each built whole
 * as one string. A cell carries a text, a number, both or neither, and that combination decides
 * how it is aligned, quoted and escaped. The table measures its cells in a first pass and lays
 * them out in a second, counting terminal columns with displayWidth rather than bytes. Rows
 * shorter than the column list are filled up in every format, and surplus cells are ignored.
 */
#include "tools/tessal/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/tessal/text.h"

namespace tessal::tool {

// Only text_ is set, so a text such as "123" is still no number: it is quoted in JSON and does not
// right-align its column.
Cell Cell::text(std::string value) {
    Cell cell;
    cell.text_ = std::move(value);
    return cell;
}

Cell Cell::number(double value, int decimals) {
    Cell cell;
    cell.number_ = value;
    cell.decimals_ = decimals;
    return cell;
}

Cell Cell::decimal(std::string digits) {
    Cell cell;
    // Both members are set: text_ is what gets written, while number_ makes isNumber() true and
    // serves numberValue(). The digits must be parsed before the move below empties them.
    cell.number_ = std::strtod(digits.c_str(), nullptr);
    cell.text_ = std::move(digits);
    return cell;
}

std::string Cell::forTable() const {
    // The text comes first so that a decimal cell keeps its own digits. A plain number is rounded
    // here: 2.5 with two decimals shows as "2.50".
    if (text_) return *text_;
    if (!number_) return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals_, *number_);
    return buffer;
}

std::string Cell::exact() const {
    if (text_) return *text_;
    if (!number_) return {};
    char buffer[64];
    // Without a precision argument std::to_chars picks the shortest form that reads back equal, so
    // 0.1 stays "0.1". It writes no terminating zero, hence the string is built up to result.ptr.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, *number_);
    return std::string(buffer, result.ptr);
}

namespace {

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// Whether `text` is a plain decimal number ("-1.5", "+3"), which a spreadsheet reads as
// that number and never as a formula.
bool isPlainNumber(const std::string& text) {
    // For "-1.5" start is 1 and whole is 2, the index of the point, and one digit follows it. A
    // lone "-" leaves whole equal to start and is refused, as are "5.", ".5", "1e5" and "+3-2".
    const std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const std::size_t whole = std::min(text.find_first_not_of("0123456789", start), text.size());
    if (whole == start) return false;
    if (whole == text.size()) return true;
    return text[whole] == '.' && whole + 1 < text.size() &&
           text.find_first_not_of("0123456789", whole + 1) == std::string::npos;
}

// A text a spreadsheet would take for a formula: it begins with =, +, -, @, a tab or a
// carriage return (a vendor's name "=HYPERLINK(...)", say), and is no plain number.
bool readAsFormula(const std::string& text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos &&
           !isPlainNumber(text);
}

// A CSV field; `neutralised`, a text a spreadsheet would take for a formula, starts with a
// single quote inside quotes, so that a spreadsheet shows it as text.
std::string csvField(const std::string& text, bool neutralised = false) {
    // Spaces at either end also call for quotes, since some readers trim them from a bare field.
    // Inner quotes are doubled: a "b" becomes "a ""b""", and a neutralised =1+2 becomes "'=1+2".
    const bool needsQuotes = neutralised || text.find_first_of(",\"\r\n") != std::string::npos ||
                             (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!needsQuotes) return text;
    std::string quoted = neutralised ? "\"'" : "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A cell's text in a table; a control character in it is shown, not sent to the terminal.
std::string shownInTable(const Cell& cell) { return controlsEscaped(cell.forTable()); }

std::string padded(const std::string& text, std::size_t width, bool right) {
    // The min keeps the unsigned subtraction from wrapping when the text is wider than the column;
    // such a text comes back whole.
    const std::string padding(width - std::min(width, displayWidth(text)), ' ');
    return right ? padding + text : text + padding;
}

// `text` cut to `width` terminal columns, its end an ellipsis where it was longer.
std::string cutToWidth(const std::string& text, std::size_t width) {
    if (displayWidth(text) <= width) return text;
    std::string cut;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = codePointAt(text, i).length;
        const std::string character = text.substr(i, length);
        used += displayWidth(character);
        // One column is held back for the ellipsis. Cutting "abcdef" to 4 stops at d, because 4 +
        // 1 exceeds 4, and gives "abc" and the ellipsis. Three wide characters cut to 4 keep only
        // the first, 3 columns in all. Stepping by code point never splits a character.
        if (used + 1 > width) break;
        cut += character;
        i += length;
    }
    return cut + "\xE2\x80\xA6";  // U+2026
}

std::string renderTable(const Report& report, std::optional<std::size_t> lineWidth) {
    std::string out;
    std::size_t keyWidth = 0;
    for (const auto& [column, cell] : report.fields)
        keyWidth = std::max(keyWidth, displayWidth(column.title));
    for (const auto& [column, cell] : report.fields)
        out += padded(column.title, keyWidth, false) + "  " + shownInTable(cell) + "\n";
    // A report without columns is its fields alone, with no heading or rule.
    if (report.columns.empty()) return out;
    if (!report.fields.empty()) out += "\n";

    std::vector<std::size_t> widths;
    std::vector<bool> numeric(report.columns.size(), false);
    for (const Column& column : report.columns) widths.push_back(displayWidth(column.title));
    for (const std::vector<Cell>& row : report.rows) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            // Widths are taken from the escaped text, the same that is printed later; measuring
            // the raw text would misalign columns holding control characters.
            widths[i] = std::max(widths[i], displayWidth(shownInTable(row[i])));
            // A single number cell right-aligns the whole column, heading included.
            if (row[i].isNumber()) numeric[i] = true;
        }
    }
    // The last column takes what the others leave of the line, and at least a dozen columns.
    std::optional<std::size_t> lastWidth;
    if (lineWidth && report.lastColumnCut && !widths.empty()) {
        std::size_t before = 0;
        // Each earlier column costs its width plus the two-space gap. Widths 10, 8 and 90 on a
        // line of 80 give 22 before the last column and leave it 58. On a line of 30 only 8 would
        // remain, so it gets 12 and the row overruns.
        for (std::size_t i = 0; i + 1 < widths.size(); ++i) before += widths[i] + 2;
        lastWidth = std::max<std::size_t>(*lineWidth > before ? *lineWidth - before : 0, 12);
        widths.back() = std::min(widths.back(), *lastWidth);
    }
    const auto shown = [&](const std::vector<Cell>& row, std::size_t i) {
        if (i >= row.size()) return std::string();
        const std::string text = shownInTable(row[i]);
        return lastWidth && i + 1 == widths.size() ? cutToWidth(text, *lastWidth) : text;
    };
    // Takes a function from column index to text, so that heading, rule and rows share one layout.
    // Padding at the end of a line is trimmed, which keeps short last cells from wrapping on a
    // terminal.
    const auto line = [&](const auto& cellText) {
        std::string text;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (i > 0) text += "  ";
            text += padded(cellText(i), widths[i], numeric[i]);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text + "\n";
    };
    out += line([&](std::size_t i) { return report.columns[i].title; });
    out += line([&](std::size_t i) { return std::string(widths[i], '-'); });
    for (const std::vector<Cell>& row : report.rows)
        out += line([&](std::size_t i) { return shown(row, i); });
    return out;
}

std::string renderCsv(const Report& report) {
    std::string out;
    for (std::size_t i = 0; i < report.columns.size(); ++i)
        out += (i > 0 ? "," : "") + csvField(report.columns[i].key);
    out += "\n";
    // A text is judged as it came (a tab or a carriage return leading it too), before its
    // control characters are written out; a number cell is a number, -1.5 as it is.
    const auto field = [](const Cell& cell) {
        const std::string text = cell.exact();
        // The isNumber() test is needed besides isPlainNumber: a number cell may read "-5e-07",
        // which is no plain decimal and would otherwise get a quote mark.
        return csvField(controlsEscaped(text), !cell.isNumber() && readAsFormula(text));
    };
    for (const std::vector<Cell>& row : report.rows) {
        // The loop follows the columns, not the row, so every line has as many fields as the
        // header.
        for (std::size_t i = 0; i < report.columns.size(); ++i)
            out += (i > 0 ? "," : "") + (i < row.size() ? field(row[i]) : std::string());
        out += "\n";
    }
    return out;
}

std::string renderJson(const Report& report) {
    // Members are collected first because the fields and the rows are each optional, and commas
    // may stand only between members.
    std::vector<std::string> members;
    for (const auto& [column, cell] : report.fields)
        members.push_back("  " + jsonString(column.key) + ": " + cell.json());
    if (!report.columns.empty()) {
        std::string rows = "  \"rows\": [";
        for (std::size_t r = 0; r < report.rows.size(); ++r) {
            rows += r > 0 ? ",\n    {" : "\n    {";
            for (std::size_t i = 0; i < report.columns.size(); ++i) {
                // A missing cell becomes an empty one and is written as null, so each row object
                // has the same keys.
                const Cell cell = i < report.rows[r].size() ? report.rows[r][i] : Cell();
                rows +=
                    (i > 0 ? ", " : "") + jsonString(report.columns[i].key) + ": " + cell.json();
            }
            rows += "}";
        }
        // With columns but no rows the member is still there, as an empty array.
        rows += report.rows.empty() ? "]" : "\n  ]";
        members.push_back(rows);
    }
    std::string out = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i)
        out += members[i] + (i + 1 < members.size() ? ",\n" : "\n");
    return out + "}\n";
}

}  // namespace

std::string Cell::json() const {
    // A decimal's digits go out bare and must therefore form a valid JSON number; a text with the
    // same digits is quoted. NaN and infinities have no JSON literal and become null.
    if (text_) return number_ ? *text_ : jsonString(*text_);
    if (!number_ || !std::isfinite(*number_)) return "null";
    return exact();
}

std::string render(const Report& report, Format format, std::optional<std::size_t> lineWidth) {
    switch (format) {
        case Format::kCsv: return renderCsv(report);
        case Format::kJson: return renderJson(report);
        case Format::kTable:
        case Format::kSvg: break;
    }
    return renderTable(report, lineWidth);
}

std::size_t displayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const CodePoint c = codePointAt(utf8, i);
        const char32_t code = c.value;
        // Only the ranges listed count as two columns; any other code point counts as one, so "A"
        // followed by U+4E2D measures 3.
        const bool wide =
            (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
            (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
            (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
            (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += c.length;
    }
    return width;
}

}  // namespace tessal::tool
