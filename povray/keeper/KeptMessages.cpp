/*
 * Bounds a message stream of unknown length. add passes bytes to the descriptor until the head is
 * full, then gathers the rest in memory, dropping the oldest; finish trims that tail and writes it
 * after the head.
 */
#include "povray/keeper/KeptMessages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvek {

std::string leftOutLine(std::size_t bytes) {
    return "[Torvek left out " + std::to_string(bytes) + " bytes of POV-Ray's messages here.]\n";
}

void KeptMessages::write(const char* data, std::size_t size) {
    if (size == 0) return;
    last_ = data[size - 1];
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full memory: what is lost is lost
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void KeptMessages::add(const char* data, std::size_t size) {
    if (written_ < kHead) {
        const std::size_t head = std::min(size, kHead - written_);
        write(data, head);
        // Counts bytes offered, even if the write failed, so the head is never retried.
        written_ += head;
        data += head;
        size -= head;
    }
    if (size == 0) return;
    tail_.append(data, size);
    // Cutting only past twice kTail spares moving the whole tail on each add.
    if (tail_.size() > 2 * kTail) {
        const std::size_t cut = tail_.size() - kTail;
        tail_.erase(0, cut);
        leftOut_ += cut;
    }
}

void KeptMessages::finish() {
    if (tail_.size() > kTail) {
        leftOut_ += tail_.size() - kTail;
        tail_.erase(0, tail_.size() - kTail);
    }
    if (leftOut_ > 0) {
        // The end starts with a whole line.
        const auto lineEnd = tail_.find('\n');
        // With no newline in the tail, nothing more is cut.
        const std::size_t cut = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        // Counted before the line is made, so its number includes the dropped partial line.
        leftOut_ += cut;
        tail_.erase(0, cut);
        if (last_ != '\n') write("\n", 1);
        const std::string line = leftOutLine(leftOut_);
        write(line.data(), line.size());
    }
    write(tail_.data(), tail_.size());
    tail_.clear();
}

}  // namespace torvek
