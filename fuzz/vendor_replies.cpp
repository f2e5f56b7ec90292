/*
 * Turns the bytes of one fuzz input into a queue of vendor replies for the simulator, and
 * afterwards compares the simulator's counters and library loads with what the export should
 * leave. Texts and values are drawn first, then assembled into records, whose counts may be
 * overridden before they are queued. Every step reads from the same FuzzInput, so adding, dropping
 * or reordering a read changes what a saved input means. The simulator's state is shared: script
 * the replies, run the export, then check.
 */
#include "vendor_replies.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/host.h"

namespace tessal::fuzz {
namespace {

// The adapter writes its messages to standard output; the fuzzer reports on standard error.
const bool kQuiet = std::freopen("/dev/null", "w", stdout) != nullptr;

// Picked by remainder, so an inserted entry shifts what saved inputs select. The coupon text is
// one entry split into adjacent literals, because a digit straight after \xA2 or \xEA would be
// read as part of the hex escape.
const std::vector<std::string> kTexts{
    "2024-03-15",
    "2024/03/15",
    "20240315",
    "2024-3-5",
    "2024/3/15",
    "2024-13-40",
    "2024.03.15",
    "15/03/2024",
    "",
    "-",
    "/",
    "99999999",
    "2024-03-015",
    "1899-12-30",
    "0000-00-00",
    "510050.SH",
    "600000.SH",
    "110059.SH,127005.SZ",
    "\xC8\xCF\xB9\xBA",
    "\xC8\xCF\xB9\xC1",  // the contract types in code page 936
    "\xB5\xDA\xD2\xBB\xC4\xEA"
    "0.30%\xA1\xA2"
    "0.50%\xA1\xA2"
    "1.00%\xA1\xA2"
    "1.50%\xA1\xA2"
    "1.80%\xA1\xA2"
    "2.00%",
    "1.5%",
    "%",
    "12%3.%",
    "10.5",
    "nan",
    "inf",
    "1e999",
    "        --",
    "-0",
};

// Both zeros are listed because fuzzedValue copies the bits, which keeps the sign.
const std::vector<double> kNumbers{0.0,
                                   -0.0,
                                   1.5,
                                   10.5,
                                   2024.0,
                                   5.0,
                                   6.0,
                                   -1.0,
                                   1e308,
                                   -1e308,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::denorm_min()};

const std::vector<int32_t> kOddTypes{-1, 15, 16, 99, 255, INT32_MIN, INT32_MAX};

std::vector<std::string> fuzzedList(FuzzInput& in, int length) {
    std::vector<std::string> list;
    for (int i = 0; i < length; ++i) list.push_back(fuzzedText(in));
    return list;
}

sim::Value fuzzedValue(FuzzInput& in) {
    sim::Value value;
    const uint8_t kind = in.byte();
    // The remainder covers the codes 0 to 14; only the top 16 byte values reach the odd ones. The
    // payload below is drawn without regard to the type, so an integer type may hold the bits of a
    // double.
    value.type = kind < 240 ? kind % 15 : in.pick(kOddTypes);
    const uint8_t payload = in.byte();
    if (payload < 128) {
        const double number = in.pick(kNumbers);
        std::memcpy(&value.payload, &number, sizeof number);
    } else if (payload < 192) {
        // Sign-extended to all 64 bits: the byte 0xFF becomes -1, with every bit set.
        value.payload = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(in.byte())));
    } else {
        value.payload = in.number<uint64_t>();
    }
    // One selector in eight leaves the value without text, whatever its type, so text types occur
    // without any.
    if (in.byte() % 8 != 0) {
        std::string text = fuzzedText(in);
        value.text = sim::Text{text, static_cast<int32_t>(text.size())};
    }
    return value;
}

