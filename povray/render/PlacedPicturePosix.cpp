/*
 * Reads a finished picture and tells where it lies now, starting from a descriptor of its folder
 * instead of a stored path. Both read and picture look the name up relative to that descriptor and
 * compare what they find with the device and inode given at construction, so another file put
 * under the same name is reported as replaced. The folder's path is asked of the kernel on each
 * call, which lets it follow a folder that was moved. The methods change no member.
 */
#include "povray/render/PlacedPicturePosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

namespace torvek {
namespace {

using Problem = PlacedPicture::Problem;

class PlacedPicturePosix : public PlacedPicture {
public:
    PlacedPicturePosix(UniqueFd folder, std::string name, std::uint64_t device, std::uint64_t inode)
        : folder_(std::move(folder)), name_(std::move(name)), device_(device), inode_(inode) {}

    Bytes read(std::size_t most) const override {
        Bytes bytes;
        // Non-blocking, so that a FIFO or a device under the name answers at
        // once; it is then refused unread.
        const UniqueFd file(::openat(folder_.get(), name_.c_str(),
                                     O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (!file) {
            // With O_NOFOLLOW, a symbolic link under the name fails with ELOOP, so it counts as
            // another file in the picture's place.
            bytes.problem = errno == ENOENT || errno == ENOTDIR ? Problem::Gone
                            : errno == ELOOP                    ? Problem::Replaced
                                                                : Problem::Unreadable;
            bytes.error = errno;
            return bytes;
        }
        // The check is made on the open descriptor, not on the name, so the file that is checked
        // is the very one read below, even if the name changes hands in between.
        if (::fstat(file.get(), &status) != 0) {
            bytes.problem = Problem::Unreadable;
            bytes.error = errno;
            return bytes;
        }
        if (!isThePicture(status)) {
            bytes.problem = Problem::Replaced;
            return bytes;
        }
        // The sign is tested before the cast, which would turn a negative size into a huge one.
        if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > most) {
            bytes.problem = Problem::TooLarge;
            return bytes;
        }
        // One byte more than it had: a picture that grows since is too large too.
        bytes.data.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t done = 0;
        while (done < bytes.data.size()) {
            // A read may give fewer bytes than asked for, so each one goes on at offset done until
            // the buffer is full or the file ends.
            const ssize_t n = ::pread(file.get(), bytes.data.data() + done,
                                      bytes.data.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                bytes.data.clear();
                bytes.problem = Problem::Unreadable;
                bytes.error = errno;
                return bytes;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done > most) {
            bytes.data.clear();
            bytes.problem = Problem::TooLarge;
            return bytes;
        }
        // Cuts off the spare byte, and more if the file has shrunk since fstat.
        bytes.data.resize(done);
        return bytes;
    }

    Place folder() const override {
        Place place;
        struct stat held {};
        if (::fstat(folder_.get(), &held) != 0) {
            place.problem = Problem::Gone;
            return place;
        }
        // The path the kernel keeps for the descriptor: the folder's as it
        // is now, wherever it was moved; it counts only while that path
        // still leads to this folder (not one removed since, nor one seen
        // from elsewhere).
        char buffer[PATH_MAX + 1];
        const std::string link = "/proc/self/fd/" + std::to_string(folder_.get());
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
        struct stat named {};
        // readlink adds no terminating null, so the path is built from n. For a removed folder the
        // kernel appends " (deleted)" to the link, which then normally leads nowhere; comparing
        // device and inode also catches another folder at that path.
        if (n <= 0 || buffer[0] != '/' ||
            ::stat(std::string(buffer, static_cast<std::size_t>(n)).c_str(), &named) != 0 ||
            named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            place.problem = Problem::Gone;
            return place;
        }
        place.path.assign(buffer, static_cast<std::size_t>(n));
        return place;
    }

    Place picture() const override {
        Place place = folder();
        if (place.problem != Problem::None) return place;
        struct stat status {};
        if (::fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // The folder's path is already filled in, and must not go out together with a problem.
            place.path.clear();
            place.problem = errno == ENOENT ? Problem::Gone : Problem::Replaced;
            return place;
        }
        if (!isThePicture(status)) {
            place.path.clear();
            place.problem = Problem::Replaced;
            return place;
        }
        // In the root folder, a.png becomes /a.png and not //a.png.
        if (place.path != "/") place.path += '/';
        place.path += name_;
        return place;
    }

private:
    // An inode number is unique only within its device, so both have to match.
    bool isThePicture(const struct stat& status) const {
        return S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_dev) == device_ &&
               static_cast<std::uint64_t>(status.st_ino) == inode_;
    }

    UniqueFd folder_;
    std::string name_;
    std::uint64_t device_;
    std::uint64_t inode_;
};

}  // namespace

std::shared_ptr<const PlacedPicture> placedPicture(UniqueFd folder, std::string name,
                                                   std::uint64_t device, std::uint64_t inode) {
    return std::make_shared<PlacedPicturePosix>(std::move(folder), std::move(name), device, inode);
}

}  // namespace torvek
