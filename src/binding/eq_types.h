#pragma once

// The vendor client library's record types and calling forms, declared from what this
// library reads of them. Pointer widths are those of the build; counts, type codes and
// message fields are 32 bits.

#include <cstdint>

// The calling convention of every vendor entry point and callback: the platform's default
// C convention, the same in the 32- and 64-bit builds. Change it here if a vendor build
// needs another.
#define EQ_CALL

// How a library that answers under the vendor's file name (the simulator, the recorder)
// exports an entry point under the vendor's name.
#if defined(_WIN32)
#define EQ_EXPORT __declspec(dllexport)
#else
#define EQ_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// A text: zero-terminated characters and their length.
struct EQCHAR {
    char* text;
    int32_t length;
};

// A list of texts.
struct EQCHARARRAY {
    EQCHAR* items;
    int32_t count;
};

// One value: its type code, an 8-byte payload read as the code says, and a text.
struct EQVARIENT {
    int32_t type;
    union {
        int8_t asChar;
        uint8_t asBool;
        int16_t asInt16;
        uint16_t asUInt16;
        int32_t asInt32;
        uint32_t asUInt32;
        int64_t asInt64;
        uint64_t asUInt64;
        float asFloat;
        double asDouble;
    } payload;
    EQCHAR text;
};

struct EQVARIENTARRAY {
    EQVARIENT* items;
    int32_t count;
};

// A query result: code, indicator and date lists, then the values with the date
// outermost: value (d * codes + c) * indicators + k.
struct EQDATA {
    EQCHARARRAY codes;
    EQCHARARRAY indicators;
    EQCHARARRAY dates;
    EQVARIENTARRAY values;
};

// Login record: two zero-terminated fields.
struct EQLOGININFO {
    char userName[255];
    char password[255];
};

// A connection-event message: five 32-bit fields. Only the second, third and fifth are
// read: a connection event has kind 0 and channel 0, and carries its code in the third.
struct EQMSG {
    int32_t version;
    int32_t kind;
    int32_t eventCode;
    int32_t requestId;
    int32_t channel;
};

typedef int(EQ_CALL* EQCallback)(const EQMSG* message, void* userData);
typedef int(EQ_CALL* EQLogCallback)(const char* text);

}  // extern "C"

namespace tessal::binding {

// Type codes of a value's payload.
enum ValueType : int32_t {
    kEmpty = 0,
    kChar = 1,
    kByte = 2,
    kBool = 3,
    kInt16 = 4,
    kUInt16 = 5,
    kInt32 = 6,
    kUInt32 = 7,
    kInt64 = 8,
    kUInt64 = 9,
    kFloat = 10,
    kDouble = 11,
    kByteArray = 12,
    kText = 13,
    kWideText = 14,
};

}  // namespace tessal::binding

static_assert(sizeof(EQLOGININFO) == 510, "the login record is two 255-byte fields");
static_assert(sizeof(EQVARIENT{}.payload) == 8, "a value's payload is 8 bytes");
