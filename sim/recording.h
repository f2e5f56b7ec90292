#pragma once

// The recording format: a header line, then one line per vendor call or connection event,
// each a JSON object (JSON Lines). docs/recording-format.md describes it. Every answer
// round-trips exactly: texts as their bytes, a value's payload as its 64 bits. A record is
// the fake vendor's one model of it (sim/record_contents.h).

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "binding/eq_types.h"
#include "sim/record_contents.h"
#include "sim/vendor_calls.h"

namespace tessal::recording {

inline constexpr char kFormatName[] = "tessal-vendor-recording";
inline constexpr int kFormatVersion = 1;

// Reads a record handed out by a vendor: every list entry its count names, as the adapter
// does, and the values only when their count is codes x indicators x dates (the only
// record whose values the adapter reads), so an inconsistent count is never followed.
sim::RecordContents readRecord(const EQDATA& data);

// Whether the adapter reads the record's values: their count is codes x indicators x dates.
bool valuesReadable(const sim::RecordContents& r);

// One call of a vendor entry point and what it answered.
struct Call {
    std::string entryPoint;
    // The argument texts (none for a null pointer). start: its options only; the login
    // record's fields are never kept. geterrstring: code and language as decimal texts.
    std::vector<std::optional<std::string>> args;
    bool login = false;                         // start: whether a login record was given
    int32_t status = 0;                         // every entry point but geterrstring
    std::optional<sim::RecordContents> record;  // csd, css, sector: the record handed out
    std::optional<std::string> text;            // geterrstring: the text (none for null)
    std::vector<std::string> log;               // start: what the vendor wrote to its log callback
    // How long the vendor took to answer, in microseconds, when the recorder wrote it.
    std::optional<int64_t> microseconds;

    bool operator==(const Call& o) const {
        return entryPoint == o.entryPoint && args == o.args && login == o.login &&
               status == o.status && record == o.record && text == o.text && log == o.log &&
               microseconds == o.microseconds;
    }
};

// A connection event the vendor reported; none for a null message.
struct Event {
    std::optional<EQMSG> message;

    bool operator==(const Event& o) const;
};

using Line = std::variant<Call, Event>;

// Whether `entryPoint` is a query, whose calls carry a record.
using sim::entry::isQuery;

// What a replay matches a call by: its entry point, its argument texts and, for start,
// whether a login record was given.
std::string matchKey(const Call& call);

// The call as a reader sees it: `css("600000.SH", "CLOSE", null)`.
std::string describeCall(const Call& call);

std::string headerLine();
std::string toLine(const Line& line);

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The longest line read: a file without line ends is refused, not read into memory whole.
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 28;

// Whether `text` is a recording's header line (of any version).
bool isHeaderLine(const std::string& text);

// Why `path` is no file to read input from: "it does not exist", "it is a folder", "it is
// not a regular file" (a FIFO or a device would block its reader, or never end), "it cannot
// be opened"; empty when it is a regular file. The faults file, the replay and the trace
// say it alike.
std::string whyNotARegularFile(const std::string& path);

// Every line of a recording after its header; throws FormatError naming the line number
// for a file that is no recording of this version or holds a line it cannot read (one
// nested too deep, too long, a number outside 32 bits). A line cut short (the last one, or
// one whose JSON stops at its line end, a later run appended after it) is left out and,
// with `dropped`, said so there (notes of several such lines joined by "; "); a header
// again later starts another run.
std::vector<Line> readRecording(std::istream& in, std::string* dropped = nullptr);

}  // namespace tessal::recording
