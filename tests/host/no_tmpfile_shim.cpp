// Preloaded by the save tests: a file system without unnamed files, where
// openat(..., O_TMPFILE) fails with EOPNOTSUPP, so that a save makes its
// new file under a temporary name (".torvek-<random>.tmp") from the start,
// and another user watching the folder sees it appear. With
// TORVEK_HOLD_UNTIL set to a path, the saver is also held back right after
// it made that file, until the path exists: a slow saver, which the other
// user outruns every time.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool isTemporary(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const std::size_t length = std::strlen(name);
    return std::strncmp(name, ".torvek-", 8) == 0 && length > 4 &&
           std::strcmp(name + length - 4, ".tmp") == 0;
}

// Waits for the path, ten seconds at most.
void holdUntil(const char* path) {
    const timespec step{0, 1000000};
    for (int i = 0; i < 10000 && ::access(path, F_OK) != 0; ++i) ::nanosleep(&step, nullptr);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Openat = int (*)(int, const char*, int, ...);
    static const auto next = reinterpret_cast<Openat>(::dlsym(RTLD_NEXT, "openat"));
    const int fd = next(folder, path, flags, mode);
    const char* hold = std::getenv("TORVEK_HOLD_UNTIL");
    if (fd >= 0 && (flags & O_CREAT) != 0 && hold && *hold && isTemporary(path)) {
        const int saved = errno;
        holdUntil(hold);
        errno = saved;
    }
    return fd;
}
