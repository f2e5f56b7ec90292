// The faults file a host writes: the rules it accepts, what each call is then planned to
// do (occurrences counted per rule, argument texts matched, several rules merged), and
// every refusal, with the line it names.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sim/faults.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace sim::faults {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::optional<std::string>>;

// A plan as one line, so that a table's expectations read as what the engine will do.
std::string describe(const CallFaults& plan) {
    // A status counts by its presence, not its value, so a planned status of 0 would still read
    // "status 0". A plan in which no rule acts reads just "answers".
    std::string text = plan.status ? "status " + std::to_string(*plan.status) : "answers";
    // Only these two shapes add a word. An ordinary answer leaves no trace in the line, so an
    // expectation without either word also states that the record is not altered.
    if (plan.shape == Shape::kEmpty) text += ", empty";
    if (plan.shape == Shape::kInconsistentCount) text += ", inconsistent";
    // An empty list adds nothing. Otherwise the codes follow in the plan's own order, which makes
    // that order part of what is compared: codes 1 and 4 give ", events before 1 4".
    const auto events = [&](const char* when, const std::vector<int>& codes) {
        if (codes.empty()) return;
        text += std::string(", events ") + when;
        for (const int code : codes) text += " " + std::to_string(code);
    };
    events("before", plan.eventsBefore);
    events("after", plan.eventsAfter);
    // A zero delay is left out, so a rule with "delay_ms" 0 reads as "answers". The count of
    // events left out is not part of this line at all; a test of that limit has to read the field
    // itself.
    if (plan.delay.count() != 0) text += ", " + std::to_string(plan.delay.count()) + " ms late";
    return text;
}

// One call put to a script and the line describe() must give for its plan.
struct Call {
    std::string entryPoint;
    Args args;
    std::string planned;
};

// The calls of a case all go to one script, in order. The script counts occurrences as it plans,
// so adding, removing or moving a call changes what the later ones expect.
struct PlanCase {
    std::string what;
    std::string rules;
    std::vector<Call> calls;
};

// The last argument is null, which std::nullopt stands for here. The first text of kOption holds
// "10004001" and that of kClose does not, so a rule with that "args" text tells the two apart.
const Args kClose{std::string("600000.SH"), std::string("CLOSE"), std::nullopt};
const Args kOption{std::string("10004001.SH"), std::string("STRIKEPRICE"), std::nullopt};

