#pragma once

// What the libraries of one process share without exporting anything: a publication under
// a name, which the first library of the process to publish makes and every later one
// reads. The adapter and the C interface library each carry the library's layers, so each
// would otherwise keep its own state of the one vendor library that the process loads.

#include <string>

namespace tessal::platform {

// What a library of this process published: an address in the process, the tag that says
// what lies there, and the file of the library that published it.
struct Publication {
    void* address = nullptr;
    std::string tag;
    std::string library;
};

// Publishes `address` with `tag` (no blanks) under `name` (letters, digits and '_') for the
// rest of this process, unless a library of the process published under `name` first;
// returns the publication that holds, this one or the first. Atomic between the libraries
// and threads of the process. A child forked after it keeps it, as it keeps the memory it
// points into; a program the process executes or starts never sees it. Where the system
// cannot hold it (no memory; on Windows, no mutex of the process's name, or one held for
// ten seconds), this library's own publication is returned, unshared.
Publication publishOnce(const char* name, void* address, const std::string& tag);

// The file of the library (or program) that holds this code, as the system loaded it;
// empty when it cannot be told.
std::string thisLibraryFile();

}  // namespace tessal::platform
