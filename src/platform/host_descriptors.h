#pragma once

// The C runtime's descriptor calls that the host layer's redirects are made of, under one
// set of names: the POSIX ones on Linux, the underscored ones on Windows.

#include <cstdio>

namespace tessal::host::descriptors {

int of(std::FILE* stream);
int duplicate(int descriptor);
// `onto` becomes a duplicate of `descriptor`, with its mode.
void duplicateOnto(int descriptor, int onto);
// Bytes written pass as they are, not with the C runtime's text-mode "\r\n" for "\n".
void passBytesAsTheyAre(int descriptor);
void close(int descriptor);
std::FILE* openStream(int descriptor, const char* mode);

}  // namespace tessal::host::descriptors
