#pragma once

// What a real service's round trips cost, in the simulated market and the replay: a
// latency model of a delay per login (start), a delay per request (csd, css, sector) and a
// cost per value handed out, so that a benchmark shows what logins and requests cost a host.
// Without it the fake vendor answers as fast as it can. And the counts of logins, requests
// and values handed out, which such a benchmark reports.
//
// The model comes from the environment variable TESSAL_SIM_LATENCY, read at the first call
// the market or the replay answers, or from useLatency. The script (resetScript) and
// forward mode answer without it. Its delays are waited outside the call lock, so other
// threads' calls run meanwhile: the login's and the request's before the call (added to a
// faults file's delay), the values' after the call has made its record, before it returns.

#include <chrono>
#include <cstdint>
#include <string>

#include "sim/sim_api.h"

namespace sim {

struct LatencyModel {
    std::chrono::microseconds login{0};     // each start
    std::chrono::microseconds request{0};   // each csd, css and sector
    std::chrono::microseconds perValue{0};  // each value of the record a query hands out

    bool operator==(const LatencyModel& o) const {
        return login == o.login && request == o.request && perValue == o.perValue;
    }
};

// What TESSAL_SIM_LATENCY=on stands for: assumed figures for a remote market-data
// service, not measured ones (docs/fake-vendor.md says how to measure them).
inline constexpr LatencyModel kAssumedService{
    std::chrono::milliseconds(250), std::chrono::milliseconds(40), std::chrono::microseconds(2)};

// The longest a login's or a request's figure may be, and a value's: a value that cost more
// than a millisecond would be no service.
inline constexpr std::chrono::milliseconds kMaxLatencyFigure{60000};
inline constexpr std::chrono::microseconds kMaxValueCost{1000};

// The longest the model makes one call wait, as a faults file's delay is bounded
// (faults::kMaxDelayPerCall): a login its figure, a query its request's figure and its
// values' cost together.
inline constexpr std::chrono::milliseconds kMaxLatencyPerCall{60000};

// Reads a setting as TESSAL_SIM_LATENCY holds it: "on" (kAssumedService), "off" or empty
// (no delays), or figures "login=250ms,request=40ms,value=2us" (any of the three, each once,
// a whole number of ms or us up to kMaxLatencyFigure, a value's up to kMaxValueCost; blanks
// around them allowed; a figure not given is 0). True with `model` set when it can be used,
// else false with `problem` saying why.
SIM_API bool readLatencySetting(const std::string& setting, LatencyModel& model,
                                std::string& problem);

// What a query that handed out `values` waits for them after its answer: `perValue` each,
// no more than what its wait before the answer, `request`, leaves of kMaxLatencyPerCall.
SIM_API std::chrono::microseconds valuesWait(std::chrono::microseconds request,
                                             std::chrono::microseconds perValue, int64_t values);

// From now on the market and the replay answer with `model` (LatencyModel{}: without
// delays), whatever TESSAL_SIM_LATENCY says; resetScript sets no delays.
SIM_API void useLatency(const LatencyModel& model);

// What the fake vendor has served since the last reset (resetServiceCounts or resetScript),
// in any mode: start calls, query calls (csd, css, sector), and the values of the records
// those handed out (the values a record holds, no more than its value count says).
struct ServiceCounts {
    int64_t logins = 0;
    int64_t requests = 0;
    int64_t values = 0;

    bool operator==(const ServiceCounts& o) const {
        return logins == o.logins && requests == o.requests && values == o.values;
    }
};

SIM_API ServiceCounts serviceCounts();
SIM_API void resetServiceCounts();

}  // namespace sim
