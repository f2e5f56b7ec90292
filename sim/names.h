#pragma once

// What a host, the tool and the tests see of the fake vendor by name: the statuses its
// calls fail with, the environment variables it reads, and how its lines on standard error
// start. The one definition of each; docs/fake-vendor.md's tables state the same (a test
// compares them). Header-only, for the tool too.

namespace sim {

// Statuses of the fake vendor's own failures; geterrstring explains each.
namespace statuses {

inline constexpr int kNoScriptedReply = 10000099;  // a query the test's script has no reply for
// The market's failed queries.
inline constexpr int kMarketBadCode = 10000201;           // a code of no known form, or none
inline constexpr int kMarketBadDate = 10000202;           // a date missing or of no known form
inline constexpr int kMarketBadOption = 10000203;         // N or Payyear that is no number
inline constexpr int kMarketUnknownIndicator = 10000204;  // an indicator the market lacks
inline constexpr int kMarketUnknownSector = 10000205;     // a sector code the market lacks
// What cannot be used fails every call.
inline constexpr int kMarketBadSetting = 10000206;  // a size variable out of its range
inline constexpr int kFaultsUnusable = 10000207;    // a faults file that cannot be used
inline constexpr int kLatencyUnusable = 10000208;   // a latency setting that cannot be used
inline constexpr int kNotInRecording = 10000301;    // a query a replayed recording lacks
inline constexpr int kCannotRecord = 10000401;      // forward mode that cannot record
// The script and the market, as a service does: a query without a live login (no start
// succeeded since the library was loaded, or a stop came after it).
inline constexpr int kNotLoggedIn = 10000501;

inline constexpr int kAll[] = {kNoScriptedReply,  kMarketBadCode,          kMarketBadDate,
                               kMarketBadOption,  kMarketUnknownIndicator, kMarketUnknownSector,
                               kMarketBadSetting, kFaultsUnusable,         kLatencyUnusable,
                               kNotInRecording,   kCannotRecord,           kNotLoggedIn};

}  // namespace statuses

// The environment variables it reads (docs/fake-vendor.md, "Modes and settings").
namespace variables {

inline constexpr char kReplay[] = "TESSAL_SIM_REPLAY";
inline constexpr char kRecordVendor[] = "TESSAL_RECORD_VENDOR";
inline constexpr char kRecordFile[] = "TESSAL_RECORD_FILE";
inline constexpr char kFaults[] = "TESSAL_SIM_FAULTS";
inline constexpr char kBonds[] = "TESSAL_SIM_BONDS";
inline constexpr char kOptions[] = "TESSAL_SIM_OPTIONS";
inline constexpr char kLog[] = "TESSAL_SIM_LOG";
inline constexpr char kLatency[] = "TESSAL_SIM_LATENCY";

inline constexpr const char* kAll[] = {kReplay, kRecordVendor, kRecordFile, kFaults,
                                       kBonds,  kOptions,      kLog,        kLatency};

}  // namespace variables

// How its lines on standard error start, and what the tool looks for in them.
namespace messages {

inline constexpr char kLinePrefix[] = "tessal ";  // every line of the fake vendor's
inline constexpr char kSimulator[] = "tessal simulator: ";
inline constexpr char kCannotRecord[] = "tessal recorder: cannot record: ";
// In the simulator's line on a call a replayed recording lacks:
// "tessal simulator: the recording day.jsonl has no answer to csd(...)".
inline constexpr char kNoAnswer[] = " has no answer to ";

}  // namespace messages
}  // namespace sim
