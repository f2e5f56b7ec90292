// Vendor values to text: every type code and payload gives the text its type says, numbers
// reading back as the payload (floating point to the nearest thousandth), and no code
// outside 0 to 14 gives any text. valueToNumber gives, bit for bit, the number std::stod
// reads from that text in the "C" locale, and throws where it throws.

#include "binding/value_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "fuzz_input.h"

using tessal::fuzz::check;

namespace {

void checkInteger(const std::string& text, long double expected) {
    check(text.size() >= 10, "an integer takes at least 10 columns");
    check(static_cast<long double>(std::strtold(text.c_str(), nullptr)) == expected,
          "an integer reads back as its payload");
}

void checkFloatingPoint(const std::string& text, double expected, size_t width) {
    check(text.size() >= width, "a floating-point number takes its columns");
    const double read = std::strtod(text.c_str(), nullptr);
    if (std::isnan(expected)) {
        check(std::isnan(read), "NaN reads back as NaN");
    } else if (std::isinf(expected)) {
        check(read == expected, "an infinity reads back as itself");
    } else {
        check(std::fabs(read - expected) <= 0.0005 + std::fabs(expected) * 1e-15,
              "a number reads back to the nearest thousandth");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::FuzzInput in(data, size);
    EQVARIENT value{};
    // Mostly the codes 0 to 15; any 32-bit code now and then.
    const uint8_t selector = in.byte();
    value.type = selector < 32 ? in.number<int32_t>() : selector % 16;
    const uint64_t payload = in.number<uint64_t>();
    std::memcpy(&value.payload, &payload, sizeof payload);
    const bool hasText = in.byte() % 4 != 0;
    std::string text = in.rest();
    if (hasText) value.text = EQCHAR{text.data(), static_cast<int32_t>(text.size())};

    const std::string result = tessal::binding::valueToText(&value);
    const auto& p = value.payload;
    switch (value.type) {
        case 0: check(result == "        --", "an empty value"); break;
        case 1: check(result == (p.asChar ? std::string(1, p.asChar) : ""), "a character"); break;
        case 3: check(result == (p.asBool ? "true" : "false"), "a boolean"); break;
        case 4: checkInteger(result, p.asInt16); break;
        case 5: checkInteger(result, p.asUInt16); break;
        case 6: checkInteger(result, p.asInt32); break;
        case 7: checkInteger(result, p.asUInt32); break;
        case 8: checkInteger(result, p.asInt64); break;
        case 9: checkInteger(result, p.asUInt64); break;
        case 10: checkFloatingPoint(result, p.asFloat, 10); break;
        case 11: checkFloatingPoint(result, p.asDouble, 14); break;
        case 13:
        case 14:
            // The text up to its first zero, as the vendor's zero-terminated text reads.
            check(result == (hasText ? std::string(text.c_str()) : ""), "a text value");
            break;
        default: check(result.empty(), "no text for an unknown type"); break;
    }

    // std::invalid_argument and std::out_of_range, as std::stod throws them, are logic_errors.
    const auto converted = [](auto convert) -> std::optional<double> {
        try {
            return convert();
        } catch (const std::logic_error&) {
            return std::nullopt;
        }
    };
    const std::optional<double> fromText = converted([&] { return std::stod(result); });
    const std::optional<double> number =
        converted([&] { return tessal::binding::valueToNumber(value); });
    // Two corners of the C library's reading are not followed: a NaN's payload, and a text
    // that names a subnormal exactly, which valueToNumber counts as an underflow.
    if (fromText && std::isnan(*fromText)) {
        check(number && std::isnan(*number), "a NaN reads as a NaN");
        return 0;
    }
    if (fromText && !number && std::fpclassify(*fromText) == FP_SUBNORMAL) return 0;
    check(fromText.has_value() == number.has_value(),
          "valueToNumber throws where the text holds no number");
    if (fromText && number) {
        check(std::memcmp(&*number, &*fromText, sizeof(double)) == 0,
              "valueToNumber is the number the text reads as");
    }
    return 0;
}
