#pragma once

// A tiny tmpfs of a test's own on one of its folders, for a disk that is
// full or read-only for real; unmounted when it goes, also when a check
// fails. Only root can mount: a test asks mounted() and skips otherwise.
// Plain C++ and Linux system calls, for the GoogleTest and the Qt tests.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace torvek::testing {

class TmpfsMount {
public:
    // `options` as for mount -o, e.g. "size=256k" or "size=64k,mode=0777".
    TmpfsMount(std::string folder, const std::string& options) : folder_(std::move(folder)) {
        mounted_ =
            ::geteuid() == 0 && ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }

    // Read-only from now on, with what it holds.
    bool remountReadOnly() {
        return mounted_ &&
               ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Fills it with one file, `name`, up to the last byte but `room`.
    bool fill(const std::string& name = "filler", off_t room = 0) {
        if (!mounted_) return false;
        const std::string path = folder_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const bool done = size >= room && (room == 0 || ::ftruncate(fd, size - room) == 0);
        ::close(fd);
        return done;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

}  // namespace torvek::testing