TEST(FaultsFile, PlansEachCallByItsRules) {
    // In the case of several rules, the third acts on the second call only. Then its status 5
    // comes before the 6 of the last rule, and its event 3 falls between 1 and 4; on the first
    // call 6 is the only status. The answer stays inconsistent because that rule precedes the
    // empty one, and the delays give 10 + 20 = 30 ms. A merged plan may thus hold both a status
    // and an answer, which a single rule may not.
    const std::vector<PlanCase> cases{
        {"no occurrence: every matching call",
         R"({"call": "css", "status": 10000101})",
         {{"css", kClose, "status 10000101"},
          {"csd", kClose, "answers"},
          {"css", kClose, "status 10000101"}}},
        {"nth counts only the calls that match entry point and text",
         R"({"call": "css", "args": "10004001", "nth": 2, "status": 7})",
         {{"css", kOption, "answers"},
          {"css", kClose, "answers"},
          {"csd", kOption, "answers"},
          {"css", kOption, "status 7"},
          {"css", kOption, "answers"}}},
        {"every n-th",
         R"({"call": "sector", "every": 2, "answer": "empty"})",
         {{"sector", {}, "answers"},
          {"sector", {}, "answers, empty"},
          {"sector", {}, "answers"},
          {"sector", {}, "answers, empty"}}},
        {"a text matches inside any argument; a null argument holds no text",
         R"({"call": "start", "args": "ForceLogin", "status": 3})",
         {{"start", {std::nullopt}, "answers"},
          {"start", {std::string("TestLatency=0,ForceLogin=1")}, "status 3"},
          {"start", {std::string("TestLatency=0")}, "answers"}}},
        {"an empty text matches every call with an argument",
         R"({"call": "setserverlistdir", "args": "", "status": 1})",
         {{"setserverlistdir", {std::nullopt}, "answers"},
          {"setserverlistdir", {std::string()}, "status 1"}}},
        {"events before and after, delays; CRLF line ends",
         "{\"call\": \"csd\", \"event\": 10001011}\r\n"
         "{\"call\": \"csd\", \"event\": 10001012, \"when\": \"after\", \"delay_ms\": 250}\r\n",
         {{"csd", kClose, "answers, events before 10001011, events after 10001012, 250 ms late"}}},
        {"several rules: first status and answer win, events in file order, delays add",
         "{\"call\": \"css\", \"event\": 1, \"delay_ms\": 10}\n"
         "{\"call\": \"css\", \"answer\": \"inconsistent\", \"event\": 2, \"when\": \"after\"}\n"
         "{\"call\": \"css\", \"status\": 5, \"nth\": 2, \"event\": 3}\n"
         "{\"call\": \"css\", \"answer\": \"empty\", \"delay_ms\": 20}\n"
         "{\"call\": \"css\", \"status\": 6, \"event\": 4, \"when\": \"before\"}\n",
         {{"css", kClose, "status 6, inconsistent, events before 1 4, events after 2, 30 ms late"},
          {"css", kClose,
           "status 5, inconsistent, events before 1 3 4, events after 2, 30 ms late"}}},
        {"the whole 32-bit range of statuses and event codes",
         R"([{"call": "css", "status": -2147483648, "event": 2147483647}])",
         {{"css", kClose, "status -2147483648, events before 2147483647"}}},
        {"one array of rules spread over lines, with comments, blank lines and CRLF",
         "\xEF\xBB\xBF# the host's failover test\r\n"
         "[\r\n"
         "  # the second login fails\r\n"
         "  {\"call\": \"start\", \"nth\": 2, \"status\": 10000101},\r\n"
         "\r\n"
         "  {\"call\": \"stop\", \"delay_ms\": 0}\r\n"
         "]\r\n",
         {{"start", {}, "answers"}, {"start", {}, "status 10000101"}, {"stop", {}, "answers"}}},
        {"an entry point the adapter binds but never calls is still one",
         R"({"call": "csq", "status": 1})",
         {{"csq", {}, "status 1"}, {"css", {}, "answers"}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case parses a script of its own, so that no occurrence counted in one case carries
        // over to the next. It is not const because planning a call moves the counts.
        Script script = Script::parse(c.rules, "rules");
        EXPECT_FALSE(script.empty());
        // The order of the calls matters. With "nth" 2 on "10004001", the first css call counts 1,
        // the kClose call and the csd call count nothing, the fourth call counts 2 and fails, and
        // the fifth is past it.
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const Call& call = c.calls[i];
            EXPECT_EQ(describe(script.plan(call.entryPoint, call.args)), call.planned)
                << "call " << i + 1 << ": " << call.entryPoint;
        }
    }
}

TEST(FaultsFile, AFileWithoutRulesIsEmpty) {
    // Both forms appear here, lines and array, each with and without a comment. None of them may
    // throw: having no rules is accepted, and calls are then planned as if there were no faults.
    for (const char* text : {"", "\n  \n", "# nothing yet\n", "[]", "[\n# none\n]\n"}) {
        SCOPED_TRACE(text);
        Script script = Script::parse(text, "rules");
        EXPECT_TRUE(script.empty());
        EXPECT_EQ(describe(script.plan("css", kClose)), "answers");
    }
}

// The message is the whole text of the exception, from the name given to parse() and the line
// number on, so a change of wording in the parser has to be made here as well.
struct Refusal {
    std::string text;
    std::string message;
};

TEST(FaultsFile, RefusesWhatIsNoRuleNamingTheLine) {
    // Each bracket is a level, so this is 100,000 deep against a limit of 32. The refusal must
    // come before anything follows the nesting by recursion, which could use up the stack and end
    // the test program instead of throwing.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The numbers are chosen at the edges. 2147483648 is one above the largest 32-bit status, and
    // 4294967296 would become 0 if it were merely cut to 32 bits. The "nth" of twenty digits is
    // beyond 64 bits and is refused as no whole number, not as out of range. 1.0 and 1e3 are
    // refused for the way they are written, though their values are whole.
    const std::vector<Refusal> cases{
        // The line counts blank and comment lines.
        {"# first\n\n{\"call\": \"css\", \"status\": 1}\n{\"call\": \"cssx\", \"status\": 1}\n",
         "rules:4: \"cssx\" is no entry point of the vendor library"},
        {R"({"call": "css", "stauts": 1})", "rules:1: unknown key \"stauts\""},
        {"{\"call\": \"css\", \"cl\xC3\xA9\": 1}", "rules:1: unknown key \"cl\\u00e9\""},
        {R"({"status": 1})", "rules:1: \"call\" is missing"},
        {R"({"call": 5, "status": 1})", "rules:1: \"call\" is a text"},
        {R"({"call": "css", "args": ["600000.SH"], "status": 1})", "rules:1: \"args\" is a text"},
        {R"({"call": "css", "nth": 1, "every": 2, "status": 1})",
         "rules:1: \"nth\" and \"every\" exclude each other"},
        {R"({"call": "css", "nth": 0, "status": 1})", "rules:1: \"nth\" is 1 or more"},
        {R"({"call": "css", "every": -3, "status": 1})", "rules:1: \"every\" is 1 or more"},
        {R"({"call": "css", "status": 4294967296})",
         "rules:1: \"status\" is outside 32 bits: 4294967296"},
        {R"({"call": "css", "status": 2147483648})",
         "rules:1: \"status\" is outside 32 bits: 2147483648"},
        {R"({"call": "css", "event": -2147483649})",
         "rules:1: \"event\" is outside 32 bits: -2147483649"},
        {R"({"call": "css", "nth": 99999999999999999999, "status": 1})",
         "rules:1: \"nth\" is a whole number"},
        {R"({"call": "css", "status": 1.5})", "rules:1: \"status\" is a whole number"},
        {R"({"call": "css", "status": 1.0})", "rules:1: \"status\" is a whole number"},
        {R"({"call": "css", "status": 1e3})", "rules:1: \"status\" is a whole number"},
        {R"({"call": "css", "status": "1"})", "rules:1: \"status\" is a whole number"},
        {R"({"call": "css", "status": true})", "rules:1: \"status\" is a whole number"},
        {R"({"call": "css", "answer": "full"})",
         "rules:1: \"answer\" is \"empty\" or \"inconsistent\""},
        {R"({"call": "start", "answer": "empty"})",
         "rules:1: \"answer\" is for csd, css and sector only"},
        {R"({"call": "css", "status": 1, "answer": "empty"})",
         "rules:1: \"status\" and \"answer\" exclude each other: a failed call answers no record"},
        {R"({"call": "geterrstring", "status": 1})",
         "rules:1: geterrstring answers a text, not a status"},
        {R"({"call": "css", "event": 1, "when": "during"})",
         "rules:1: \"when\" is \"before\" or \"after\""},
        {R"({"call": "css", "status": 1, "when": "after"})", "rules:1: \"when\" needs \"event\""},
        {R"({"call": "css", "delay_ms": 60001})", "rules:1: \"delay_ms\" is from 0 to 60000"},
        {R"({"call": "css", "delay_ms": -1})", "rules:1: \"delay_ms\" is from 0 to 60000"},
        {R"({"call": "css", "nth": 2})",
         "rules:1: the rule does nothing: it needs \"status\", \"answer\", \"event\" or "
         "\"delay_ms\""},
        {"{\"call\": \"css\", \"status\": 1}\n\"css\"\n", "rules:2: a rule is a JSON object"},
        {"{\"call\": \"css\", \"status\": 1}\n{\"call\": \"css\",\n",
         "rules:2: it is not valid JSON: syntax error while parsing object key - unexpected end "
         "of input; expected string literal"},
        {"{\"call\": \"css\", \"status\": 1}\n{\"call\": \"css\", \"status\": 1}]\n",
         "rules:2: it is not valid JSON: syntax error while parsing value - unexpected ']'; "
         "expected end of input"},
        // Too deep to follow, in either form.
        {"{\"call\": \"css\", \"args\": " + deep + "}", "rules:1: it nests deeper than 32 levels"},
        {"\n" + deep, "rules:2: it nests deeper than 32 levels"},
        // The array form names the rule and the line it starts on; texts holding brackets,
        // commas and quotes do not move the count.
        {"[\n  {\"call\": \"css\", \"args\": \"{[,\\\",\", \"status\": 1},\n"
         "  {\"call\": \"css\",\n   \"bogus\": 1}\n]\n",
         "rules:3: rule 2: unknown key \"bogus\""},
        {"[{\"call\": \"css\", \"status\": 1}, 7]", "rules:1: rule 2: a rule is a JSON object"},
        {"[\n{\"call\": \"css\", \"status\": 1}\n{\"call\": \"csd\", \"status\": 1}\n]\n",
         "rules:3: it is not valid JSON: syntax error while parsing array - unexpected '{'; "
         "expected ']'"},
        {"[{\"call\": \"css\", \"status\": 1}]\n{\"call\": \"css\", \"status\": 1}\n",
         "rules:2: it is not valid JSON: syntax error while parsing value - unexpected '{'; "
         "expected end of input"},
        // A key given twice: which one would count is the parser's choice, not the writer's.
        {"{\"call\": \"css\", \"status\": 1}\n{\"call\": \"css\", \"status\": 1, \"status\": 2}\n",
         "rules:2: \"status\" is given twice"},
        {"[\n  {\"call\": \"css\", \"status\": 1},\n  {\"call\": \"css\",\n   \"call\": \"csd\", "
         "\"status\": 1}\n]\n",
         "rules:3: rule 2: \"call\" is given twice"},
        {"{\"call\": \"css\", \"event\": 1, \"status\": 1, \"event\": 1}",
         "rules:1: \"event\" is given twice"},
        // Bytes that are no UTF-8 (a GBK text, a raw byte) are quoted escaped: the refusal
        // stays one line of text.
        {"{\"call\": \"css\", \"args\": \"\xD0\xD0\xC7\xE9\", \"status\": 1}",
         "rules:1: it is not valid JSON: syntax error while parsing value - invalid string: "
         "ill-formed UTF-8 byte; last read: '\"\\xd0\\xd0'"},
        {"\xFF\xFE{}", "rules:1: it is not valid JSON: syntax error while parsing value - "
                       "invalid literal; last read: '\\xff'"},
    };
    for (const Refusal& c : cases) {
        // The trace is cut because the deeply nested texts are over 200,000 characters long and
        // would bury the failure they belong to.
        SCOPED_TRACE(c.text.substr(0, 200));
        try {
            Script::parse(c.text, "rules");
            // Reached only when parse() returns. An exception of a type not derived from
            // std::runtime_error is not caught below and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// However many rules act on one call, it fires a bounded number of events and waits a
// minute at most: 10,000 rules of a minute's delay would hold the host's call lock for a
// week.
TEST(FaultsFile, OneCallFiresAtMostAHundredEventsAndWaitsAtMostAMinute) {
    // Events 0 to 149, even codes before the call and odd ones after it. The limit covers both
    // kinds together: the first hundred rules give codes 0 to 99, fifty for each list, ending in
    // 98 and 99.
    std::string rules;
    for (int i = 0; i < 150; ++i)
        rules += "{\"call\": \"css\", \"event\": " + std::to_string(i) +
                 (i % 2 == 1 ? ", \"when\": \"after\"" : "") + "}\n";
    for (int i = 0; i < 10000; ++i) rules += "{\"call\": \"css\", \"delay_ms\": 60000}\n";
    Script script = Script::parse(rules, "rules");
    // The second call must give the same plan as the first: the limits hold for each call anew and
    // are not used up over the life of the script.
    for (int call = 0; call < 2; ++call) {
        const CallFaults plan = script.plan("css", kClose);
        // These are assertions that end the test, because back() on an empty vector is undefined.
        ASSERT_EQ(plan.eventsBefore.size(), 50u);
        ASSERT_EQ(plan.eventsAfter.size(), 50u);
        EXPECT_EQ(plan.eventsBefore.back(), 98);  // the first hundred rules, in file order
        EXPECT_EQ(plan.eventsAfter.back(), 99);
        // 150 events asked for less the 100 planned. The plan reports what it dropped instead of
        // losing it silently.
        EXPECT_EQ(plan.eventsLeftOut, 50);
        EXPECT_EQ(plan.delay, std::chrono::milliseconds(60000));
    }
    // 40000 + 19999 is one millisecond below the limit and must come through unchanged.
    Script two = Script::parse(
        "{\"call\": \"css\", \"delay_ms\": 40000}\n{\"call\": \"css\", \"delay_ms\": 19999}\n",
        "rules");
    EXPECT_EQ(describe(two.plan("css", kClose)), "answers, 59999 ms late");
    // 40000 + 40000 is cut to 60000. The second delay is shortened, not dropped, which would leave
    // 40000.
    Script three = Script::parse(
        "{\"call\": \"css\", \"delay_ms\": 40000}\n{\"call\": \"css\", \"delay_ms\": 40000}\n",
        "rules");
    EXPECT_EQ(describe(three.plan("css", kClose)), "answers, 60000 ms late");
}

// A folder of this test's own: the test programs run side by side.
class FaultsFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number separates programs running at the same time, and the test's name
        // separates the tests within one program.
        folder_ = fs::temp_directory_path() /
                  ("tessal-faults-" + std::to_string(std::random_device{}()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    // Runs after a failed assertion too, and takes whatever the test made, the FIFO included.
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader. Binary mode keeps "\n" one byte on Windows, on
        // which the exact sizes of the length test depend.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Gives the refusal's text, or "accepted" when the file is read without one, so that a wrongly
    // accepted file shows up as a plain mismatch of texts.
    static std::string refusal(const std::string& path) {
        try {
            Script::read(path);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "accepted";
    }

    fs::path folder_;
};

TEST_F(FaultsFileOnDisk, ReadsARegularFileAndNamesItInRefusals) {
    const std::string good = write("good.jsonl", "{\"call\": \"css\", \"status\": 9}\n");
    Script script = Script::read(good);
    EXPECT_EQ(describe(script.plan("css", kClose)), "status 9");

    const std::string bad =
        write("bad.jsonl", "{\"call\": \"css\", \"status\": 9}\n{\"call\": \"css\"}\n");
    // The name in front of the line number is the path as it was passed to read(), where parse()
    // takes a name from its caller.
    EXPECT_EQ(refusal(bad), bad + ":2: the rule does nothing: it needs \"status\", \"answer\", "
                                  "\"event\" or \"delay_ms\"");
}

// The example of the documentation, as a host would use it.
TEST(FaultsFile, TheDocumentedExampleDoesWhatItSays) {
    Script script = Script::read(TESSAL_FAULTS_EXAMPLE);
    // Differs from kClose only in its code, so the inconsistent answers below show that the
    // example's rule goes by the code and leaves other css calls alone.
    const Args option{std::string("510050.SH"), std::string("CLOSE"), std::nullopt};
    // One script plans all of these in turn. The fourth sector call answers plainly again, so the
    // event belongs to the third call alone, and the css calls in between do not move the sector
    // count.
    const std::vector<Call> calls{
        {"start", {std::nullopt}, "status 10000101"},
        {"start", {std::nullopt}, "answers"},
        {"css", kClose, "answers"},
        {"css", option, "answers, inconsistent"},
        {"sector", {}, "answers"},
        {"sector", {}, "answers"},
        {"sector", {}, "answers, events before 10001011, 1000 ms late"},
        {"sector", {}, "answers"},
        {"css", option, "answers, inconsistent"},
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(describe(script.plan(calls[i].entryPoint, calls[i].args)), calls[i].planned)
            << "call " << i + 1 << ": " << calls[i].entryPoint;
    }
}

// A folder, a FIFO or a device would block the host inside a vendor call, or never end;
// a file far larger than any set of rules is not read into memory.
TEST_F(FaultsFileOnDisk, RefusesWhatIsNoFaultsFile) {
    const std::string missing = (folder_ / "missing.jsonl").string();
    EXPECT_EQ(refusal(missing), missing + ": it does not exist");
    EXPECT_EQ(refusal(folder_.string()), folder_.string() + ": it is a folder");
#if !defined(_WIN32)
    const std::string fifo = (folder_ / "fifo").string();
    // Without the FIFO the next check would only see a missing file, so the test stops here if it
    // cannot be made. Nothing ever writes to it: a reader that opened it before checking its type
    // would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(refusal(fifo), fifo + ": it is not a regular file");
    EXPECT_EQ(refusal("/dev/zero"), "/dev/zero: it is not a regular file");
    // A name of bytes that are no UTF-8, with a control character.
    const std::string raw = (folder_ / "r\xFF\xD0\x1B").string();
    // The file is never created, so the system need not accept such a name. The refusal shows each
    // of the three bytes as a backslash, an x and two lower-case hex digits.
    EXPECT_EQ(refusal(raw), (folder_ / "r\\xff\\xd0\\x1b").string() + ": it does not exist");
#endif
    const std::string rule = "{\"call\": \"css\", \"status\": 9}\n";
    const std::size_t limit = std::size_t{1} << 20;
    // Exactly at the limit: the rule takes 29 bytes, so 1048547 line ends go before it. The rule
    // stands last, so the status 9 below also shows that the file was read to its end.
    const std::string largest =
        write("largest.jsonl", std::string(limit - rule.size(), '\n') + rule);
    EXPECT_EQ(describe(Script::read(largest).plan("css", kClose)), "status 9");
    // One line end more makes 1048577 bytes, the smallest size that is refused.
    const std::string larger =
        write("larger.jsonl", std::string(limit + 1 - rule.size(), '\n') + rule);
    EXPECT_EQ(refusal(larger), larger + ": it is longer than 1048576 bytes");
}

}  // namespace
}  // namespace sim::faults
