/*
 * Turns vendor calls and connection events into lines of JSON and back, and copies the vendor's
 * record structures into values that own their texts. On the way out, toLine picks the toJson
 * overload for a line and dumps it as ASCII. On the way in, readRecording checks the header, then
 * hands each further line to eventOf or callOf, which mirror those writers key for key, so a
 * change to one side needs the same change on the other. Counts and lengths that disagree with the
 * data are kept as given, not corrected. No state is shared between calls.
 */
#include "recorder/recording.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace tessal::recording {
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
            // Two UTF-8 bytes carry one high byte: 0xE9 becomes 0xC3 0xA9, the character U+00E9.
            // Raw GBK bytes would often be invalid UTF-8, which the JSON library refuses to dump.
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return json(std::move(utf8));
}

// The inverse of byteString. A JSON value that is no string makes get_ref throw a json exception,
// which readRecording reports with its line number.
std::string bytesOf(const json& j) {
    const std::string& utf8 = j.get_ref<const std::string&>();
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            bytes += utf8[i];
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
            // Only the lead bytes 0xC2 and 0xC3 encode U+0080 to U+00FF. Their low two bits become
            // the top two of the byte: 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9. The ++i consumes the
            // second byte, so the loop does not read it again.
            bytes += static_cast<char>(((b & 0x03) << 6) |
                                       (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            throw FormatError("a text holds a character above U+00FF, which is no byte");
        }
    }
    return bytes;
}

// A null pointer becomes JSON null and an empty text becomes "", so the two stay distinct in the
// file.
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
    // Fills from the last digit backwards, four bits at a time, so leading zeros stay: 0x2a gives
    // "000000000000002a". The fixed width keeps all 64 bits whatever type the payload has.
    for (int i = 15; i >= 0; --i, v >>= 4) text[static_cast<std::size_t>(i)] = digits[v & 0xF];
    return text;
}

// Takes digits of either case, though hex16 writes lower case. The length check comes first, so
// the shifts below can neither lose high bits nor accept a shortened payload.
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

// A text is its bytes (or null) when its length is their count, else an object that
// keeps the length the vendor gave.
json toJson(const Text& t) {
    // The bytes "abc" with length 3 are written as "abc"; with length 5 they become an object
    // holding both. A null text is ordinary only with length 0.
    const bool ordinary =
        t.bytes ? t.length == static_cast<int64_t>(t.bytes->size()) : t.length == 0;
    if (ordinary) return optionalBytes(t.bytes);
    return json{{"bytes", optionalBytes(t.bytes)}, {"length", t.length}};
}

// The shape of the JSON decides: an object gives its own length, while a plain string's length is
// its count of decoded bytes, not of characters in the file.
Text textOf(const json& j) {
    if (j.is_object()) return Text{optionalBytesOf(j.at("bytes")), j.at("length").get<int32_t>()};
    Text t{optionalBytesOf(j), 0};
    if (t.bytes) t.length = static_cast<int32_t>(t.bytes->size());
    return t;
}

json toJson(const Value& v) {
    return json{{"type", v.type}, {"payload", hex16(v.payload)}, {"text", toJson(v.text)}};
}

Value valueOf(const json& j) {
    return Value{j.at("type").get<int32_t>(), hex16Of(j.at("payload")), textOf(j.at("text"))};
}

// A list is the array of its entries when its pointer was set and its count is their
// number, else an object with its count and its entries (null for a null pointer).
template <class Entry>
json toJson(const List<Entry>& list) {
    json items = json::array();
    for (const Entry& e : list.entries) items.push_back(toJson(e));
    // Two entries with count 2 give a plain array; with count 3 they give an object that keeps the
    // 3. A null pointer takes the object form even with count 0, so it differs from an empty list,
    // which is [].
    if (list.present && list.count == static_cast<int64_t>(list.entries.size())) return items;
    return json{{"count", list.count}, {"items", list.present ? items : json(nullptr)}};
}

