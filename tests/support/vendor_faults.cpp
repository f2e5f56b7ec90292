/*
 * Turns an ordinary vendor reply into a faulty one by damaging a copy of its record, so the same
 * reply can serve for fault after fault. withFault picks the damage in one switch: the two failure
 * cases return at once with an error status, while the others end in a shared successful return.
 * The enumerators are listed by hand in allFaults and again in nameOf, so a new fault needs an
 * entry in both besides its case in withFault.
 */
#include "support/vendor_faults.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tessal::testing {
namespace {

bool isText(const sim::Value& value) { return value.type == 13 || value.type == 14; }

// A number's text as a vendor would send it, all digits kept.
std::string textOf(const sim::Value& number) {
    char text[64];
    switch (number.type) {
        case 6: {
            int32_t v;
            std::memcpy(&v, &number.payload, sizeof v);
            std::snprintf(text, sizeof text, "%d", v);
            break;
        }
        case 8: {
            int64_t v;
            std::memcpy(&v, &number.payload, sizeof v);
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
            break;
        }
        default: {
            double v;
            std::memcpy(&v, &number.payload, sizeof v);
            // Seventeen significant digits are enough to read back the same double: 0.1 gives
            // 0.10000000000000001. Types other than 6 and 8 all land here and have their payload
            // read as a double.
            std::snprintf(text, sizeof text, "%.17g", v);
        }
    }
    return text;
}

}  // namespace

const std::vector<Fault>& allFaults() {
    static const std::vector<Fault> faults{
        Fault::kFailed,          Fault::kFailedWithRecord, Fault::kValueCountAbove,
        Fault::kValueCountBelow, Fault::kNoValues,         Fault::kNoCodes,
        Fault::kNoDates,         Fault::kNegativeCounts,   Fault::kCountsWithoutLists,
        Fault::kSwappedKinds,    Fault::kEmptyType,        Fault::kTypeBelowRange,
        Fault::kTypeAboveRange};
    return faults;
}

const char* nameOf(Fault fault) {
    switch (fault) {
        case Fault::kFailed: return "failed";
        case Fault::kFailedWithRecord: return "failed with a record";
        case Fault::kValueCountAbove: return "value count above";
        case Fault::kValueCountBelow: return "value count below";
        case Fault::kNoValues: return "no values";
        case Fault::kNoCodes: return "no codes";
        case Fault::kNoDates: return "no dates";
        case Fault::kNegativeCounts: return "negative counts";
        case Fault::kCountsWithoutLists: return "counts without lists";
        case Fault::kSwappedKinds: return "numbers and texts swapped";
        case Fault::kEmptyType: return "type 0";
        case Fault::kTypeBelowRange: return "type -1";
        case Fault::kTypeAboveRange: return "type 15";
    }
    return "";
}

sim::Reply withFault(const sim::Reply& ordinary, Fault fault) {
    sim::RecordContents record = *ordinary.record;
    // Counted from the entries held, not from a stored count: with 6 entries the above and below
    // cases announce 7 and 5, with none 1 and -1.
    const auto valueCount = static_cast<int32_t>(record.values.entries.size());
    const auto retype = [&](int32_t type) {
        for (sim::Value& value : record.values.entries) value.type = type;
    };
    switch (fault) {
        case Fault::kFailed: return sim::fail(kVendorError);
        case Fault::kFailedWithRecord: return sim::Reply{kVendorError, record};
        case Fault::kValueCountAbove: record.withValueCount(valueCount + 1); break;
        case Fault::kValueCountBelow: record.withValueCount(valueCount - 1); break;
        case Fault::kNoValues: record.withValueCount(0); break;
        case Fault::kNoCodes:
            // The values go with the codes to keep the reply consistent: zero codes times any
            // indicators and dates makes zero values.
            record.codes = {};
            record.values = {};
            break;
        case Fault::kNoDates:
            record.dates = {};
            record.values = {};
            break;
        case Fault::kNegativeCounts:
            record.withCodeCount(INT32_MIN)
                .withIndicatorCount(INT32_MIN)
                .withDateCount(INT32_MIN)
                .withValueCount(INT32_MIN);
            break;
        case Fault::kCountsWithoutLists:
            record.codes = {};
            record.dates = {};
            // Two counts of 2147483647 multiply to about 4.6e18, past 32 bits, and three or more
            // indicators take the product past signed 64 bits too.
            record.withCodeCount(INT32_MAX).withDateCount(INT32_MAX);
            break;
        case Fault::kSwappedKinds:
            // The old type is tested before the entry is overwritten, so no value swaps twice: an
            // int32 5 becomes the text "5".
            for (sim::Value& value : record.values.entries)
                value = isText(value) ? sim::float64(kNumberForText) : sim::text(textOf(value));
            break;
        case Fault::kEmptyType: retype(0); break;
        case Fault::kTypeBelowRange: retype(-1); break;
        case Fault::kTypeAboveRange: retype(15); break;
    }
    return sim::ok(std::move(record));
}

}  // namespace tessal::testing
