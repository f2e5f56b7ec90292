// valueToNumber rounds floats and doubles to thousandths without printing them. Here it
// is compared, bit for bit, with std::stod of valueToText's printed text over some two
// hundred million values, most of them where the rounding is hardest: next to the
// halfway points between two thousandths, on the exact ties (the odd sixteenths), and at
// the edges of the magnitudes it rounds without printing. Optimised native builds only:
// each value is printed and read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "binding/value_text.h"

namespace tessal::binding {
namespace {

EQVARIENT doubleValue(double x) {
    EQVARIENT value{};
    value.type = kDouble;
    value.payload.asDouble = x;
    return value;
}

EQVARIENT floatValue(float x) {
    EQVARIENT value{};
    value.type = kFloat;
    value.payload.asFloat = x;
    return value;
}

// Compares `count` values made by `next` and reports the first few that differ.
void expectTheTextsNumber(long count, const std::function<EQVARIENT()>& next) {
    long mismatches = 0;
    for (long i = 0; i < count; ++i) {
        const EQVARIENT value = next();
        const std::string text = valueToText(&value);
        const double expected = std::stod(text);
        const double actual = valueToNumber(value);
        if (std::memcmp(&expected, &actual, sizeof actual) != 0 && ++mismatches <= 5) {
            ADD_FAILURE() << "text \"" << text << "\": " << actual << " instead of " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << count << " values";
}

// A positive x moved by `steps` units in the last place (negative: downwards), then given
// a random sign.
double stepped(std::mt19937_64& random, double x, int64_t steps) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits += static_cast<uint64_t>(steps);
    std::memcpy(&x, &bits, sizeof x);
    return (random() & 1) != 0 ? -x : x;
}

// A whole number of up to `bits` bits.
double whole(std::mt19937_64& random, unsigned bits) {
    return static_cast<double>(random() >> (64 - bits));
}

TEST(ThousandthsSweep, NextToHalfwayPoints) {
    std::mt19937_64 random(1);
    expectTheTextsNumber(60'000'000, [&] {
        // Halfway points of every size up to 2^52 thousandths, and up to 4 places around.
        const auto bits = static_cast<unsigned>(1 + random() % 53);
        const double halfway = (whole(random, bits) + 0.5) / 1000.0;
        return doubleValue(stepped(random, halfway, static_cast<int64_t>(random() % 9) - 4));
    });
}

TEST(ThousandthsSweep, ExactTiesAndTheirNeighbours) {
    std::mt19937_64 random(2);
    expectTheTextsNumber(30'000'000, [&] {
        // An odd number of sixteenths is the only kind of double halfway between two
        // thousandths; one in three is moved a place up or down.
        const auto bits = static_cast<unsigned>(1 + random() % 52);
        const double tie = (2.0 * whole(random, bits) + 1.0) / 16.0;
        return doubleValue(stepped(random, tie, static_cast<int64_t>(random() % 3) - 1));
    });
}

TEST(ThousandthsSweep, Prices) {
    std::mt19937_64 random(3);
    expectTheTextsNumber(60'000'000, [&] {
        // Up to sixteen significant digits and up to twelve integer digits.
        const double mantissa = std::ldexp(static_cast<double>(random() >> 11), -53);
        const double price = mantissa * std::pow(10.0, static_cast<double>(random() % 13));
        return doubleValue((random() & 1) != 0 ? -price : price);
    });
}

TEST(ThousandthsSweep, EdgesOfTheRoundedRange) {
    std::mt19937_64 random(4);
    // Around 2^-20 and 2^41, where rounding without printing begins and ends, around
    // 2^51 thousandths, and around 0.0005, the smallest magnitude that rounds away from 0.
    const double edges[] = {0x1p-20, 0x1p41, 0x1p51 / 1000.0, 0.0005, 0x1p-20 * 500.0};
    expectTheTextsNumber(20'000'000, [&] {
        const double edge = edges[random() % std::size(edges)];
        return doubleValue(stepped(random, edge, static_cast<int64_t>(random() % 2001) - 1000));
    });
}

TEST(ThousandthsSweep, AnyBitPattern) {
    std::mt19937_64 random(5);
    expectTheTextsNumber(10'000'000, [&] {
        // Any finite double, NaN and infinities (read from their texts), negative zero,
        // subnormals; and any float, widened.
        const uint64_t bits = random();
        if ((bits & 1) != 0) {
            float anyFloat;
            const auto floatBits = static_cast<uint32_t>(bits >> 32);
            std::memcpy(&anyFloat, &floatBits, sizeof anyFloat);
            return floatValue(anyFloat);
        }
        double any;
        std::memcpy(&any, &bits, sizeof any);
        return doubleValue(any);
    });
}

TEST(ThousandthsSweep, FloatPrices) {
    std::mt19937_64 random(6);
    expectTheTextsNumber(20'000'000, [&] {
        const double mantissa = std::ldexp(static_cast<double>(random() >> 40), -24);
        const auto price =
            static_cast<float>(mantissa * std::pow(10.0, static_cast<double>(random() % 8)));
        return floatValue((random() & 1) != 0 ? -price : price);
    });
}

}  // namespace
}  // namespace tessal::binding
