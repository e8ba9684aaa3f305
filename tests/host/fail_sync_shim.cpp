// Preloaded by the save tests: fsync and fdatasync fail with EIO for every
// open file whose path contains the text of TORVEK_FAIL_SYNC, as a disk
// that loses a write does.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool failsFor(int fd) {
    const char* marker = std::getenv("TORVEK_FAIL_SYNC");
    if (!marker || !*marker) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n < 0) return false;
    path[n] = '\0';
    return std::strstr(path, marker) != nullptr;
}

using SyncFunction = int (*)(int);

SyncFunction next(const char* name) {
    return reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    if (failsFor(fd)) {
        errno = EIO;
        return -1;
    }
    static const SyncFunction real = next("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    if (failsFor(fd)) {
        errno = EIO;
        return -1;
    }
    static const SyncFunction real = next("fdatasync");
    return real(fd);
}
