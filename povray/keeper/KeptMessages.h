#pragma once

#include <cstddef>
#include <string>

namespace torvek {

// What the render keeper keeps of povray's messages, which a scene can make
// endless (a loop on #debug): the first kHead bytes, written to the file as
// they come, and the last kTail bytes, written at the end after a line that
// says how much was left out between them. The errors a failed render
// reports are at the end, its first warnings at the start. Plain C++ and
// system calls, for the keeper.
class KeptMessages {
public:
    static constexpr std::size_t kHead = 64 * 1024;
    static constexpr std::size_t kTail = 192 * 1024;

    // Writes to `fd`, from its current offset.
    explicit KeptMessages(int fd) : fd_(fd) {}

    void add(const char* data, std::size_t size);
    // Writes what is kept of the end; call once, when povray is done.
    void finish();

    // The bytes left out so far.
    std::size_t leftOut() const { return leftOut_; }

private:
    void write(const char* data, std::size_t size);

    int fd_;
    std::size_t written_ = 0;
    std::size_t leftOut_ = 0;
    char last_ = '\n';
    std::string tail_;  // at most twice kTail before it is cut
};

// The line KeptMessages puts where it left out `bytes` bytes.
std::string leftOutLine(std::size_t bytes);

}  // namespace torvek
