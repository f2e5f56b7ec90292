#pragma once

// A host's locale with a comma as its decimal separator, set for the life of the object
// and "C" again after it: de_DE.UTF-8 on Linux (which a machine must generate: `./dev`
// does), "German" on Windows. printf and strtod follow it, so a number the library wrote or
// read through them would change under it.

#include <clocale>
#include <cstring>
#include <string>

namespace tessal::testing {

#ifdef _WIN32
inline constexpr const char* kCommaDecimalLocale = "German";
#else
inline constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";
#endif

class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        set_ = std::setlocale(LC_ALL, kCommaDecimalLocale) != nullptr;
        if (set_) separator_ = std::localeconv()->decimal_point;
    }
    ~CommaDecimalLocale() { std::setlocale(LC_ALL, "C"); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // Empty when the locale is set and writes a comma; else why not, for the failure.
    std::string problem() const {
        if (!set_)
            return std::string("the locale ") + kCommaDecimalLocale +
                   " is missing; on Linux generate it: localedef -i de_DE -f UTF-8 de_DE.UTF-8 "
                   "(./dev installs what the tests need)";
        if (separator_ != ",")
            return std::string("the locale ") + kCommaDecimalLocale + " writes \"" + separator_ +
                   "\" as its decimal separator, not a comma";
        return {};
    }

private:
    bool set_ = false;
    std::string separator_;
};

}  // namespace tessal::testing
