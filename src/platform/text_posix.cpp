#include <errno.h>
#include <iconv.h>

#include <stdexcept>

#include "platform/text.h"

namespace tessal::platform {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// One converter per call: a converter holds state, and lines come from any thread.
class Converter {
public:
    Converter() : converter_(iconv_open("UTF-8", "GBK")) {
        if (converter_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("no GBK to UTF-8 conversion on this system");
    }
    ~Converter() { iconv_close(converter_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    operator iconv_t() const { return converter_; }

private:
    iconv_t converter_;
};

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    const Converter converter;
    std::string utf8;
    utf8.reserve(gbk.size() + gbk.size() / 2);
    char* in = const_cast<char*>(gbk.data());  // iconv's signature; it only reads
    std::size_t inLeft = gbk.size();
    char buffer[256];
    // Each round converts, or skips a byte as U+FFFD, or fills the buffer: bounded by the
    // input's size.
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        utf8.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result == static_cast<std::size_t>(-1) && error != E2BIG) {
            // EILSEQ, or EINVAL for a character cut off at the end.
            utf8.append(kReplacementCharacter);
            ++in;
            --inLeft;
        }
    }
    return utf8;
}

}  // namespace tessal::platform
