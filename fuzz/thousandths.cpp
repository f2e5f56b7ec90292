// valueToNumber rounds floats and doubles to thousandths without printing them: it gives,
// bit for bit, the number std::stod reads from valueToText's printed text. The input picks
// a double anywhere, one next to a halfway point between two thousandths or next to an
// exact tie (an odd number of sixteenths), or a float.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "binding/value_text.h"
#include "fuzz_input.h"

using tessal::fuzz::check;

namespace {

// x moved by `steps` units in its last place, the sign kept.
double stepped(double x, int steps) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits += static_cast<uint64_t>(static_cast<int64_t>(steps));
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessal::fuzz::FuzzInput in(data, size);
    const uint8_t kind = in.byte();
    const bool negative = (kind & 0x80) != 0;
    const int steps = static_cast<int8_t>(in.byte());
    // A whole number of up to 52 bits: its halfway point and its sixteenths stay exact.
    const unsigned shift = 12 + in.byte() % 52;
    const uint64_t bits = in.number<uint64_t>();
    const double whole = static_cast<double>(bits >> shift);

    EQVARIENT value{};
    value.type = tessal::binding::kDouble;
    switch (kind % 4) {
        case 0: std::memcpy(&value.payload.asDouble, &bits, sizeof bits); break;
        case 1: value.payload.asDouble = stepped((whole + 0.5) / 1000.0, steps); break;
        case 2: value.payload.asDouble = stepped((2.0 * whole + 1.0) / 16.0, steps); break;
        default: {
            value.type = tessal::binding::kFloat;
            const auto floatBits = static_cast<uint32_t>(bits);
            std::memcpy(&value.payload.asFloat, &floatBits, sizeof floatBits);
            break;
        }
    }
    if (negative && value.type == tessal::binding::kDouble)
        value.payload.asDouble = -value.payload.asDouble;

    const double expected = std::stod(tessal::binding::valueToText(&value));
    const double actual = tessal::binding::valueToNumber(value);
    check(std::memcmp(&expected, &actual, sizeof actual) == 0,
          "valueToNumber is the number the printed text reads as");
    return 0;
}
