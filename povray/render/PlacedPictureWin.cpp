/*
 * Reads a finished picture and tells where it lies now, from a stored folder path and file name.
 * No handle is kept between calls: read and picture each open the path afresh and compare volume
 * serial number and file index with the values given at construction, so another file under the
 * same name is reported as replaced. Paths are held as UTF-16 and turned into UTF-8 only for the
 * places handed out.
 */
#include "povray/render/PlacedPictureWin.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <utility>

namespace torvek {
namespace {

using Problem = PlacedPicture::Problem;

// The first conversion only measures and the second fills the string. The length is passed
// explicitly, so no terminating null is counted: a single "é" is one UTF-16 unit and gives 2
// bytes. Empty text returns early because the API rejects a length of 0.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                            size, nullptr, nullptr);
    return bytes;
}

class PlacedPictureWin : public PlacedPicture {
public:
    PlacedPictureWin(std::wstring folder, std::wstring name, std::uint64_t volume,
                     std::uint64_t file)
        : folder_(std::move(folder)), name_(std::move(name)), volume_(volume), file_(file) {}

    Bytes read(std::size_t most) const override {
        Bytes bytes;
        // Never through a link or a junction, and only a file on disk.
        const HANDLE file = CreateFileW(
            path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Fetched before any other call can overwrite it. Only a missing file or path counts
            // as gone; a file locked by another program, for one, is unreadable.
            const DWORD error = GetLastError();
            bytes.problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                ? Problem::Gone
                                : Problem::Unreadable;
            bytes.error = static_cast<int>(error);
            return bytes;
        }
        BY_HANDLE_FILE_INFORMATION information{};
        // The order matters: isThePicture may look at the information only once
        // GetFileInformationByHandle has filled it in.
        if (GetFileType(file) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(file, &information) || !isThePicture(information)) {
            bytes.problem = Problem::Replaced;
        } else {
            // The size comes in two 32-bit halves; high 1 and low 0 make 4294967296 bytes.
            const std::uint64_t size =
                (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                information.nFileSizeLow;
            if (size > most) {
                bytes.problem = Problem::TooLarge;
            } else {
                bytes.data.resize(static_cast<std::size_t>(size));
                std::size_t done = 0;
                while (done < bytes.data.size()) {
                    DWORD got = 0;
                    // ReadFile counts in 32 bits, so a request is held to 1 MiB; a picture of 2.5
                    // MiB takes at least three.
                    if (!ReadFile(file, bytes.data.data() + done,
                                  static_cast<DWORD>(
                                      std::min<std::size_t>(bytes.data.size() - done, 1 << 20)),
                                  &got, nullptr)) {
                        bytes.problem = Problem::Unreadable;
                        bytes.error = static_cast<int>(GetLastError());
                        break;
                    }
                    // Success with no bytes means the end of the file, which comes early if it has
                    // shrunk since its size was taken.
                    if (got == 0) break;
                    done += got;
                }
                // After a failed read the part already fetched is dropped, so data never comes
                // with a problem.
                bytes.data.resize(bytes.problem == Problem::None ? done : 0);
            }
        }
        // The branches above set a problem or break instead of returning, so that the handle is
        // closed here on each way out.
        CloseHandle(file);
        return bytes;
    }

    // Goes by the stored path, so a folder that was moved or renamed counts as gone.
    Place folder() const override {
        const DWORD attributes = GetFileAttributesW(folder_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return {{}, Problem::Gone};
        return {utf8(folder_), Problem::None};
    }

    Place picture() const override {
        Place place = folder();
        if (place.problem != Problem::None) return place;
        // Asks for the attributes alone, as the contents are not needed to compare identities. Any
        // failure to open counts as gone here, unlike in read.
        const HANDLE file =
            CreateFileW(path().c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {{}, Problem::Gone};
        BY_HANDLE_FILE_INFORMATION information{};
        const bool same = GetFileType(file) == FILE_TYPE_DISK &&
                          GetFileInformationByHandle(file, &information) &&
                          isThePicture(information);
        CloseHandle(file);
        if (!same) return {{}, Problem::Replaced};
        return {utf8(path()), Problem::None};
    }

private:
    std::wstring path() const {
        if (!folder_.empty() && (folder_.back() == L'\\' || folder_.back() == L'/'))
            return folder_ + name_;
        return folder_ + L'\\' + name_;
    }
    // The file index also comes in halves: high 2 and low 5 make 8589934597. It is unique only
    // within a volume, hence the serial number. Links are opened as themselves, so their reparse
    // attribute shows here and rules them out.
    bool isThePicture(const BY_HANDLE_FILE_INFORMATION& information) const {
        const std::uint64_t index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                                    information.nFileIndexLow;
        return !(information.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
               information.dwVolumeSerialNumber == volume_ && index == file_;
    }

    std::wstring folder_;
    std::wstring name_;
    std::uint64_t volume_;
    std::uint64_t file_;
};

}  // namespace

std::shared_ptr<const PlacedPicture> placedPicture(std::wstring folder, std::wstring name,
                                                   std::uint64_t volume, std::uint64_t file) {
    return std::make_shared<PlacedPictureWin>(std::move(folder), std::move(name), volume, file);
}

}  // namespace torvek
