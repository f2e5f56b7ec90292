#pragma once

// The tool's help texts beyond what the rows say of themselves.

#include <string>

namespace tessal::tool {

// `tessal --help`: what the tool does, its commands and global options (from their rows),
// how dates and codes are written, and the exit statuses (from their table).
std::string toolHelpText();

// The options command's description, naming the underlyings the C interface library of this
// build lists: made when the help is shown, so that no other run loads that library for it.
std::string optionsDescription();

}  // namespace tessal::tool
