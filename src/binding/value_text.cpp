#include "binding/value_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/platform.h"

namespace tessal::binding {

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

// A float or double as "%<width>.3f" prints it in the "C" locale, whatever locale the host
// has set: printf would write the host's decimal separator. std::to_chars writes the same
// digits; infinities and NaNs hold no separator and are printed as before.
std::string fixedThousandths(double x, std::size_t width) {
    if (!std::isfinite(x)) return formatted(width == 10 ? "%10.3f" : "%14.3lf", x);
    char digits[400];  // the widest, a double near its lowest, takes 314 characters
    const char* end =
        std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed, 3).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    std::string text(length < width ? width - length : 0, ' ');
    text.append(digits, length);
    return text;
}

// The number strtod reads at the start of `text` in the "C" locale, as std::stod gives it
// (std::invalid_argument when there is none, std::out_of_range when it is out of range),
// whatever locale the host has set: leading white space, a sign, then what from_chars
// reads, a hexadecimal number after "0x". A result below the smallest normal double is out
// of range, as the C library reports underflow; so is an exact subnormal, which only a
// text of hundreds of digits or a hexadecimal one names. A NaN's payload is not kept.
double readNumber(std::string_view text) {
    std::size_t pos = 0;
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    double value = 0.0;
    std::from_chars_result read{first, std::errc::invalid_argument};
    if (last - first >= 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        // from_chars would take a second sign; strtod reads "0x-1" as the 0 alone.
        if (last - first > 2 && first[2] != '+' && first[2] != '-')
            read = std::from_chars(first + 2, last, value, std::chars_format::hex);
        if (read.ec == std::errc::invalid_argument) read = std::from_chars(first, first + 1, value);
    } else if (first == last || *first != '-') {  // from_chars would take a second sign
        read = std::from_chars(first, last, value);
    }
    if (read.ec == std::errc::invalid_argument) throw std::invalid_argument("stod");
    if (read.ec == std::errc::result_out_of_range || (value != 0.0 && std::fabs(value) < DBL_MIN))
        throw std::out_of_range("stod");
    return negative ? -value : value;
}

// A finite x at the nearest thousandth, as "%.3f" prints it and strtod reads that back:
// std::to_chars writes the same digits as printf in the "C" locale, and printing and
// reading in any other locale changes only the decimal separator, so the value is the same.
double printedThousandths(double x) {
    char buffer[400];  // the widest, a double near its lowest, takes 314 characters
    const std::to_chars_result printed =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 3);
    double rounded = 0.0;
    std::from_chars(buffer, printed.ptr, rounded);
    return rounded;
}

// x * 1000 - round(x * 1000), exactly: Dekker's product with the constant 1000, which
// needs no splitting. Exact for |x| within [2^-20, 2^41], where nothing overflows or
// underflows.
double productError(double x, double product) {
    const double split = 134217729.0 * x;  // 2^27 + 1: x's upper 26 bits, then the rest
    const double upper = split - (split - x);
    const double lower = x - upper;
    return (upper * 1000.0 - product) + lower * 1000.0;
}

// printedThousandths(x) without printing, for finite x. The text is the integer n nearest
// to the exact x * 1000 (an exact tie to the even one) over 1000, and strtod gives the
// double nearest to it; for |n| below 2^53 that is n / 1000.0, one correctly rounded
// division. n is found from the rounded product y: where half-integers near y are doubles
// (|y| below 2^51), the exact product lies on the same side of every half-integer as y
// does, so only a y that is itself a half-integer needs the product's exact error to
// decide. Magnitudes outside [2^-20, 2^41] take the printed path, but for those that
// print as zero.
double thousandths(double x) {
    const double magnitude = std::fabs(x);
    if (magnitude < 0x1p-20) return std::copysign(0.0, x);  // prints as "0.000" or "-0.000"
    if (!(magnitude < 0x1p41)) return printedThousandths(x);
    const double y = x * 1000.0;
    // Round to nearest, ties to even, for |y| below 2^51: the sum's last place is 1.
    constexpr double kRoundingShift = 0x1.8p52;
    double n = (y + kRoundingShift) - kRoundingShift;
    const double fraction = y - n;  // exact
    if (fraction == 0.5 || fraction == -0.5) {
        // n is the even neighbour; the exact product decides whether it is the nearest.
        const double error = productError(x, y);
        if (error != 0.0 && (error > 0.0) == (fraction > 0.0)) n += 2.0 * fraction;
    }
    // n keeps x's sign unless it is zero, whose sign the text still carries.
    return std::copysign(n / 1000.0, x);
}

// A text value's text; "" when it has none.
std::string_view textOf(const EQVARIENT& value) {
    return value.text.text != nullptr ? value.text.text : "";
}

}  // namespace

std::string_view valueTextView(const EQVARIENT& value, std::string& scratch) {
    if (value.type == kText || value.type == kWideText) return textOf(value);
    scratch = valueToText(&value);
    return scratch;
}

double valueToNumber(const EQVARIENT& value) {
    const auto& payload = value.payload;
    switch (value.type) {
        case kInt16: return payload.asInt16;
        case kUInt16: return payload.asUInt16;
        case kInt32: return payload.asInt32;
        case kUInt32: return payload.asUInt32;
        case kInt64: return static_cast<double>(payload.asInt64);
        case kUInt64: return static_cast<double>(payload.asUInt64);
        case kFloat:
            if (std::isfinite(payload.asFloat)) return thousandths(payload.asFloat);
            break;
        case kDouble:
            if (std::isfinite(payload.asDouble)) return thousandths(payload.asDouble);
            break;
        default: break;
    }
    // Texts, characters, infinities and NaNs, and the types that hold no number.
    std::string scratch;
    return readNumber(valueTextView(value, scratch));
}

std::string valueToText(const EQVARIENT* value) {
    if (value == nullptr) return {};
    const auto& payload = value->payload;
    switch (value->type) {
        case kEmpty: return "        --";
        case kChar: return formatted("%c", payload.asChar);
        case kBool: return payload.asBool != 0 ? "true" : "false";
        case kInt16: return formatted("%10d", payload.asInt16);
        case kUInt16: return formatted("%10u", static_cast<unsigned>(payload.asUInt16));
        case kInt32: return formatted("%10d", payload.asInt32);
        case kUInt32: return formatted("%10u", payload.asUInt32);
        case kInt64: {
            static const std::string format = std::string("%10") + platform::kInt64Conversion;
            return formatted(format.c_str(), payload.asInt64);
        }
        case kUInt64: {
            static const std::string format = std::string("%10") + platform::kUInt64Conversion;
            return formatted(format.c_str(), payload.asUInt64);
        }
        case kFloat: return fixedThousandths(payload.asFloat, 10);
        case kDouble: return fixedThousandths(payload.asDouble, 14);
        case kText:
        case kWideText:
            // Copied directly rather than printed, so a long text is not cut at the buffer.
            return std::string(textOf(*value));
        default:  // the byte and byte-array codes, and codes outside 0..14
            return {};
    }
}

}  // namespace tessal::binding
