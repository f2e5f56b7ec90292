#pragma once

// What the recorder needs of the operating system: the real vendor library, loaded by its
// full path beside the recorder that answers to the same name.

#include <string>

namespace tessal::recorder::os {

// Loads the library file at the full path `path` as a copy of its own, never the library
// already loaded under its name (the recorder); null with `error` set on failure.
void* loadByPath(const std::string& path, std::string& error);
void* entryPoint(void* library, const char* name);
void unload(void* library);

// Makes a later load by the vendor's name find the recorder, not the real vendor library
// loaded beside it. Wine gives the module of that name it looked up last: the real vendor
// library once its entry points are bound.
void preferRecorder();

bool isFullPath(const std::string& path);

}  // namespace tessal::recorder::os
