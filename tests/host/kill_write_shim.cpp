// Preloaded by the save tests: the first write into a chosen file, or into
// any other regular file, writes half its bytes and then kills the process,
// as a kill -9 or a power cut in the middle of a save would.
//   TORVEK_KILL_FILE     the chosen file, known by its inode whatever name
//                        it is written under
//   TORVEK_KILL_WRITING  "file" for a write into it, "other" for a write
//                        into any other regular file (a copy, a new file)

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

bool killsIn(int fd) {
    const char* file = std::getenv("TORVEK_KILL_FILE");
    const char* writing = std::getenv("TORVEK_KILL_WRITING");
    if (!file || !writing) return false;
    struct stat written {};
    if (::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode)) return false;
    struct stat chosen {};
    const bool same = ::stat(file, &chosen) == 0 && chosen.st_dev == written.st_dev &&
                      chosen.st_ino == written.st_ino;
    return std::strcmp(writing, "file") == 0 ? same : !same;
}

[[noreturn]] void die() {
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

using Write = ssize_t (*)(int, const void*, size_t);
using PositionedWrite = ssize_t (*)(int, const void*, size_t, off_t);

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
    static const Write real = next<Write>("write");
    if (!killsIn(fd)) return real(fd, bytes, size);
    real(fd, bytes, size / 2);
    die();
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t at) {
    static const PositionedWrite real = next<PositionedWrite>("pwrite");
    if (!killsIn(fd)) return real(fd, bytes, size, at);
    real(fd, bytes, size / 2, at);
    die();
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t at) {
    static const PositionedWrite real = next<PositionedWrite>("pwrite64");
    if (!killsIn(fd)) return real(fd, bytes, size, at);
    real(fd, bytes, size / 2, at);
    die();
}
