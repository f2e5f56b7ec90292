#pragma once

// The values, records and replies a test scripts the vendor simulator to answer, made in
// the fake vendor's one record model (sim/record_contents.h), and the records laid out once
// for benchmarks.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/record_contents.h"
#include "sim/sim_api.h"

namespace sim {

// The payload bytes of `v` (a number of at most 8 bytes) as a value carries them.
template <class T>
uint64_t payloadOf(T v) {
    static_assert(sizeof v <= sizeof(uint64_t), "a payload is 8 bytes");
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

SIM_API Value empty();
SIM_API Value character(char c);
SIM_API Value boolean(uint8_t byte);
SIM_API Value int16(int16_t v);
SIM_API Value uint16(uint16_t v);
SIM_API Value int32(int32_t v);
SIM_API Value uint32(uint32_t v);
SIM_API Value int64(int64_t v);
SIM_API Value uint64(uint64_t v);
SIM_API Value float32(float v);
SIM_API Value float64(double v);
SIM_API Value text(std::string t);
SIM_API Value wideText(std::string t);
// Any type code with raw payload bits and text, for codes a vendor should not send.
SIM_API Value raw(int32_t type, uint64_t payload = 0, std::optional<std::string> t = std::string());

// A record of these lists and values, each count the length of its list; the record's
// with...Count members make counts that disagree.
SIM_API RecordContents record(std::vector<std::string> codes, std::vector<std::string> indicators,
                              std::vector<std::string> dates, std::vector<Value> values);

struct PreparedRecord;

// The reply to one query: a status and, usually with status 0, a record (or a prepared
// one, below).
struct Reply {
    int status = 0;
    std::optional<RecordContents> record;
    std::shared_ptr<const PreparedRecord> prepared = nullptr;
};

SIM_API Reply ok(RecordContents r);
SIM_API Reply fail(int status);

// A record laid out once in the vendor's shapes, for benchmarks: each reply made from it
// hands out a new EQDATA that points into the one layout, so a large record is handed out
// without copying a value. Logged, counted and released like any other record.
SIM_API std::shared_ptr<const PreparedRecord> prepare(const RecordContents& r);
SIM_API Reply ok(std::shared_ptr<const PreparedRecord> prepared);

}  // namespace sim
