#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

#include "UniqueFd.h"

namespace torvek {

// An in-memory file holding `pieces` one after the other, sealed so that
// nobody can change, grow or shrink it: what it holds is what was given.
// Invalid, with errno set, when there is no memory for it.
inline UniqueFd sealedCopy(std::initializer_list<std::string_view> pieces) {
    UniqueFd fd(::memfd_create("torvek scene", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return fd;
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            const ssize_t n = ::write(fd.get(), piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;
                return {};
            }
            piece.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
        0)
        return {};
    return fd;
}

// A reader of its own for the in-memory file `fd`, at its start: a file
// description of its own, so that two readers never share a position.
inline UniqueFd freshReader(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return UniqueFd(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace torvek
