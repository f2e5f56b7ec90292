#include "sim/recording.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

namespace tessal::recording {

using sim::List;
using sim::RecordContents;
using sim::Text;
using sim::Value;

namespace {

using json = nlohmann::ordered_json;

// ---- Bytes as JSON strings ---------------------------------------------------------------
//
// JSON strings are Unicode; vendor texts are GBK bytes. A byte string holds byte b as the
// character U+00b0..U+00FF of that number, written as an escape ("\u00b5") when it is no
// printable ASCII, so every byte sequence has one text and the file stays ASCII.

json byteString(const std::string& bytes) {
    std::string utf8;
    utf8.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return json(std::move(utf8));
}

std::string bytesOf(const json& j) {
    const std::string& utf8 = j.get_ref<const std::string&>();
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            bytes += utf8[i];
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((b & 0x03) << 6) |
                                       (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            throw FormatError("a text holds a character above U+00FF, which is no byte");
        }
    }
    return bytes;
}

json optionalBytes(const std::optional<std::string>& bytes) {
    return bytes ? byteString(*bytes) : json(nullptr);
}

std::optional<std::string> optionalBytesOf(const json& j) {
    if (j.is_null()) return std::nullopt;
    return bytesOf(j);
}

// ---- Values ------------------------------------------------------------------------------

std::string hex16(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) text[static_cast<std::size_t>(i)] = digits[v & 0xF];
    return text;
}

uint64_t hex16Of(const json& j) {
    const std::string& text = j.get_ref<const std::string&>();
    if (text.size() != 16) throw FormatError("a payload is 16 hexadecimal digits");
    uint64_t v = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) throw FormatError("a payload is 16 hexadecimal digits");
        v = (v << 4) | static_cast<uint64_t>(digit);
    }
    return v;
}

// A 32-bit field: a whole number in range, never one cut to 32 bits or rounded.
int32_t int32Of(const json& j) {
    if (!j.is_number_integer())
        throw FormatError("a count, length, type, status or code is a whole number");
    const bool inRange = j.is_number_unsigned()
                             ? j.get<uint64_t>() <= INT32_MAX
                             : j.get<int64_t>() >= INT32_MIN && j.get<int64_t>() <= INT32_MAX;
    if (!inRange) throw FormatError("the number " + j.dump() + " is outside 32 bits");
    return static_cast<int32_t>(j.get<int64_t>());
}

// A text is its bytes (or null) when its length is their count, else an object that
// keeps the length the vendor gave.
json toJson(const Text& t) {
    const bool ordinary =
        t.bytes ? t.length == static_cast<int64_t>(t.bytes->size()) : t.length == 0;
    if (ordinary) return optionalBytes(t.bytes);
    return json{{"bytes", optionalBytes(t.bytes)}, {"length", t.length}};
}

Text textOf(const json& j) {
    if (j.is_object()) return Text{optionalBytesOf(j.at("bytes")), int32Of(j.at("length"))};
    Text t{optionalBytesOf(j), 0};
    if (t.bytes) t.length = static_cast<int32_t>(t.bytes->size());
    return t;
}

json toJson(const Value& v) {
    return json{{"type", v.type}, {"payload", hex16(v.payload)}, {"text", toJson(v.text)}};
}

Value valueOf(const json& j) {
    return Value{int32Of(j.at("type")), hex16Of(j.at("payload")), textOf(j.at("text"))};
}

// A list is the array of its entries when its pointer was set and its count is their
// number, else an object with its count and its entries (null for a null pointer).
template <class Entry>
json toJson(const List<Entry>& list) {
    json items = json::array();
    for (const Entry& e : list.entries) items.push_back(toJson(e));
    if (list.present && list.count == static_cast<int64_t>(list.entries.size())) return items;
    return json{{"count", list.count}, {"items", list.present ? items : json(nullptr)}};
}

template <class Entry, class Read>
List<Entry> listOf(const json& j, Read read) {
    List<Entry> list;
    const json& items = j.is_object() ? j.at("items") : j;
    list.present = !items.is_null();
    if (list.present) {
        for (const json& item : items) list.entries.push_back(read(item));
    }
    list.count = j.is_object() ? int32Of(j.at("count")) : static_cast<int32_t>(list.entries.size());
    return list;
}

json toJson(const RecordContents& r) {
    return json{{"codes", toJson(r.codes)},
                {"indicators", toJson(r.indicators)},
                {"dates", toJson(r.dates)},
                {"values", toJson(r.values)}};
}