// `read` turns one JSON item into an entry, so texts and values share this code. Null items leave
// the list not present, but its count is still read.
template <class Entry, class Read>
List<Entry> listOf(const json& j, Read read) {
    List<Entry> list;
    const json& items = j.is_object() ? j.at("items") : j;
    list.present = !items.is_null();
    if (list.present) {
        for (const json& item : items) list.entries.push_back(read(item));
    }
    list.count =
        j.is_object() ? j.at("count").get<int32_t>() : static_cast<int32_t>(list.entries.size());
    return list;
}

json toJson(const Record& r) {
    return json{{"codes", toJson(r.codes)},
                {"indicators", toJson(r.indicators)},
                {"dates", toJson(r.dates)},
                {"values", toJson(r.values)}};
}

Record recordOf(const json& j) {
    return Record{listOf<Text>(j.at("codes"), textOf), listOf<Text>(j.at("indicators"), textOf),
                  listOf<Text>(j.at("dates"), textOf), listOf<Value>(j.at("values"), valueOf)};
}

// ---- Lines -------------------------------------------------------------------------------

json argsJson(const std::vector<std::optional<std::string>>& args) {
    json list = json::array();
    for (const auto& a : args) list.push_back(optionalBytes(a));
    return list;
}

json toJson(const Call& c) {
    json j{{"call", c.entryPoint}, {"args", argsJson(c.args)}};
    // Only start carries the login flag and the log lines. The flag says whether a login record
    // was given; its fields are not written.
    if (c.entryPoint == "start") {
        j["login"] = c.login;
        j["log"] = json::array();
        for (const std::string& text : c.log) j["log"].push_back(byteString(text));
    }
    // An error text call answers with a text instead of a status, so its line has no "status" key,
    // and callOf must not ask for one.
    if (c.entryPoint == "geterrstring") {
        j["text"] = optionalBytes(c.text);
    } else {
        j["status"] = c.status;
    }
    // A query that handed out no record still gets the key, as null; callOf requires it for every
    // query.
    if (isQuery(c.entryPoint)) j["record"] = c.record ? toJson(*c.record) : json(nullptr);
    return j;
}

Call callOf(const json& j) {
    Call c;
    c.entryPoint = j.at("call").get<std::string>();
    for (const json& a : j.at("args")) c.args.push_back(optionalBytesOf(a));
    if (c.entryPoint == "start") {
        c.login = j.at("login").get<bool>();
        for (const json& text : j.at("log")) c.log.push_back(bytesOf(text));
    }
    if (c.entryPoint == "geterrstring") {
        c.text = optionalBytesOf(j.at("text"));
    } else {
        c.status = j.at("status").get<int32_t>();
    }
    if (isQuery(c.entryPoint) && !j.at("record").is_null()) c.record = recordOf(j.at("record"));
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

// A null event stands for a callback without a message and gives an Event whose message is unset.
Event eventOf(const json& j) {
    const json& m = j.at("event");
    if (m.is_null()) return Event{};
    return Event{EQMSG{m.at("version").get<int32_t>(), m.at("kind").get<int32_t>(),
                       m.at("eventCode").get<int32_t>(), m.at("requestId").get<int32_t>(),
                       m.at("channel").get<int32_t>()}};
}

// One line of the file, with its line end; escapes keep it ASCII.
std::string dump(const json& j) { return j.dump(-1, ' ', true) + "\n"; }

}  // namespace

bool Event::operator==(const Event& o) const {
    // Settles the case where just one side has a message, so that below both are set or neither
    // is, and two unset ones are equal.
    if (message.has_value() != o.message.has_value()) return false;
    return !message || std::memcmp(&*message, &*o.message, sizeof(EQMSG)) == 0;
}

namespace {

Text readText(const EQCHAR& entry) {
    Text t;
    // Copies up to the first NUL. The vendor's length is stored beside it unchecked, so a
    // disagreement between the two survives into the recording.
    if (entry.text != nullptr) t.bytes = std::string(entry.text);
    t.length = entry.length;
    return t;
}

List<Text> readTexts(const EQCHARARRAY& list) {
    List<Text> read{list.items != nullptr, list.count, {}};
    // A null pointer is not followed, whatever the count says. A set pointer must have at least
    // `count` entries behind it; a negative count reads none.
    if (read.present) {
        for (int32_t i = 0; i < list.count; ++i) read.entries.push_back(readText(list.items[i]));
    }
    return read;
}

}  // namespace

