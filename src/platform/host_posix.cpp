/*
 * Does the host programs' system work through the dynamic loader and POSIX descriptor calls.
 * Library questions are answered with RTLD_NOLOAD, which finds a library only if it is already in
 * the process but still adds a load that has to be closed or deliberately left. The descriptors
 * functions are the thin layer under Redirect, which saves, replaces and restores a stream's
 * descriptor through them. AppendFile holds one descriptor, with -1 standing for not open.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host.h"
#include "platform/host_descriptors.h"

namespace tessal::host {

platform::LibraryHandle loadLibrary(const std::string& fileOrPath, std::string* error) {
    platform::LibraryHandle library = platform::loadLibrary(fileOrPath.c_str());
    // Asked for right after the failed load, because dlerror reports only the latest failure and
    // forgets it once read.
    if (library == nullptr && error != nullptr) *error = platform::lastLoadFailure();
    return library;
}

std::string Library::file() const {
    link_map* map = nullptr;
    if (handle_ == nullptr || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return {};
    return map->l_name;
}

bool isLoaded(const char* fileName) {
    void* library = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
    if (library != nullptr) dlclose(library);  // the load just taken
    return library != nullptr;
}

int unloadEveryLoad(const char* fileName) {
    int loads = 0;
    // With two loads outstanding, the first round goes 3, 2, 1 and the second 2, 1, 0; the next
    // dlopen finds nothing and the result is 2.
    while (void* library = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(library);  // the load just taken
        // One made before; a library the system keeps loaded regardless ends the loop.
        if (dlclose(library) != 0) break;
        ++loads;
    }
    return loads;
}

std::FILE* temporaryFile() { return std::tmpfile(); }

std::FILE* nullDevice(const char* mode) { return std::fopen("/dev/null", mode); }

std::string programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

void setEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

namespace descriptors {

int of(std::FILE* stream) { return fileno(stream); }
int duplicate(int descriptor) { return dup(descriptor); }
// dup2 keeps the number `onto`, so a FILE already built on it follows the new target without being
// reopened.
void duplicateOnto(int descriptor, int onto) { dup2(descriptor, onto); }
void passBytesAsTheyAre(int) {}  // POSIX never translates line ends
void close(int descriptor) { ::close(descriptor); }
std::FILE* openStream(int descriptor, const char* mode) { return fdopen(descriptor, mode); }

}  // namespace descriptors

// The handle is dropped on purpose: with nobody to close it, this load keeps the library's count
// above zero.
void holdLibraryOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr)
        static_cast<void>(dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD));
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

AppendFile::AppendFile(const std::string& path, std::string& error) : descriptor_(-1) {
    // Without blocking: opening a FIFO to write would wait for a reader for ever.
    descriptor_ = ::open(path.c_str(),
                         O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return;
    }
    // Checks the open descriptor, not the path, so the answer is about the very file that will be
    // written.
    struct stat status {};
    if (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "it is no regular file";
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

AppendFile::~AppendFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool AppendFile::open() const { return descriptor_ >= 0; }

std::string AppendFile::start(std::size_t size) const {
    std::string bytes(size, '\0');
    // Reads from offset 0 whatever was appended before; asking 100 bytes of a 40-byte file gives
    // 40, and a failed read gives an empty string.
    const ssize_t read = pread(descriptor_, bytes.data(), size, 0);
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return bytes;
}

bool AppendFile::append(const std::string& bytes, std::string& error) {
    // A short write is not continued, since another process's line could already follow the first
    // part.
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written == static_cast<ssize_t>(bytes.size())) return true;
    error = written < 0 ? std::strerror(errno) : "the file took only part of a line";
    return false;
}

}  // namespace tessal::host