// A vendor hands out every entry of a text list, and every value only when the record is
// consistent (readRecord): a list that claims more than it holds comes from no vendor, and
// handing it out would make the adapter read past it.
void checkCounts(const RecordContents& r) {
    for (const List<Text>* list : {&r.codes, &r.indicators, &r.dates}) {
        if (list->present && static_cast<int64_t>(list->entries.size()) != std::max(list->count, 0))
            throw FormatError("a list of " + std::to_string(list->entries.size()) +
                              " texts claims " + std::to_string(list->count));
    }
    if (r.values.present && valuesReadable(r) &&
        static_cast<int64_t>(r.values.entries.size()) != r.values.count)
        throw FormatError("a list of " + std::to_string(r.values.entries.size()) +
                          " values claims " + std::to_string(r.values.count));
}

RecordContents recordOf(const json& j) {
    RecordContents r{listOf<Text>(j.at("codes"), textOf), listOf<Text>(j.at("indicators"), textOf),
                     listOf<Text>(j.at("dates"), textOf), listOf<Value>(j.at("values"), valueOf)};
    checkCounts(r);
    return r;
}

// ---- Lines -------------------------------------------------------------------------------

json argsJson(const std::vector<std::optional<std::string>>& args) {
    json list = json::array();
    for (const auto& a : args) list.push_back(optionalBytes(a));
    return list;
}

json toJson(const Call& c) {
    json j{{"call", c.entryPoint}, {"args", argsJson(c.args)}};
    if (c.entryPoint == sim::entry::start::kName) {
        j["login"] = c.login;
        j["log"] = json::array();
        for (const std::string& text : c.log) j["log"].push_back(byteString(text));
    }
    if (c.entryPoint == sim::entry::geterrstring::kName) {
        j["text"] = optionalBytes(c.text);
    } else {
        j["status"] = c.status;
    }
    if (isQuery(c.entryPoint)) j["record"] = c.record ? toJson(*c.record) : json(nullptr);
    if (c.microseconds) j["microseconds"] = *c.microseconds;
    return j;
}

Call callOf(const json& j) {
    Call c;
    c.entryPoint = j.at("call").get<std::string>();
    for (const json& a : j.at("args")) c.args.push_back(optionalBytesOf(a));
    if (c.entryPoint == sim::entry::start::kName) {
        c.login = j.at("login").get<bool>();
        for (const json& text : j.at("log")) c.log.push_back(bytesOf(text));
    }
    if (c.entryPoint == sim::entry::geterrstring::kName) {
        c.text = optionalBytesOf(j.at("text"));
    } else {
        c.status = int32Of(j.at("status"));
    }
    if (isQuery(c.entryPoint) && !j.at("record").is_null()) c.record = recordOf(j.at("record"));
    // Optional: recordings written before it was kept lack it.
    if (const auto time = j.find("microseconds"); time != j.end()) {
        const bool wholeFromZero = time->is_number_unsigned()
                                       ? time->get<uint64_t>() <= INT64_MAX
                                       : time->is_number_integer() && time->get<int64_t>() >= 0;
        if (!wholeFromZero) throw FormatError("a call's microseconds are a whole number from 0");
        c.microseconds = time->get<int64_t>();
    }
    return c;
}

json toJson(const Event& e) {
    if (!e.message) return json{{"event", nullptr}};
    const EQMSG& m = *e.message;
    return json{{"event",
                 {{"version", m.version},
                  {"kind", m.kind},
                  {"eventCode", m.eventCode},
                  {"requestId", m.requestId},
                  {"channel", m.channel}}}};
}

Event eventOf(const json& j) {
    const json& m = j.at("event");
    if (m.is_null()) return Event{};
    return Event{EQMSG{int32Of(m.at("version")), int32Of(m.at("kind")), int32Of(m.at("eventCode")),
                       int32Of(m.at("requestId")), int32Of(m.at("channel"))}};
}

// One line of the file, with its line end; escapes keep it ASCII.
std::string dump(const json& j) { return j.dump(-1, ' ', true) + "\n"; }

}  // namespace

bool Event::operator==(const Event& o) const {
    if (message.has_value() != o.message.has_value()) return false;
    return !message || std::memcmp(&*message, &*o.message, sizeof(EQMSG)) == 0;
}

namespace {

Text readText(const EQCHAR& entry) {
    Text t;
    if (entry.text != nullptr) t.bytes = std::string(entry.text);
    t.length = entry.length;
    return t;
}

List<Text> readTexts(const EQCHARARRAY& list) {
    List<Text> read{list.items != nullptr, list.count, {}};
    if (read.present) {
        for (int32_t i = 0; i < list.count; ++i) read.entries.push_back(readText(list.items[i]));
    }
    return read;
}

}  // namespace

RecordContents readRecord(const EQDATA& data) {
    RecordContents r{readTexts(data.codes), readTexts(data.indicators), readTexts(data.dates), {}};
    r.values.present = data.values.items != nullptr;
    r.values.count = data.values.count;
    if (r.values.present && valuesReadable(r)) {
        for (int32_t i = 0; i < data.values.count; ++i) {
            const EQVARIENT& v = data.values.items[i];
            Value value{v.type, 0, readText(v.text)};
            std::memcpy(&value.payload, &v.payload, sizeof value.payload);
            r.values.entries.push_back(std::move(value));
        }
    }
    return r;
}

