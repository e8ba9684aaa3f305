/*
 * Gathers message bytes into lines and reads the render's progress from those that fit. add()
 * keeps an unfinished line in line_ between calls and hands it to endLine() at its end, which
 * takes words and numbers off its front in turn. Only a valid pair that differs from the last one
 * is stored and reported.
 */
#include "povray/render/RenderProgress.h"

#include <charconv>

namespace torvek {
namespace {

// Longer than any progress line: what is longer is no progress line.
constexpr std::size_t kLongestLine = 128;

// Reads a decimal number at the start of `text` and takes it off.
bool takeNumber(std::string_view& text, std::int64_t& number) {
    // from_chars accepts a minus sign, so negatives are refused separately; a number too large for
    // 64 bits comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || number < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool takeWord(std::string_view& text, std::string_view word) {
    if (!text.starts_with(word)) return false;
    text.remove_prefix(word.size());
    return true;
}

}  // namespace

bool ProgressLines::add(std::string_view bytes) {
    bool changed = false;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            // Or-ed, so that a later line without news does not undo an earlier true.
            changed |= endLine();
        } else if (line_.size() < kLongestLine) {
            line_ += c;
        } else {
            overlong_ = true;
        }
    }
    return changed;
}

bool ProgressLines::endLine() {
    std::string_view text = line_;
    std::int64_t done = 0;
    std::int64_t total = 0;
    const bool progress = !overlong_ && takeWord(text, "Rendered ") && takeNumber(text, done) &&
                          takeWord(text, " of ") && takeNumber(text, total) &&
                          takeWord(text, " pixels") && total > 0 && done <= total;
    // Reset after refused lines too, or the next line would start with the remains of this one.
    line_.clear();
    overlong_ = false;
    if (!progress || (done == done_ && total == total_)) return false;
    done_ = done;
    total_ = total;
    return true;
}

}  // namespace torvek
