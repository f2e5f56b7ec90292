#include "tools/tessal/trace.h"

#include <cstdio>
#include <fstream>
#include <set>

#include "sim/recording.h"
#include "tools/tessal/system.h"

namespace tessal::tool {
namespace {

using recording::Call;
using recording::Event;

constexpr char kTimes[] = " \xC3\x97 ";  // " × " in UTF-8

Cell text(std::string value) { return Cell::text(std::move(value)); }
Cell count(std::size_t value) { return Cell::number(static_cast<double>(value), 0); }

// Vendor texts are GBK bytes; shown as UTF-8.
std::string quotedText(const std::optional<std::string>& bytes) {
    return bytes ? "\"" + gbkToUtf8(*bytes) + "\"" : std::string("null");
}

const char* typeName(int32_t type) {
    static const char* const names[] = {"empty",  "char",   "byte",   "bool",  "int16",
                                        "uint16", "int32",  "uint32", "int64", "uint64",
                                        "float",  "double", "bytes",  "text",  "wide text"};
    return type >= 0 && type < 15 ? names[type] : nullptr;
}

// The value types present in a record, in type-code order.
std::string valueTypes(const sim::List<sim::Value>& values) {
    std::set<int32_t> types;
    for (const sim::Value& value : values.entries) types.insert(value.type);
    std::string names;
    for (int32_t type : types) {
        const char* name = typeName(type);
        names += (names.empty() ? "" : " ") +
                 (name != nullptr ? std::string(name) : "type " + std::to_string(type));
    }
    return names;
}

// A recorded time (whole microseconds from 0) in ms with three decimals, worked out in
// whole numbers: through a double the largest would be rounded.
Cell milliseconds(int64_t microseconds) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(microseconds % 1000));
    return Cell::decimal(std::to_string(microseconds / 1000) + fraction);
}

// A call's row after its number and entry point: status, the vendor's time to answer (when
// recorded), shape of the record, value types, note.
std::vector<Cell> answerOf(const Call& call) {
    std::vector<Cell> cells;
    cells.push_back(call.entryPoint == "geterrstring" ? Cell() : Cell::number(call.status, 0));
    cells.push_back(call.microseconds ? milliseconds(*call.microseconds) : Cell());
    if (call.record) {
        const sim::RecordContents& r = *call.record;
        cells.push_back(text(std::to_string(r.codes.count) + kTimes +
                             std::to_string(r.indicators.count) + kTimes +
                             std::to_string(r.dates.count)));
        cells.push_back(text(valueTypes(r.values)));
    } else {
        cells.insert(cells.end(), 2, Cell());
    }
    std::string note;
    if (recording::isQuery(call.entryPoint) && !call.record) note = "no record";
    if (call.entryPoint == "geterrstring") note = "text " + quotedText(call.text);
    if (call.entryPoint == "start") {
        note = call.login ? "login record given" : "no login record";
        if (!call.log.empty())
            note += ", " + std::to_string(call.log.size()) +
                    (call.log.size() == 1 ? " log line" : " log lines");
    }
    cells.push_back(text(note));
    return cells;
}

std::vector<Cell> rowOf(std::size_t number, const Call& call) {
    std::string arguments;
    for (const std::optional<std::string>& argument : call.args)
        arguments += (arguments.empty() ? "" : ", ") + quotedText(argument);
    std::vector<Cell> cells{count(number), text(call.entryPoint)};
    const std::vector<Cell> answer = answerOf(call);
    cells.insert(cells.end(), answer.begin(), answer.end());
    cells.push_back(text(arguments));
    return cells;
}

std::vector<Cell> rowOf(std::size_t number, const Event& event) {
    std::string what = "null message";
    if (event.message) {
        const EQMSG& m = *event.message;
        what = "code " + std::to_string(m.eventCode) + ", kind " + std::to_string(m.kind) +
               ", request " + std::to_string(m.requestId) + ", channel " +
               std::to_string(m.channel);
    }
    std::vector<Cell> cells{count(number), text("event")};
    cells.insert(cells.end(), 5, Cell());
    cells.push_back(text(what));
    return cells;
}

}  // namespace

std::optional<Report> traceRecording(const std::string& path, std::string& error,
                                     std::string& dropped) {
    // A folder or a FIFO is refused as what it is; a FIFO would also block the reader.
    if (const std::string why = recording::whyNotARegularFile(path); !why.empty()) {
        error = "cannot trace " + path + ": " + why;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot trace " + path + ": it cannot be opened";
        return std::nullopt;
    }
    std::vector<recording::Line> lines;
    try {
        lines = recording::readRecording(in, &dropped);
    } catch (const recording::FormatError& e) {
        // A JSON parser's message names its exception and quotes the byte it stopped at,
        // which in a binary file is no text.
        std::string why = e.what();
        if (const std::size_t tag = why.find("[json.exception"); tag != std::string::npos)
            why.erase(tag, why.find("] ", tag) + 2 - tag);
        why = why.substr(0, why.find("; last read"));
        error = path + " is no recording of vendor calls (" + why + ")";
        return std::nullopt;
    }
    Report report;
    std::size_t calls = 0;
    for (const recording::Line& line : lines) calls += std::holds_alternative<Call>(line);
    report.fields = {{Column{"file", "file"}, text(path)},
                     {Column{"calls", "calls"}, count(calls)},
                     {Column{"events", "events"}, count(lines.size() - calls)}};
    // The arguments last: the longest, they would push the answer out of sight.
    report.columns = {{"line", "#"},
                      {"call", "call"},
                      {"status", "status"},
                      {"ms", "ms"},
                      {"shape", std::string("codes") + kTimes + "indicators" + kTimes + "dates"},
                      {"types", "value types"},
                      {"note", "note"},
                      {"arguments", "arguments"}};
    for (std::size_t i = 0; i < lines.size(); ++i)
        report.rows.push_back(std::visit([&](const auto& l) { return rowOf(i + 1, l); }, lines[i]));
    return report;
}

}  // namespace tessal::tool
