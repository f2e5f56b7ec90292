#include "platform/host.h"

#include <iostream>

#include "platform/host_descriptors.h"

namespace tessal::host {

void Library::unload() {
    if (handle_ != nullptr) platform::unloadLibrary(handle_);
    handle_ = nullptr;
}

Redirect::Redirect(std::FILE* stream, std::FILE* target)
    : Redirect(stream, descriptors::of(target)) {}

Redirect::Redirect(std::FILE* stream, int descriptor) : stream_(stream) {
    // Standard input's buffer is the program's to read on; an output stream's is flushed
    // to where it was meant to go.
    if (stream_ != stdin) std::fflush(stream_);
    std::clearerr(stream_);
    saved_ = descriptors::duplicate(descriptors::of(stream_));
    // Without a copy of the stream's descriptor it could never be put back: left alone.
    if (saved_ < 0) return;
    descriptors::duplicateOnto(descriptor, descriptors::of(stream_));
    descriptors::passBytesAsTheyAre(descriptors::of(stream_));
}

std::FILE* Redirect::original() {
    if (original_ == nullptr && saved_ >= 0)
        original_ = descriptors::openStream(descriptors::duplicate(saved_), "w");
    return original_;
}

void Redirect::restore() {
    if (saved_ < 0) return;
    if (original_ != nullptr) std::fclose(original_);
    original_ = nullptr;
    if (stream_ != stdin) std::fflush(stream_);
    std::clearerr(stream_);
    descriptors::duplicateOnto(saved_, descriptors::of(stream_));
    descriptors::close(saved_);
    saved_ = -1;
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
