#pragma once

// What the adapter writes for each connection event the vendor reports: the banner, then
// the line of the event's code. The one statement of these lines for every test.

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessal::testing {

inline constexpr char kEventBanner[] = "\r\n********obtainCallback*******\r\n";

struct EventLine {
    int32_t code;
    const char* format;  // of the code and the vendor's error text; "" writes only the banner
};

// Every code the callback knows, its neighbours, and codes no vendor sends.
inline constexpr EventLine kEventLines[] = {
    {10001009, "\r\nYour account is disconnect. err [%d] %s\r\n"},
    {10001011, "\r\nYour account is disconnect. err [%d] %s\r\n"},
    {10001021, "\r\nYour all csq subscribe have stopped. err [%d] %s\r\n"},
    {10001022, "\r\nYour all csq subscribe have stopped. err [%d] %s\r\n"},
    {10001027, "\r\nYour all csq subscribe have stopped. err [%d] %s\r\n"},
    {10001028, "\r\nYour all csq subscribe have stopped. err [%d] %s\r\n"},
    {10001024, "\r\nYour all cnq subscribe have stopped. err [%d] %s\r\n"},
    {10001025, "\r\nYour all cnq subscribe have stopped. err [%d] %s\r\n"},
    {10002009, "\r\n err [%d] %s\r\n"},
    {10002012, "\r\n err [%d] %s\r\n"},
    {10002013, "\r\n err [%d] %s\r\n"},
    {10002014, "\r\n err [%d] %s\r\n"},
    {10002015, "\r\n err [%d] %s\r\n"},
    {10002016, "\r\n err [%d] %s\r\n"},
    {10001008, ""},
    {10001010, ""},
    {10001012, ""},
    {10001020, ""},
    {10001023, ""},
    {10001026, ""},
    {10001029, ""},
    {10002008, ""},
    {10002010, ""},
    {10002011, ""},
    {10002017, ""},
    {0, ""},
    {-1, ""},
    {INT32_MIN, ""},
    {INT32_MAX, ""},
};

// What a connection event of `code` writes, with `vendorText` as the vendor's error text;
// the code must be one of the table's.
inline std::string eventOutput(int32_t code, const std::string& vendorText) {
    for (const EventLine& event : kEventLines) {
        if (event.code != code) continue;
        if (*event.format == '\0') return kEventBanner;
        char line[256];
        std::snprintf(line, sizeof line, event.format, event.code, vendorText.c_str());
        return kEventBanner + std::string(line);
    }
    return "no line listed for event " + std::to_string(code);
}

}  // namespace tessal::testing