bool valuesReadable(const RecordContents& r) {
    const int64_t perDate = static_cast<int64_t>(r.codes.count) * r.indicators.count;
    return r.codes.count > 0 && r.indicators.count > 0 && r.dates.count > 0 &&
           perDate <= r.values.count && perDate * r.dates.count == r.values.count;
}

std::string matchKey(const Call& call) {
    json key{call.entryPoint, argsJson(call.args)};
    if (call.entryPoint == sim::entry::start::kName) key.push_back(call.login);
    return key.dump(-1, ' ', true);
}

std::string describeCall(const Call& call) {
    std::string text = call.entryPoint + "(";
    if (call.entryPoint == sim::entry::start::kName)
        text += call.login ? "login record, " : "no login record, ";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0) text += ", ";
        text += call.args[i] ? "\"" + *call.args[i] + "\"" : std::string("null");
    }
    return text + ")";
}

std::string headerLine() {
    return dump(json{{"format", kFormatName}, {"version", kFormatVersion}});
}

std::string toLine(const Line& line) {
    return std::visit([](const auto& l) { return dump(toJson(l)); }, line);
}

namespace {

// How deep a line may nest: a recording's lines nest six deep; a parser following a
// hostile line much deeper would run out of stack.
constexpr int kMaxNesting = 32;

void checkNesting(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting)
                throw FormatError("it nests deeper than " + std::to_string(kMaxNesting) +
                                  " levels");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

bool isHeader(const json& j) {
    return j.is_object() && j.contains("format") && j.at("format") == kFormatName;
}

// The next line of `in` without its line end, and whether it ended with one; nothing at
// the end of the stream. A line longer than kMaxLineBytes is refused before it is read
// whole.
std::optional<std::pair<std::string, bool>> nextLine(std::istream& in) {
    std::string text;
    std::streambuf& buffer = *in.rdbuf();
    for (int c = buffer.sbumpc(); c != std::char_traits<char>::eof(); c = buffer.sbumpc()) {
        if (c == '\n') return std::make_pair(std::move(text), true);
        if (text.size() == kMaxLineBytes)
            throw FormatError("it is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        text += static_cast<char>(c);
    }
    if (text.empty()) return std::nullopt;
    return std::make_pair(std::move(text), false);
}

}  // namespace

std::string whyNotARegularFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return "it does not exist";
    if (error) return "it cannot be opened";
    if (fs::is_directory(status)) return "it is a folder";
    if (!fs::is_regular_file(status)) return "it is not a regular file";
    return {};
}

bool isHeaderLine(const std::string& text) {
    const json j = json::parse(text, nullptr, false);
    return !j.is_discarded() && isHeader(j);
}

std::vector<Line> readRecording(std::istream& in, std::string* dropped) {
    std::vector<Line> lines;
    int number = 0;
    bool header = false;
    for (;;) {
        ++number;
        try {
            const auto next = nextLine(in);
            if (!next) break;
            const auto& [text, ended] = *next;
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            checkNesting(text);
            json j;
            try {
                j = json::parse(text);
            } catch (const json::parse_error& e) {
                // A line cut short (a full disk, a process killed while writing): the
                // complete lines are kept. The last line may stop anywhere; a line in the
                // middle (a later run appended after it) is one whose JSON stops at its end.
                const bool stopsAtItsEnd = e.byte > text.size();
                if (!header || (ended && !stopsAtItsEnd)) throw;
                if (dropped != nullptr) {
                    if (!dropped->empty()) *dropped += "; ";
                    *dropped += "line " + std::to_string(number) +
                                " is cut short and was left out, with the call it was writing";
                }
                if (!ended) break;
                continue;
            }
            if (!header) {
                if (!isHeader(j))
                    throw FormatError(
                        "it is no vendor recording (its first line names no format \"" +
                        std::string(kFormatName) + "\")");
            }
            if (isHeader(j)) {
                // Runs appended by several processes each may start with a header.
                if (!j.at("version").is_number_integer() ||
                    j.at("version").get<int64_t>() != kFormatVersion)
                    throw FormatError("it is a recording of format version " +
                                      j.at("version").dump() + "; this build reads version " +
                                      std::to_string(kFormatVersion));
                header = true;
            } else if (j.contains("event")) {
                lines.emplace_back(eventOf(j));
            } else {
                lines.emplace_back(callOf(j));
            }
        } catch (const FormatError& e) {
            throw FormatError("line " + std::to_string(number) + ": " + e.what());
        } catch (const json::exception& e) {
            throw FormatError("line " + std::to_string(number) + ": " + e.what());
        }
    }
    if (!header) throw FormatError("it is empty");
    return lines;
}

}  // namespace tessal::recording
