// The recording format: every line written reads back as the same call or event, whatever
// bytes, bit patterns and counts the vendor sent; the file is ASCII; what is no recording
// of this version is refused with the line it fails on.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "sim/builders.h"
#include "sim/recording.h"

namespace tessal::recording {
namespace {

using sim::List;
using sim::payloadOf;
using sim::RecordContents;
using sim::Text;
using sim::Value;

// The length is taken before the bytes are moved away; afterwards the size would no longer be
// reliable. Tests that need a length unlike the bytes build Text directly.
Text text(std::string bytes) {
    const auto length = static_cast<int32_t>(bytes.size());
    return Text{std::move(bytes), length};
}

// Builds a list that is present and whose count agrees with its entries. Here too the count is
// read before the move.
List<Text> texts(std::vector<Text> entries) {
    const auto count = static_cast<int32_t>(entries.size());
    return List<Text>{true, count, std::move(entries)};
}

// Gives the 255 byte values from 1 to 255, leaving out 0, which ends a C string. The counter is an
// int because a char could never reach 256.
std::string allBytes() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Builds a css call whose third argument is null, not empty; the match key test later changes just
// that argument. The record is always set, so a test that wants none has to reset it.
Call query(RecordContents record, int32_t status = 0) {
    Call c;
    c.entryPoint = "css";
    c.args = {std::string("600000.SH"), std::string("CLOSE"), std::nullopt};
    c.status = status;
    c.record = std::move(record);
    return c;
}

// One code, one indicator and one date make a single place, however many values are passed. With
// eight values the count does not fit the lists, and the format must still keep all eight.
RecordContents withValues(std::vector<Value> values) {
    RecordContents r;
    r.codes = texts({text("600000.SH")});
    r.indicators = texts({text("CLOSE")});
    r.dates = texts({text("2024-03-15")});
    const auto count = static_cast<int32_t>(values.size());
    r.values = List<Value>{true, count, std::move(values)};
    return r;
}

// Writes a header and the lines, then reads them back, so comparing the result with the input
// tests writer and reader together.
std::vector<Line> roundTrip(const std::vector<Line>& lines) {
    std::string file = headerLine();
    for (const Line& line : lines) file += toLine(line);
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative, below 0x20,
    // or not below 0x7F. Tabs and other control characters fail as well; only the line end is let
    // through.
    for (const char c : file) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not printable ASCII: " << int(c);
    }
    std::istringstream in(file);
    return readRecording(in);
}

TEST(RecordingFormat, EveryValueRoundTripsExactly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Call start;
    start.entryPoint = "start";
    start.args = {std::string("TestLatency=0,ForceLogin=1")};
    start.login = true;
    start.status = 10001006;
    // The second entry is an empty log text, which must come back as an entry and not be dropped.
    start.log = {"[vendor] \xB5\xC7\xC2\xBC\n", ""};
    // The vendor's time to answer, where the recorder wrote it: none, none at all, 64 bits.
    start.microseconds = 251234;
    Call errorText;
    errorText.entryPoint = "geterrstring";
    errorText.args = {std::string("10001006"), std::string("1")};
    errorText.text = "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3";
    // Copied before errorText gets its time below, so this one has no microseconds at all, and its
    // text is null where the other's holds bytes.
    Call nullErrorText = errorText;
    nullErrorText.text = std::nullopt;
    // A time of 0 is a recorded time and must not read back as one that was not recorded.
    errorText.microseconds = 0;
    Call failedWithoutRecord = query(RecordContents{}, 10002008);
    // No record is not the same as a record with empty lists, so the one query put in is removed
    // again.
    failedWithoutRecord.record = std::nullopt;
    // The largest time the format holds, 9223372036854775807; the refusal test shows that one more
    // is rejected.
    failedWithoutRecord.microseconds = std::numeric_limits<int64_t>::max();

    const std::vector<Line> lines{
        start,
        errorText,
        nullErrorText,
        failedWithoutRecord,
        // Doubles bit for bit: NaNs with payloads, infinities, signed zero, subnormals.
        query(withValues({
            Value{11, payloadOf(nan), text("")},
            Value{11, payloadOf(-nan) | 0x5, text("")},
            Value{11, payloadOf(inf), text("")},
            Value{11, payloadOf(-inf), text("")},
            Value{11, payloadOf(-0.0), text("")},
            Value{11, payloadOf(std::numeric_limits<double>::denorm_min()), text("")},
            Value{11, payloadOf(0.1 + 0.2), text("")},
            Value{10, payloadOf(std::numeric_limits<float>::quiet_NaN()), text("")},
        })),
        // 64-bit integers whole, payload bytes a narrower type leaves as they were.
        query(withValues({
            Value{8, payloadOf(std::numeric_limits<int64_t>::min()), text("")},
            Value{8, payloadOf(std::numeric_limits<int64_t>::max()), text("")},
            Value{9, std::numeric_limits<uint64_t>::max(), text("")},
            Value{6, 0xDEADBEEF00000007u, text("")},
        })),
        // Texts as bytes: GBK, every byte value, empty, null, a length that is not theirs;
        // type codes no vendor should send.
        query(withValues({
            Value{13, 0, text("\xD5\xD0\xC9\xCC\xD7\xAA\xD5\xAE")},
            Value{13, 0, text(allBytes())},
            Value{14, 0, text("")},
            Value{13, 0, Text{std::nullopt, 0}},
            Value{13, 0, Text{std::string("abc"), 7}},
            Value{13, 0, Text{std::nullopt, -1}},
            Value{-1, 42, text("\"quoted\" \\ back")},
            Value{15, 0, text("x")},
        })),
    };
    // Payloads are compared as integers, so NaNs with the same bits are equal and -0.0 differs
    // from 0.0. Compared as doubles, the NaN lines could never match.
    EXPECT_EQ(roundTrip(lines), lines);
}

TEST(RecordingFormat, ListsKeepTheirCountsAndMissingPointers) {
    // Each list is given as present, count, entries. A missing list keeps its count even at
    // 2147483647, since it has no items the count could overrun; the same count on a present list
    // of one text is refused further down.
    RecordContents nullLists;
    nullLists.codes = List<Text>{false, std::numeric_limits<int32_t>::max(), {}};
    nullLists.dates = List<Text>{false, 0, {}};
    nullLists.indicators = List<Text>{true, std::numeric_limits<int32_t>::min(), {}};
    nullLists.values = List<Value>{true, 5, {}};
    // Three codes, one indicator and one date make 3 places, but the values count 2 and hold one
    // entry. Because the count does not fit the places, the line is kept as it is and not refused.
    RecordContents countAbove = withValues({Value{11, payloadOf(1.5), text("")}});
    countAbove.codes = List<Text>{true, 3, {text("a"), Text{std::nullopt, 0}, text("c")}};
    countAbove.values.count = 2;
    const std::vector<Line> lines{query(nullLists), query(countAbove), query(RecordContents{})};
    EXPECT_EQ(roundTrip(lines), lines);
}

TEST(RecordingFormat, EventsRoundTrip) {
    // Covers both ends of the 32-bit range. The smallest value is written as a subtraction because
    // 2147483648 on its own does not fit a 32-bit int literal.
    const std::vector<Line> lines{Event{EQMSG{0, 0, 10001009, 0, 0}},
                                  Event{EQMSG{-1, 2147483647, -2147483647 - 1, 7, 3}}, Event{}};
    EXPECT_EQ(roundTrip(lines), lines);
}

TEST(RecordingFormat, ReadsValuesOnlyWhenTheirCountMatchesTheLists) {
    char code[] = "600000.SH";
    char indicator[] = "CLOSE";
    char date1[] = "2024-03-14";
    char date2[] = "2024-03-15";
    EQCHAR codes[] = {{code, 9}};
    EQCHAR indicators[] = {{indicator, 5}};
    EQCHAR dates[] = {{date1, 10}, {date2, 10}};
    EQVARIENT values[2] = {};
    values[0].type = 11;
    values[0].payload.asDouble = 8.5;
    values[1].type = 13;
    // The length 3 contradicts the nine characters of the code on purpose. The check below expects
    // all nine characters together with the 3: the text is read up to its terminator and the
    // vendor's length is kept beside it.
    values[1].text = EQCHAR{code, 3};
    // One code, one indicator and two dates make 2 places, which matches the 2 values, so they are
    // read.
    EQDATA data{{codes, 1}, {indicators, 1}, {dates, 2}, {values, 2}};

    const RecordContents read = readRecord(data);
    EXPECT_EQ(read.dates.entries.size(), 2u);
    ASSERT_EQ(read.values.entries.size(), 2u);
    EXPECT_EQ(read.values.entries[0].payload, payloadOf(8.5));
    EXPECT_EQ(read.values.entries[1].text, (Text{std::string("600000.SH"), 3}));

    // Three values counted for two places: the count is kept, nothing is read past the two.
    data.values.count = 3;
    const RecordContents inconsistent = readRecord(data);
    EXPECT_EQ(inconsistent.values.count, 3);
    // Still marked present, so that a count that does not fit can be told from a missing values
    // pointer.
    EXPECT_TRUE(inconsistent.values.present);
    EXPECT_TRUE(inconsistent.values.entries.empty());
}

TEST(RecordingFormat, RefusesWhatItCannotRead) {
    const std::string header = headerLine();
    // A well-formed line, which the cases use wherever something other than this line has to be
    // the reason for the refusal.
    const std::string call = "{\"call\":\"stop\",\"args\":[],\"status\":0}\n";
    const struct {
        const char* name;
        std::string file;
        std::string error;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"no header", call, "line 1: it is no vendor recording"},
        {"another version", "{\"format\":\"tessal-vendor-recording\",\"version\":2}\n",
         "line 1: it is a recording of format version 2; this build reads version 1"},
        {"not JSON", header + "{call\n", "line 2: "},
        {"payload not hex",
         header + "{\"call\":\"css\",\"args\":[],\"status\":0,\"record\":{\"codes\":[],"
                  "\"indicators\":[],\"dates\":[],\"values\":[{\"type\":11,\"payload\":"
                  "\"40091eb851eb851g\",\"text\":\"\"}]}}\n",
         "line 2: a payload is 16 hexadecimal digits"},
        {"text beyond bytes",
         header + "{\"call\":\"setserverlistdir\",\"args\":[\"\\u4e2d\"],\"status\":0}\n",
         "line 2: a text holds a character above U+00FF"},
        {"status missing", header + "{\"call\":\"stop\",\"args\":[]}\n", "line 2: "},
        {"a time below 0",
         header + "{\"call\":\"stop\",\"args\":[],\"status\":0,\"microseconds\":-1}\n",
         "line 2: a call's microseconds are a whole number from 0"},
        {"a time in fractions",
         header + "{\"call\":\"stop\",\"args\":[],\"status\":0,\"microseconds\":2.5}\n",
         "line 2: a call's microseconds are a whole number from 0"},
        {"a time beyond 63 bits",
         header +
             "{\"call\":\"stop\",\"args\":[],\"status\":0,\"microseconds\":9223372036854775808}\n",
         "line 2: a call's microseconds are a whole number from 0"},
        // Read as it stands, each of these would crash the reader or a host, or change
        // a call's meaning.
        {"nested too deep", header + std::string(80000, '[') + std::string(80000, ']') + "\n",
         "line 2: it nests deeper than 32 levels"},
        {"brackets in a text do not nest",
         header + "{\"call\":\"setserverlistdir\",\"args\":[\"" + std::string(100, '[') +
             "\"],\"status\":0}\n{\"call\":\"stop\",\"args\":[],\"status\":1.5}\n",
         "line 3: a count, length, type, status or code is a whole number"},
        {"status beyond 32 bits",
         header + "{\"call\":\"stop\",\"args\":[],\"status\":4294967296}\n",
         "line 2: the number 4294967296 is outside 32 bits"},
        {"event code below 32 bits",
         header + "{\"event\":{\"version\":0,\"kind\":0,\"eventCode\":-2147483649,"
                  "\"requestId\":0,\"channel\":0}}\n",
         "line 2: the number -2147483649 is outside 32 bits"},
        {"version not whole", "{\"format\":\"tessal-vendor-recording\",\"version\":1.9}\n",
         "line 1: it is a recording of format version 1.9; this build reads version 1"},
        {"texts fewer than their count",
         header + "{\"call\":\"css\",\"args\":[],\"status\":0,\"record\":{\"codes\":"
                  "{\"count\":2147483647,\"items\":[\"a\"]},\"indicators\":[],\"dates\":[],"
                  "\"values\":[]}}\n",
         "line 2: a list of 1 texts claims 2147483647"},
        {"values of a consistent record fewer than their count",
         header + "{\"call\":\"css\",\"args\":[],\"status\":0,\"record\":{\"codes\":"
                  "[\"a\"],\"indicators\":[\"b\"],\"dates\":[\"c\"],\"values\":"
                  "{\"count\":1,\"items\":[]}}}\n",
         "line 2: a list of 0 values claims 1"},
        // A line cut short whose JSON breaks before its end is no torn write: another run's
        // first line glued to a torn one (recorders now start on a line of their own).
        {"a torn line glued to the next line", header + "{\"call\":\"st" + header + call,
         "line 2: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.file);
        try {
            readRecording(in);
            // Reached only if nothing was thrown. It does not end the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "read";
        } catch (const FormatError& e) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix; a match later in the message does not count.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
}

TEST(RecordingFormat, LinesCutShortAreLeftOutAndNamed) {
    const std::string call = "{\"call\":\"stop\",\"args\":[],\"status\":0}\n";
    std::istringstream last(headerLine() + call + call + "{\"call\":\"css\",\"args\":[\"60");
    std::string dropped;
    EXPECT_EQ(readRecording(last, &dropped).size(), 2u);
    EXPECT_EQ(dropped, "line 4 is cut short and was left out, with the call it was writing");

    // In the middle: a run cut short by a full disk, then another run appended, which
    // starts on a line of its own. Cut inside a text, a number, an escape and between keys.
    const std::string cut = "is cut short and was left out, with the call it was writing";
    // None of these texts is complete JSON, yet each is a correct beginning of it. That sets them
    // apart from the glued line in the refusal test, which breaks in its middle and is refused.
    for (const std::string torn :
         {"{\"call\":\"css\",\"args\":[\"60",
          "{\"call\":\"css\",\"args\":[\"600000.SH\"],\"status\":1",
          "{\"call\":\"setserverlistdir\",\"args\":[\"\\u00", "{\"call\":\"stop\","}) {
        SCOPED_TRACE(torn);
        std::istringstream middle(headerLine() + call + torn + "\n" + call + torn + "\n" + call +
                                  torn);
        // The string is shared with the reading above and with earlier rounds, so it is emptied to
        // make sure that the report compared is this round's.
        dropped.clear();
        EXPECT_EQ(readRecording(middle, &dropped).size(), 3u);
        EXPECT_EQ(dropped, "line 3 " + cut + "; line 5 " + cut + "; line 7 " + cut);
    }
}

TEST(RecordingFormat, RunsAppendedSideBySideMayEachStartWithAHeader) {
    const std::string call = "{\"call\":\"stop\",\"args\":[],\"status\":0}\n";
    std::istringstream in(headerLine() + call + headerLine() + call);
    EXPECT_EQ(readRecording(in).size(), 2u);
}

TEST(RecordingFormat, AnInconsistentValueCountIsKeptWithoutItsValues) {
    // What the recorder writes for a vendor that counted values it did not have.
    std::istringstream in(headerLine() +
                          "{\"call\":\"css\",\"args\":[],\"status\":0,\"record\":{\"codes\":"
                          "[\"a\"],\"indicators\":[\"b\"],\"dates\":[\"c\"],\"values\":"
                          "{\"count\":2147483647,\"items\":[]}}}\n");
    const std::vector<Line> lines = readRecording(in);
    // The record is a reference into lines, which has to stay alive while it is used. Both at and
    // std::get throw if the line is missing or is an event.
    const RecordContents& record = *std::get<Call>(lines.at(0)).record;
    // The lists make 1 x 1 x 1 = 1 place, so a count of 2147483647 does not fit and is kept with
    // no values. With a count of 1 the same lists would be consistent, and the missing value would
    // be refused.
    EXPECT_EQ(record.values.count, 2147483647);
    EXPECT_TRUE(record.values.entries.empty());
}

TEST(RecordingFormat, MatchKeyLeavesOutTheAnswerAndKeepsTheLoginRecordsPresence) {
    // The two calls have the same entry point and arguments but differ in status, 0 against
    // 10002008, and in the record's contents. Equal keys show that neither takes part in matching.
    Call a = query(withValues({Value{11, payloadOf(1.0), text("")}}));
    Call b = query(RecordContents{}, 10002008);
    EXPECT_EQ(matchKey(a), matchKey(b));
    // Only the third argument changes, from null to an empty text, so the difference in the keys
    // can come from nothing else.
    b.args[2] = std::string("");
    EXPECT_NE(matchKey(a), matchKey(b));  // a null argument is not an empty one

    Call withLogin;
    withLogin.entryPoint = "start";
    withLogin.login = true;
    // Copied so that login is the only field in which the two start calls differ.
    Call withoutLogin = withLogin;
    withoutLogin.login = false;
    EXPECT_NE(matchKey(withLogin), matchKey(withoutLogin));
}

}  // namespace
}  // namespace tessal::recording