// Copies everything out of the vendor's structure, so the result does not depend on `data`
// afterwards.
Record readRecord(const EQDATA& data) {
    Record r{readTexts(data.codes), readTexts(data.indicators), readTexts(data.dates), {}};
    r.values.present = data.values.items != nullptr;
    r.values.count = data.values.count;
    // Values are read only when their count is codes × indicators × dates: 2 codes, 3 indicators
    // and 4 dates need exactly 24. Checking expected <= count first bounds the product below, so
    // it cannot overflow 64 bits. Otherwise the count is kept with no entries, and no value is
    // read on the strength of a doubtful count.
    const int64_t expected = static_cast<int64_t>(data.codes.count) * data.indicators.count;
    const bool consistent = data.codes.count > 0 && data.indicators.count > 0 &&
                            data.dates.count > 0 && expected <= data.values.count &&
                            expected * data.dates.count == data.values.count;
    if (r.values.present && consistent) {
        for (int32_t i = 0; i < data.values.count; ++i) {
            const EQVARIENT& v = data.values.items[i];
            Value value{v.type, 0, readText(v.text)};
            // Copies the payload's bits without looking at the type, so unknown type codes are
            // kept too.
            std::memcpy(&value.payload, &v.payload, sizeof value.payload);
            r.values.entries.push_back(std::move(value));
        }
    }
    return r;
}

// Decides for both toJson and callOf whether a call line has a "record" key.
bool isQuery(const std::string& entryPoint) {
    return entryPoint == "csd" || entryPoint == "css" || entryPoint == "sector";
}

// Calls with the same entry point and arguments get the same key, whatever they answered; start
// also needs the same login flag. As JSON, a null argument and an empty one differ:
// ["css",["a",null]] is not ["css",["a",""]].
std::string matchKey(const Call& call) {
    json key{call.entryPoint, argsJson(call.args)};
    if (call.entryPoint == "start") key.push_back(call.login);
    return key.dump(-1, ' ', true);
}

// Text for messages, such as css("a", null). Arguments appear as their raw bytes, without the
// escapes used in the file.
std::string describeCall(const Call& call) {
    std::string text = call.entryPoint + "(";
    if (call.entryPoint == "start") text += call.login ? "login record, " : "no login record, ";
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

std::vector<Line> readRecording(std::istream& in) {
    std::vector<Line> lines;
    std::string text;
    int number = 0;
    bool header = false;
    while (std::getline(in, text)) {
        // Counts blank lines too, so the number in an error is the line's place in the file.
        ++number;
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            const json j = json::parse(text);
            if (!header) {
                // The first line that is not blank must be the header. is_object comes first
                // because value() throws a less helpful error on anything else.
                if (!j.is_object() || j.value("format", std::string()) != kFormatName)
                    throw FormatError(
                        "it is no vendor recording (its first line names no format \"" +
                        std::string(kFormatName) + "\")");
                const int version = j.at("version").get<int>();
                // Versions must be equal: an older recording is refused as well as a newer one.
                if (version != kFormatVersion)
                    throw FormatError("it is a recording of format version " +
                                      std::to_string(version) + "; this build reads version " +
                                      std::to_string(kFormatVersion));
                header = true;
            } else if (j.contains("event")) {
                lines.emplace_back(eventOf(j));
            } else {
                // Any line without an "event" key is taken for a call, so a second header further
                // down fails here for want of "call".
                lines.emplace_back(callOf(j));
            }
        } catch (const FormatError& e) {
            throw FormatError("line " + std::to_string(number) + ": " + e.what());
        } catch (const json::exception& e) {
            throw FormatError("line " + std::to_string(number) + ": " + e.what());
        }
    }
    // Reached when no line held more than blanks, and also when the stream could not be read at
    // all.
    if (!header) throw FormatError("it is empty");
    return lines;
}

}  // namespace tessal::recording
