#include "vendor/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/platform.h"

namespace tessal::vendor {

namespace {

// The text up to the first zero, so "%c" of a zero byte gives "". A number never comes
// near the buffer's size: the widest, a double near its lowest, takes 314 characters.
// snprintf always ends its text with a zero, so the buffer needs no zero fill before.
template <typename... Arguments>
std::string formatted(const char* format, Arguments... arguments) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, arguments...);
    return buffer;
}

// A finite x at the nearest thousandth, as "%.3f" prints it and strtod reads that back:
// std::to_chars writes the same digits as printf in the "C" locale, and printing and
// reading in any other locale changes only the decimal separator, so the value is the same.
double thousandths(double x) {
    char buffer[400];  // the widest, a double near its lowest, takes 314 characters
    const std::to_chars_result printed =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 3);
    double rounded = 0.0;
    std::from_chars(buffer, printed.ptr, rounded);
    return rounded;
}

}  // namespace

double valueToNumber(const EQVARIENT& value) {
    const auto& payload = value.payload;
    switch (value.type) {
        case kInt16:
            return payload.asInt16;
        case kUInt16:
            return payload.asUInt16;
        case kInt32:
            return payload.asInt32;
        case kUInt32:
            return payload.asUInt32;
        case kInt64:
            return static_cast<double>(payload.asInt64);
        case kUInt64:
            return static_cast<double>(payload.asUInt64);
        case kFloat:
            if (std::isfinite(payload.asFloat)) return thousandths(payload.asFloat);
            break;
        case kDouble:
            if (std::isfinite(payload.asDouble)) return thousandths(payload.asDouble);
            break;
        default:
            break;
    }
    // Texts, characters, infinities and NaNs, and the types that hold no number.
    return std::stod(valueToText(&value));
}

std::string valueToText(const EQVARIENT* value) {
    if (value == nullptr) return {};
    const auto& payload = value->payload;
    switch (value->type) {
        case kEmpty:
            return "        --";
        case kChar:
            return formatted("%c", payload.asChar);
        case kBool:
            return payload.asBool != 0 ? "true" : "false";
        case kInt16:
            return formatted("%10d", payload.asInt16);
        case kUInt16:
            return formatted("%10u", static_cast<unsigned>(payload.asUInt16));
        case kInt32:
            return formatted("%10d", payload.asInt32);
        case kUInt32:
            return formatted("%10u", payload.asUInt32);
        case kInt64: {
            static const std::string format = std::string("%10") + platform::kInt64Conversion;
            return formatted(format.c_str(), payload.asInt64);
        }
        case kUInt64: {
            static const std::string format = std::string("%10") + platform::kUInt64Conversion;
            return formatted(format.c_str(), payload.asUInt64);
        }
        case kFloat:
            return formatted("%10.3f", static_cast<double>(payload.asFloat));
        case kDouble:
            return formatted("%14.3lf", payload.asDouble);
        case kText:
        case kWideText:
            // Copied directly rather than printed, so a long text is not cut at the buffer.
            return value->text.text != nullptr ? value->text.text : "";
        default:  // the byte and byte-array codes, and codes outside 0..14
            return {};
    }
}

}  // namespace tessal::vendor
