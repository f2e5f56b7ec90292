#include "platform/host.h"

#include <iostream>

namespace tessal::host {

void Library::unload() {
    if (handle_ != nullptr) platform::unloadLibrary(handle_);
    handle_ = nullptr;
}

Capture::Capture(std::FILE* stream) : file_(temporaryFile()) {
    if (file_ == nullptr) return;
    // What the C++ streams hold goes out before the redirect, where it was meant to go.
    std::cout.flush();
    std::cerr.flush();
    redirect_.emplace(stream, file_);
}

std::string Capture::finish() {
    if (file_ == nullptr) return {};
    std::cout.flush();
    std::cerr.flush();
    redirect_.reset();
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
        text.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

}  // namespace tessal::host
