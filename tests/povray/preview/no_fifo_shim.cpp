// Preloaded by the test povray_preview_renderer_no_fifo: no FIFO can be
// made, as on a file system without them (FAT, some network mounts).

#include <sys/stat.h>

#include <cerrno>

extern "C" int mkfifo(const char*, mode_t) {
    errno = EPERM;
    return -1;
}

extern "C" int mkfifoat(int, const char*, mode_t) {
    errno = EPERM;
    return -1;
}
