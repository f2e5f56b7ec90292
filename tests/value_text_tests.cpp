#include "vendor/value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace tessal::vendor {
namespace {

using Payload = decltype(EQVARIENT::payload);

// A value of `type` whose payload holds `content` in `member`; the rest stays zero.
template <typename T>
EQVARIENT valueOf(int32_t type, T Payload::*member, std::common_type_t<T> content) {
    EQVARIENT value{};
    value.type = type;
    value.payload.*member = content;
    return value;
}

EQVARIENT textValue(int32_t type, char* text) {
    EQVARIENT value{};
    value.type = type;
    value.text.text = text;
    if (text != nullptr) {
        value.text.length = static_cast<int32_t>(std::char_traits<char>::length(text));
    }
    return value;
}

struct Case {
    const char* label;
    EQVARIENT value;
    std::string expected;
};

TEST(ValueToText, FormatsThePayloadAsItsTypeCodeSays) {
    const Case cases[] = {
        {"empty ignores its payload", valueOf(kEmpty, &Payload::asInt64, int64_t{12345}),
         "        --"},
        {"char", valueOf(kChar, &Payload::asChar, 'A'), "A"},
        {"char zero ends the text at once", valueOf(kChar, &Payload::asChar, 0), ""},
        {"char GBK lead byte", valueOf(kChar, &Payload::asChar, static_cast<int8_t>(0xC8)),
         "\xC8"},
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

TEST(ValueToText, TextTypeIgnoresPayloadAndNumericTypeIgnoresText) {
    char text[] = "abc";
    EQVARIENT value = textValue(kText, text);
    value.payload.asInt32 = 99;
    EXPECT_EQ(valueToText(&value), "abc");
    value.type = kInt32;
    EXPECT_EQ(valueToText(&value), "        99");
}

}  // namespace
}  // namespace tessal::vendor