// A count that disagrees with a list of `length` entries now and then.
std::optional<int32_t> fuzzedCount(FuzzInput& in, size_t length) {
    // For a list of 3 the overrides are 0, -1, INT32_MIN, 4, 6 and 2; the other ten remainders of
    // 16 override nothing.
    const auto n = static_cast<int32_t>(length);
    switch (in.byte() % 16) {
        case 0: return 0;
        case 1: return -1;
        case 2: return INT32_MIN;
        case 3: return n + 1;
        case 4: return n + 3;
        case 5: return n - 1;
        default: return std::nullopt;
    }
}

}  // namespace

std::string fuzzedText(FuzzInput& in) {
    const uint8_t kind = in.byte();
    if (kind < 200) return kTexts[kind % kTexts.size()];
    return in.text(64);
}

sim::Reply fuzzedReply(FuzzInput& in) {
    const uint8_t outcome = in.byte();
    sim::Reply reply;
    // Outcomes from 224 up fail, odd ones with 10002008 and even ones with -1. A failed reply can
    // still carry a record, and a successful one can lack it: 31 gives status 0 without a record,
    // 255 gives 10002008 without one.
    reply.status = outcome < 224 ? 0 : (outcome % 2 ? 10002008 : -1);
    if (outcome % 32 == 31) return reply;  // no record

    // Mostly consistent records of realistic shapes: up to 3 codes, 15 indicators (the
    // bond details ask for 14) and 35 dates (the update keeps 30).
    std::vector<std::string> codes = fuzzedList(in, in.byte() % 4);
    std::vector<std::string> indicators = fuzzedList(in, in.byte() % 16);
    std::vector<std::string> dates = fuzzedList(in, in.byte() % 36);
    // At most 3 * 15 * 35 = 1575 values; one empty list makes it 0.
    const size_t count = codes.size() * indicators.size() * dates.size();
    const bool uniform = in.byte() % 2 == 0;  // one value repeated: small inputs reach far
    const sim::Value first = fuzzedValue(in);
    std::vector<sim::Value> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(uniform || i == 0 ? first : fuzzedValue(in));
    // The sizes are taken here because the lists are moved into the record below.
    const std::optional<int32_t> codeCount = fuzzedCount(in, codes.size());
    const std::optional<int32_t> indicatorCount = fuzzedCount(in, indicators.size());
    const std::optional<int32_t> dateCount = fuzzedCount(in, dates.size());
    const std::optional<int32_t> valueCount = fuzzedCount(in, values.size());
    sim::RecordContents record =
        sim::record(std::move(codes), std::move(indicators), std::move(dates), std::move(values));
    // Each count is overridden on its own, so counts can disagree with one another as well as with
    // their lists.
    if (codeCount) record.withCodeCount(*codeCount);
    if (indicatorCount) record.withIndicatorCount(*indicatorCount);
    if (dateCount) record.withDateCount(*dateCount);
    if (valueCount) record.withValueCount(*valueCount);
    reply.record = std::move(record);
    return reply;
}

void scriptFuzzedReplies(FuzzInput& in, int queries) {
    (void)kQuiet;
    sim::resetScript();
    // For 5 queries the remainder by 7 gives 0 to 6 replies, so the script can run short or hold
    // one more than is asked for.
    const int replies = in.byte() % (queries + 2);
    for (int i = 0; i < replies; ++i) sim::state().replies.push_back(fuzzedReply(in));
}

void checkVendorAfterCall(bool sessionLeftOpen) {
    const sim::State& s = sim::state();
    check(s.recordsReleased == s.recordsHandedOut, "every record handed out came back");
    check(s.unknownReleases == 0, "no record handed back that was not handed out");
    // Unloading gives the count and also clears the loads, so it runs whichever result is
    // expected. A second load left behind fails the check in both cases.
    const int loads = host::unloadEveryLoad(TESSAL_VENDOR_FILE_NAME);
    check(loads == (sessionLeftOpen ? 1 : 0), "the vendor library is loaded as the exit says");
}

}  // namespace tessal::fuzz
