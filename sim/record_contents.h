#pragma once

// The fake vendor's one model of a result record: what a backend answers, what the engine
// lays out in the vendor's shapes and hands out, what a recording holds, and what the
// tests' builders (sim/builders.h) make. It holds all that a vendor can hand out: texts
// with the length given with them, lists with their pointer set or not and a count that
// may disagree with the entries held.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// A vendor text (EQCHAR): its bytes up to the terminating zero (none for a null pointer)
// and the length the vendor gave with it.
struct Text {
    std::optional<std::string> bytes;
    int32_t length = 0;

    bool operator==(const Text& o) const { return bytes == o.bytes && length == o.length; }
};

// A list as the vendor hands it out: whether its pointer is set, its count, and the entries
// held. A recording keeps fewer entries than the count where reading them would go past
// what the adapter reads.
template <class Entry>
struct List {
    bool present = false;
    int32_t count = 0;
    std::vector<Entry> entries;

    bool operator==(const List& o) const {
        return present == o.present && count == o.count && entries == o.entries;
    }

    // A count that disagrees with the entries. A count above a non-empty list's length is
    // backed by zero-filled entries (null texts, type 0), so whoever trusts the count reads
    // the fake vendor's own storage, never past it; an empty list stays a null pointer.
    void claim(int32_t claimed) {
        count = claimed;
        if (present && claimed > 0 && static_cast<std::size_t>(claimed) > entries.size())
            entries.resize(static_cast<std::size_t>(claimed));
    }
};

// The list of `entries`: its pointer set unless it is empty, its count their number.
template <class Entry>
List<Entry> listOf(std::vector<Entry> entries) {
    const auto count = static_cast<int32_t>(entries.size());
    return List<Entry>{count != 0, count, std::move(entries)};
}

// One typed vendor value (EQVARIENT).
struct Value {
    int32_t type = 0;
    uint64_t payload = 0;  // the 8 payload bytes, as a little-endian integer
    Text text;

    bool operator==(const Value& o) const {
        return type == o.type && payload == o.payload && text == o.text;
    }
};

// A result record (EQDATA): lists and values in the vendor's order (date outermost, then
// code, then indicator).
struct RecordContents {
    List<Text> codes;
    List<Text> indicators;
    List<Text> dates;
    List<Value> values;

    bool operator==(const RecordContents& o) const {
        return codes == o.codes && indicators == o.indicators && dates == o.dates &&
               values == o.values;
    }

    // Counts that disagree with their lists (List::claim).
    RecordContents& withValueCount(int32_t count) { return claiming(values, count); }
    RecordContents& withCodeCount(int32_t count) { return claiming(codes, count); }
    RecordContents& withIndicatorCount(int32_t count) { return claiming(indicators, count); }
    RecordContents& withDateCount(int32_t count) { return claiming(dates, count); }

private:
    template <class Entry>
    RecordContents& claiming(List<Entry>& list, int32_t count) {
        list.claim(count);
        return *this;
    }
};

}  // namespace sim
