/*
 * Checks how a vendor value is turned into text and into a number. The helpers build an EQVARIENT
 * from a type code and one payload member or a text pointer, and the tests pass it to valueToText
 * or valueToNumber. Literal strings first pin down the text for each type code; after that the
 * text itself, read by std::stod, is the reference for the number, so a wrong valueToText can also
 * upset the number tests. The last test sets the process locale, and records its expected results
 * under "C" before it changes to a comma locale.
 */
#include "binding/value_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "support/comma_locale.h"

namespace tessal::binding {
namespace {

using Payload = decltype(EQVARIENT::payload);

// A value of `type` whose payload holds `content` in `member`; the rest stays zero.
template <typename T>
EQVARIENT valueOf(int32_t type, T Payload::*member, std::common_type_t<T> content) {
    // T is deduced from the member pointer alone, because common_type_t keeps `content` out of
    // deduction. A plain literal therefore converts to the member's type: 7 becomes an int16 for
    // asInt16 with no cast at the call.
    EQVARIENT value{};
    value.type = type;
    value.payload.*member = content;
    return value;
}

// The value borrows `text` and copies nothing, so the caller's buffer must outlive it. The length
// counts the bytes before the terminator, 3 for "abc", and stays 0 for a null pointer.
EQVARIENT textValue(int32_t type, char* text) {
    EQVARIENT value{};
    value.type = type;
    value.text.text = text;
    if (text != nullptr) {
        value.text.length = static_cast<int32_t>(std::char_traits<char>::length(text));
    }
    return value;
}

// The label only names the row in a failure message; the comparison uses the whole of `expected`,
// leading spaces included.
struct Case {
    const char* label;
    EQVARIENT value;
    std::string expected;
};

TEST(ValueToText, FormatsThePayloadAsItsTypeCodeSays) {
    // The widths are minimums: 10 columns for integers and floats, 14 for doubles, the last two
    // with three decimals. So -42 gets seven spaces before it and 1234.568 gets six, while a
    // longer number is written in full. The types that give no text, and codes outside the known
    // range, must yield an empty string whatever the payload holds.
    const Case cases[] = {
        {"empty ignores its payload", valueOf(kEmpty, &Payload::asInt64, int64_t{12345}),
         "        --"},
        {"char", valueOf(kChar, &Payload::asChar, 'A'), "A"},
        {"char zero ends the text at once", valueOf(kChar, &Payload::asChar, 0), ""},
        {"char GBK lead byte", valueOf(kChar, &Payload::asChar, static_cast<int8_t>(0xC8)), "\xC8"},
        {"byte gives nothing", valueOf(kByte, &Payload::asUInt64, ~uint64_t{0}), ""},
        {"bool any non-zero byte", valueOf(kBool, &Payload::asBool, 2), "true"},
        {"bool one", valueOf(kBool, &Payload::asBool, 1), "true"},
        {"bool zero", valueOf(kBool, &Payload::asBool, 0), "false"},
        {"int16 lowest", valueOf(kInt16, &Payload::asInt16, INT16_MIN), "    -32768"},
        {"int16 small", valueOf(kInt16, &Payload::asInt16, 7), "         7"},
        {"uint16 highest", valueOf(kUInt16, &Payload::asUInt16, UINT16_MAX), "     65535"},
        {"int32 negative", valueOf(kInt32, &Payload::asInt32, -42), "       -42"},
        {"int32 lowest is wider than 10", valueOf(kInt32, &Payload::asInt32, INT32_MIN),
         "-2147483648"},
        {"uint32 highest", valueOf(kUInt32, &Payload::asUInt32, UINT32_MAX), "4294967295"},
        {"int64 wider than 10 is not cut", valueOf(kInt64, &Payload::asInt64, 12345678901),
         "12345678901"},
        {"int64 small negative", valueOf(kInt64, &Payload::asInt64, -5), "        -5"},
        {"int64 lowest", valueOf(kInt64, &Payload::asInt64, INT64_MIN), "-9223372036854775808"},
        {"uint64 small", valueOf(kUInt64, &Payload::asUInt64, 42), "        42"},
        {"uint64 highest", valueOf(kUInt64, &Payload::asUInt64, UINT64_MAX),
         "18446744073709551615"},
        {"float", valueOf(kFloat, &Payload::asFloat, 2.5f), "     2.500"},
        {"float widened then rounded", valueOf(kFloat, &Payload::asFloat, 0.1f), "     0.100"},
        {"float wider than 10", valueOf(kFloat, &Payload::asFloat, 1e10f), "10000000000.000"},
        {"double to the nearest thousandth", valueOf(kDouble, &Payload::asDouble, 1234.56789),
         "      1234.568"},
        {"double negative rounding to zero", valueOf(kDouble, &Payload::asDouble, -0.0004),
         "        -0.000"},
        {"double wider than 14", valueOf(kDouble, &Payload::asDouble, 1e20),
         "100000000000000000000.000"},
        {"byte array gives nothing", valueOf(kByteArray, &Payload::asUInt64, ~uint64_t{0}), ""},
        {"code above the known ones", valueOf(15, &Payload::asInt32, 1), ""},
        {"code far above", valueOf(INT32_MAX, &Payload::asInt32, 1), ""},
        {"negative code", valueOf(-1, &Payload::asInt32, 1), ""},
        {"lowest code", valueOf(INT32_MIN, &Payload::asInt32, 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(valueToText(&c.value), c.expected);
    }
}

// All eight payload bytes are set and then the first is cleared. A read wider than one byte would
// still find set bits and answer "true".
TEST(ValueToText, BoolReadsOnlyTheFirstPayloadByte) {
    EQVARIENT value = valueOf(kBool, &Payload::asUInt64, ~uint64_t{0});
    value.payload.asBool = 0;
    EXPECT_EQ(valueToText(&value), "false");
}

TEST(ValueToText, NullValueGivesNothing) { EXPECT_EQ(valueToText(nullptr), ""); }

TEST(ValueToText, TextValuesComeBackByteForByte) {
    char latin[] = "abc";
    char empty[] = "";
    // "Subscribe" in GBK; its bytes must not be touched.
    char gbk[] = "\xC8\xCF\xB9\xBA";
    // Long enough to show up a fixed-size buffer on the way, which the short texts would fit into.
    std::string longText(5000, 'x');
    longText[4999] = 'y';  // so a cut anywhere shows

    for (int32_t type : {kText, kWideText}) {
        SCOPED_TRACE(type);
        EQVARIENT value = textValue(type, latin);
        EXPECT_EQ(valueToText(&value), "abc");
        value = textValue(type, empty);
        EXPECT_EQ(valueToText(&value), "");
        value = textValue(type, gbk);
        EXPECT_EQ(valueToText(&value), "\xC8\xCF\xB9\xBA");
        value = textValue(type, longText.data());
        EXPECT_EQ(valueToText(&value), longText);
        value = textValue(type, nullptr);
        EXPECT_EQ(valueToText(&value), "");
    }
}

// One value carries both a text and a payload, and only its type code changes between the two
// checks, so the code alone must select which of them is read.
TEST(ValueToText, TextTypeIgnoresPayloadAndNumericTypeIgnoresText) {
    char text[] = "abc";
    EQVARIENT value = textValue(kText, text);
    value.payload.asInt32 = 99;
    EXPECT_EQ(valueToText(&value), "abc");
    value.type = kInt32;
    EXPECT_EQ(valueToText(&value), "        99");
}

// valueToNumber stands for std::stod of valueToText's text: compared bit for bit (so a
// negative zero must stay negative) over values chosen where printing and reading differ
// most easily, and a large random sample.
TEST(ValueToNumber, IsWhatStodReadsFromTheText) {
    std::vector<EQVARIENT> values;
    // Adds the value as a double and, if it stays finite when narrowed, as a float too. 1e300 is
    // beyond float's range and goes in as a double only.
    const auto addDouble = [&](double x) {
        values.push_back(valueOf(kDouble, &Payload::asDouble, x));
        if (std::isfinite(static_cast<float>(x))) {
            values.push_back(valueOf(kFloat, &Payload::asFloat, static_cast<float>(x)));
        }
    };
    for (double x : {0.0, -0.0, -0.0004, 0.0005, 0.0015, 2.675, 1234.56789, 0.0625, 0.1875, -0.0625,
                     1e15 + 0.0625, 9007199254740993.0, 1e20, 1e300, DBL_MAX, -DBL_MAX, DBL_MIN,
                     std::numeric_limits<double>::denorm_min()}) {
        addDouble(x);
    }
    // 9007199254740993 is 2^53 + 1, which no double can hold. Its text is exact, so std::stod
    // rounds it to 9007199254740992, and the direct conversion must round the same way.
    for (int64_t n : {INT64_MIN, INT64_MAX, int64_t{9007199254740993}, int64_t{-9007199254740993}})
        values.push_back(valueOf(kInt64, &Payload::asInt64, n));
    values.push_back(valueOf(kUInt64, &Payload::asUInt64, UINT64_MAX));
    values.push_back(valueOf(kInt32, &Payload::asInt32, INT32_MIN));
    values.push_back(valueOf(kUInt32, &Payload::asUInt32, UINT32_MAX));
    values.push_back(valueOf(kInt16, &Payload::asInt16, INT16_MIN));
    values.push_back(valueOf(kUInt16, &Payload::asUInt16, UINT16_MAX));

    // The fixed seed gives the same sample on every run, so a mismatch can be reproduced.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 50000; ++i) {
        const uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        // Random bits spread the exponents over the type's whole range. Infinities and NaNs are
        // left out because the comparison below is bitwise, and a NaN's printed text need not
        // preserve all its bits.
        if (std::isfinite(any)) values.push_back(valueOf(kDouble, &Payload::asDouble, any));
        float anyFloat;
        const auto floatBits = static_cast<uint32_t>(bits >> 32);
        std::memcpy(&anyFloat, &floatBits, sizeof anyFloat);
        if (std::isfinite(anyFloat)) values.push_back(valueOf(kFloat, &Payload::asFloat, anyFloat));
        // A price of up to eight integer digits, and an exact tie: the only doubles halfway
        // between two thousandths are the odd sixteenths.
        addDouble(std::ldexp(static_cast<double>(random() >> 11), -53) *
                  std::pow(10.0, static_cast<double>(random() % 9)));
        // The shift leaves 44 bits, so the odd numerator stays below 2^45 and the division by 16
        // is exact: the tie is not lost to rounding. For example 3 / 16 = 0.1875, which is 187.5
        // thousandths.
        addDouble(static_cast<double>(2 * static_cast<int64_t>(random() >> 20) + 1) / 16.0);
        // Next to a halfway point between two thousandths, of any size: where the product
        // x * 1000 itself rounds to the halfway point.
        const double halfway =
            (static_cast<double>(random() >> (11 + random() % 53)) + 0.5) / 1000.0;
        // The shift of 11 to 63 leaves between 53 bits and 1, hence the range of sizes. An integer
        // of 1 gives 0.0015: the neighbour below must round to 0.001, and the one above, negated
        // here, to -0.002.
        addDouble(halfway);
        addDouble(std::nextafter(halfway, 0.0));
        addDouble(-std::nextafter(halfway, HUGE_VAL));
        values.push_back(valueOf(kInt64, &Payload::asInt64, static_cast<int64_t>(random())));
        values.push_back(valueOf(kUInt64, &Payload::asUInt64, random()));
    }

    int mismatches = 0;
    for (const EQVARIENT& value : values) {
        // This cannot throw for the finite values collected here: with three decimals the smallest
        // non-zero text is 0.001, far from underflow, and DBL_MAX is printed with all its digits
        // and reads back as itself.
        const double expected = std::stod(valueToText(&value));
        const double actual = valueToNumber(value);
        // The counter is raised only when the bits differ, and it goes on counting after the fifth
        // report, so the final check gives the full total without flooding the log.
        if (std::memcmp(&expected, &actual, sizeof actual) != 0 && ++mismatches <= 5) {
            ADD_FAILURE() << "type " << value.type << ", text \"" << valueToText(&value)
                          << "\": " << actual << " instead of " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
}

TEST(ValueToNumber, OtherTypesAreReadFromTheirText) {
    char partly[] = "12.5abc";
    char none[] = "abc";
    EXPECT_EQ(valueToNumber(textValue(kText, partly)), 12.5);
    // The character is read as a digit, not as its code: '7' gives 7, not 55.
    EXPECT_EQ(valueToNumber(valueOf(kChar, &Payload::asChar, '7')), 7.0);
    EXPECT_EQ(valueToNumber(valueOf(kDouble, &Payload::asDouble, -HUGE_VAL)), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(valueToNumber(
        valueOf(kDouble, &Payload::asDouble, std::numeric_limits<double>::quiet_NaN()))));
    // No number starts these texts: "abc", the "--" of an empty value and the "true" of a bool all
    // make the conversion throw, where a text such as "12.5abc" gives its leading number.
    EXPECT_THROW(valueToNumber(textValue(kText, none)), std::invalid_argument);
    EXPECT_THROW(valueToNumber(valueOf(kEmpty, &Payload::asInt64, int64_t{1})),
                 std::invalid_argument);
    EXPECT_THROW(valueToNumber(valueOf(kBool, &Payload::asBool, 1)), std::invalid_argument);
}

// What a conversion gave: the result's bits, or the exception it threw.
template <class Conversion>
std::string outcome(Conversion conversion) {
    try {
        const double result = conversion();
        uint64_t bits = 0;
        std::memcpy(&bits, &result, sizeof bits);
        // As text, the bits of two identical NaNs compare equal and those of 0.0 and -0.0 differ,
        // the reverse of what == on doubles would say. Digits alone can't be confused with an
        // exception's name.
        return std::to_string(bits);
    } catch (const std::invalid_argument&) {
        return "invalid_argument";
    } catch (const std::out_of_range&) {
        return "out_of_range";
    }
}

// Numbers are written and read as in the "C" locale whatever locale the host has set: the
// texts are printf's and the numbers std::stod's in "C", and the same under a locale whose
// decimal separator is a comma.
TEST(ValueText, NumbersAreTheCLocaleOnesUnderAnyLocale) {
    std::vector<EQVARIENT> numbers;
    for (double x :
         {0.0, -0.0, -0.0004, 0.0005, 0.0015, 2.675, 1234.56789, -98765.4321, 1e20, -1e300, DBL_MAX,
          DBL_MIN, HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN()}) {
        numbers.push_back(valueOf(kDouble, &Payload::asDouble, x));
        // No finite filter here: -1e300 narrows to minus infinity, which has to be printed and
        // read alike under both locales.
        numbers.push_back(valueOf(kFloat, &Payload::asFloat, static_cast<float>(x)));
    }
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        numbers.push_back(valueOf(kDouble, &Payload::asDouble, any));
        numbers.push_back(valueOf(kDouble, &Payload::asDouble,
                                  static_cast<double>(random() % 100000000) / 1000.0));
    }
    // Texts as a vendor might send them, and what strtod makes of the rest of its grammar
    // (sign, white space, exponent, hexadecimal, infinity, NaN, a stop at the first
    // character that is not part of the number, range). Not among them: a NaN with a
    // payload, which the C libraries read differently, and a text naming a subnormal
    // exactly.
    // clang-format off
    std::vector<std::string> texts{
        "12.5", "  12.500", "\t\n\v\f\r7", "+3", "-0", "-0.000", "1234.568", "0.1", ".5", "5.",
        "1e5", "1E-5", "2.5e+3", "1e", "1e+", "12.5abc", "1,5", "12,500", "9007199254740993",
        "123456789012345678901234567890", "1.7976931348623157e308", "2.2250738585072014e-308",
        "0x1.8p1", "0X1P3", "0x", "0xg", "0x.8", "0x-1", "inf", "-Infinity", "INFx", "nan", "-NaN",
        "--5", "+-5", "-+5", "", " ", "--", ".", "e5", "abc",
        "1e400", "-1e400", "1.7976931348623159e308", "1e-400", "1e-310", "4.9e-324",
        "2.2250738585072011e-308"};
    // clang-format on
    std::vector<char*> textPointers;
    // The pointers are taken once the vector is complete. Adding or changing a text later could
    // move its characters and leave a pointer dangling.
    for (std::string& text : texts) textPointers.push_back(text.data());

    std::vector<std::string> printed;
    std::vector<std::string> read;
    std::vector<std::string> readFromTexts;
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    for (const EQVARIENT& value : numbers) {
        // The longest text is that of -DBL_MAX: a sign, 309 digits, the point, three decimals and
        // the terminator, 315 bytes.
        char expected[400];
        if (value.type == kDouble)
            std::snprintf(expected, sizeof expected, "%14.3lf", value.payload.asDouble);
        else
            std::snprintf(expected, sizeof expected, "%10.3f",
                          static_cast<double>(value.payload.asFloat));
        EXPECT_EQ(valueToText(&value), expected);
        printed.push_back(expected);
        // Kept as valueToNumber's own result under "C", to be compared with its result under the
        // comma locale.
        read.push_back(outcome([&] { return valueToNumber(value); }));
    }
    for (char* text : textPointers) {
        // std::stod may throw for these texts, so its exception is recorded as an outcome too, and
        // valueToNumber must throw the same kind.
        const std::string stod = outcome([&] { return std::stod(text); });
        EXPECT_EQ(outcome([&] { return valueToNumber(textValue(kText, text)); }), stod)
            << "text \"" << text << "\"";
        readFromTexts.push_back(stod);
    }

    // Must come after the loops above: snprintf and std::stod follow the current locale, so here
    // they would write 1234,568 and read "12.5" as 12. From this point only the recorded results
    // serve as expectations.
    const tessal::testing::CommaDecimalLocale comma;
    ASSERT_EQ(comma.problem(), "");
    // `printed` and `read` were filled in the order of `numbers`, so one index pairs all three.
    for (size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(valueToText(&numbers[i]), printed[i]);
        EXPECT_EQ(outcome([&] { return valueToNumber(numbers[i]); }), read[i]) << printed[i];
    }
    // "12.5" must still give 12.5, and "1,5" must still stop at the comma and give 1.
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(outcome([&] { return valueToNumber(textValue(kText, textPointers[i])); }),
                  readFromTexts[i])
            << "text \"" << texts[i] << "\"";
    }
}

}  // namespace
}  // namespace tessal::binding
