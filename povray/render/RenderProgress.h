#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvek {

// How far a running render has come, as the render keeper (RenderKeeper.h)
// tells Torvek while povray runs: povray's own "Rendered N of M pixels"
// lines, read where its messages are read, and whether the picture is in
// place already (with a render window the keeper places it as soon as it is
// whole, while povray still shows it). The keeper writes the record at the
// start of a private in-memory file that Torvek looks at now and then; a
// record of its own, not povray's messages, since those are kept in part
// only (KeptMessages.h) and POV-Ray writes a progress line every 1024
// pixels.
struct KeeperProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;   // 0: no progress line came yet (still parsing, or none at all)
    std::int32_t placed = 0;  // 1: the picture is in place
    // With placed, the placed file's identity (KeeperReport).
    std::uint64_t pictureDevice = 0;
    std::uint64_t pictureFile = 0;

    bool operator==(const KeeperProgress&) const = default;
};

// The keeper's descriptor of that file, apart from the numbers the keeper
// takes for its own folders.
inline constexpr int kKeeperProgressFd = 9;

// Finds POV-Ray's progress lines in its messages as they come, in pieces of
// any size. A line reads "Rendered 1024 of 1920000 pixels (0%)" and ends in
// a carriage return (POV-Ray rewrites it in place) or a line feed; a line
// that reads otherwise, or counts more pixels done than there are, is not
// one.
class ProgressLines {
public:
    // Takes the next bytes; true when they held a new progress.
    bool add(std::string_view bytes);
    std::int64_t done() const { return done_; }
    std::int64_t total() const { return total_; }

private:
    bool endLine();

    std::string line_;
    bool overlong_ = false;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
};

}  // namespace torvek
