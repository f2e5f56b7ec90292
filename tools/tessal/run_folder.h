#pragma once

// The folder a morning run writes into: a new one beside the folder the run is for, named
// FOLDER.incomplete-XXXXXXXX while the run lasts, which takes FOLDER's place only once the
// run is complete. A run interrupted or failed never mixes with the one before it nor looks
// complete; what a killed run left beside FOLDER the next run removes.

#include <filesystem>
#include <string>

namespace tessal::tool {

// Why a run cannot go into, or take the place of, a folder.
struct FolderRefusal {
    std::string why;
};

class RunFolder {
public:
    // Makes the new folder for `folder` (its parents when missing). Refuses a `folder` that a
    // run may not replace: a symbolic link, no folder, a folder holding anything but an
    // earlier run's files, or one that cannot be moved (a mount point; on Windows a folder
    // with a file open).
    explicit RunFolder(const std::string& folder);

    const std::filesystem::path& path() const { return incomplete_; }

    // Puts the complete run in the folder's place; the earlier run there is removed. On a
    // refusal the earlier run stays where it was, the new one in path().
    void complete();

private:
    std::filesystem::path target_;
    std::string suffix_;
    std::filesystem::path incomplete_;
};

}  // namespace tessal::tool
