#include "tools/tessal/capture.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/host.h"
#include "sim/names.h"

namespace tessal::tool {
namespace {

// Moves the lines of `errors` that start with "tessal " to `vendorLines`, the others to
// `messages`.
void sortErrorLines(const std::string& errors, Captured& captured) {
    for (std::size_t start = 0; start < errors.size();) {
        const std::size_t end = std::min(errors.find('\n', start), errors.size() - 1) + 1;
        const std::string line = errors.substr(start, end - start);
        (line.rfind(sim::messages::kLinePrefix, 0) == 0 ? captured.vendorLines
                                                        : captured.messages) += line;
        start = end;
    }
}

}  // namespace

Captured capture(const PreparedCall& prepared, const AdapterExports& exports, VendorLogin login) {
    Captured captured;
    const ExportCall call = [&](const std::function<int()>& body) {
        host::Capture output(stdout);
        host::Capture errors(stderr);
        std::FILE* nothing = host::nullDevice("rb");
        std::optional<host::Redirect> input;
        if (nothing != nullptr) {
            input.emplace(stdin, nothing);  // which holds its own copy of the descriptor
            std::fclose(nothing);
        }
        const int status = body();
        const std::string errorLines = errors.finish();
        captured.messages += output.finish();
        sortErrorLines(errorLines, captured);
        input.reset();
        return status;
    };
    // The login is passed to the adapter only, never shown.
    const CommandContext context{exports, std::move(login), call};
    captured.outcome = prepared.call(context);
    return captured;
}

}  // namespace tessal::tool
