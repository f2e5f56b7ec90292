#include "tools/tessal/run_folder.h"

#include <cstdio>
#include <random>
#include <vector>

namespace tessal::tool {
namespace {

namespace fs = std::filesystem;

constexpr char kIncomplete[] = ".incomplete-";
constexpr char kReplaced[] = ".replaced-";  // the earlier run, moved aside for a moment
constexpr std::size_t kSuffixLength = 8;

std::string uniqueSuffix() {
    char text[kSuffixLength + 1];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(std::random_device{}()));
    return text;
}

fs::path beside(const fs::path& target, const char* kind, const std::string& suffix) {
    return target.parent_path() / (target.filename().string() + kind + suffix);
}

// Whether `name` is one that runs into `target` give the folders they leave beside it.
bool isLeftoverName(const std::string& name, const fs::path& target) {
    const std::string base = target.filename().string();
    if (name.rfind(base, 0) != 0) return false;
    const std::string rest = name.substr(base.size());
    for (const std::string kind : {kIncomplete, kReplaced}) {
        if (rest.size() == kind.size() + kSuffixLength && rest.rfind(kind, 0) == 0 &&
            rest.find_first_not_of("0123456789abcdef", kind.size()) == std::string::npos)
            return true;
    }
    return false;
}

// Whether `folder` is empty or holds an earlier run's files only: its morning.log, its CSV
// files and its run.txt, each a regular file.
bool holdsARunOnly(const fs::path& folder) {
    bool empty = true;
    bool log = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        empty = false;
        const fs::path name = entry.path().filename();
        if (!fs::is_regular_file(entry.symlink_status())) return false;
        if (name == "morning.log")
            log = true;
        else if (name != "run.txt" && name.extension() != ".csv")
            return false;
    }
    return empty || log;
}

// Removes the folders that runs killed before they ended left beside `target`.
void removeLeftovers(const fs::path& target) {
    std::vector<fs::path> leftovers;
    for (const fs::directory_entry& entry : fs::directory_iterator(target.parent_path()))
        if (fs::is_directory(entry.symlink_status()) &&
            isLeftoverName(entry.path().filename().string(), target))
            leftovers.push_back(entry.path());
    for (const fs::path& leftover : leftovers) fs::remove_all(leftover);
}

const char kNotARun[] =
    "it holds files that no morning run wrote; give a new or empty folder, or one of an "
    "earlier run";

}  // namespace

RunFolder::RunFolder(const std::string& folder) : suffix_(uniqueSuffix()) {
    try {
        target_ = fs::absolute(folder).lexically_normal();
        if (!target_.has_filename()) target_ = target_.parent_path();  // "day/"
        if (!target_.has_filename()) throw FolderRefusal{"a run cannot replace it"};
        const fs::file_status status = fs::symlink_status(target_);
        if (fs::is_symlink(status))
            throw FolderRefusal{"it is a symbolic link; give the folder it points to"};
        if (fs::exists(status)) {
            if (!fs::is_directory(status)) throw FolderRefusal{"it is no folder"};
            if (!holdsARunOnly(target_)) throw FolderRefusal{kNotARun};
            // Moved aside and back now, so that a folder that cannot be moved is refused
            // before the run rather than after it.
            const fs::path aside = beside(target_, kReplaced, suffix_);
            fs::rename(target_, aside);
            fs::rename(aside, target_);
        }
        fs::create_directories(target_.parent_path());
        removeLeftovers(target_);
        incomplete_ = beside(target_, kIncomplete, suffix_);
        if (!fs::create_directory(incomplete_))
            throw FolderRefusal{incomplete_.string() + " exists already"};
    } catch (const fs::filesystem_error& error) {
        throw FolderRefusal{error.code().message()};
    }
}

void RunFolder::complete() {
    try {
        const bool replacing = fs::exists(fs::symlink_status(target_));
        // A file put into the earlier run's folder meanwhile would go with it.
        if (replacing && (fs::is_symlink(fs::symlink_status(target_)) || !holdsARunOnly(target_)))
            throw FolderRefusal{kNotARun};
        // A folder is not renamed over another on every system: the earlier run moves aside
        // first, and comes back when the new one cannot take its place.
        const fs::path aside = beside(target_, kReplaced, suffix_);
        if (replacing) fs::rename(target_, aside);
        try {
            fs::rename(incomplete_, target_);
        } catch (const fs::filesystem_error&) {
            if (replacing) fs::rename(aside, target_);
            throw;
        }
        // Not removed (a file held open): the next run removes it.
        std::error_code ignored;
        if (replacing) fs::remove_all(aside, ignored);
    } catch (const fs::filesystem_error& error) {
        throw FolderRefusal{error.code().message()};
    }
}

}  // namespace tessal::tool
