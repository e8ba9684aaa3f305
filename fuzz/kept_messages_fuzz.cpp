// What the keeper keeps of povray's messages, given in pieces of any size:
// everything when it fits, else the first kHead bytes, a line that counts
// what was left out, and the end from its first whole line; the same
// however the messages came.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "povray/keeper/KeptMessages.h"

using torvek::KeptMessages;
using torvek::fuzz::check;

namespace {

// What KeptMessages promises to leave of `all`.
std::string expectedKept(const std::string& all) {
    if (all.size() <= KeptMessages::kHead + KeptMessages::kTail) return all;
    std::string kept = all.substr(0, KeptMessages::kHead);
    std::string tail = all.substr(all.size() - KeptMessages::kTail);
    std::size_t leftOut = all.size() - KeptMessages::kHead - KeptMessages::kTail;
    if (const auto lineEnd = tail.find('\n'); lineEnd != std::string::npos) {
        leftOut += lineEnd + 1;
        tail.erase(0, lineEnd + 1);
    }
    if (kept.back() != '\n') kept += '\n';
    return kept + torvek::leftOutLine(leftOut) + tail;
}

std::string contents(int fd) {
    std::string bytes;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvek::fuzz::Input input(data, size);
    // The input repeated up to a length around the limits, so that short
    // inputs reach the cut: nothing left out, a little, a lot.
    const std::size_t lengths[] = {0, KeptMessages::kHead + KeptMessages::kTail - 1024,
                                   KeptMessages::kHead + KeptMessages::kTail * 3 / 2,
                                   KeptMessages::kHead + 3 * KeptMessages::kTail};
    const std::size_t length = lengths[input.take(std::size(lengths))] + input.take(256) * 8;
    const std::size_t piece = (input.take(256) + 1) * (input.take(2) ? 1 : 1024);
    const std::string_view unit = input.rest();
    std::string all(unit);
    if (!unit.empty() && all.size() < length) {
        all.reserve(length);
        while (all.size() < length) all.append(unit.substr(0, length - all.size()));
    }

    // At most a few thousand pieces, cut at odd places: a byte at a time
    // through the whole head would spend the run in write().
    const std::size_t pieceSize = std::max(piece, all.size() / 4093 + 1);

    const int fd = ::memfd_create("kept", MFD_CLOEXEC);
    check(fd >= 0, "a memory file");
    KeptMessages kept(fd);
    for (std::size_t at = 0; at < all.size(); at += pieceSize)
        kept.add(all.data() + at, std::min(pieceSize, all.size() - at));
    kept.finish();
    const std::string written = contents(fd);
    ::close(fd);
    check(written == expectedKept(all), "what is kept is the start, a line and the end");
    check(written.size() <= KeptMessages::kHead + KeptMessages::kTail + 128,
          "what is kept fits its limits");
    return 0;
}
