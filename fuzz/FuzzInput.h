#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace torvek::fuzz {

// The fuzzer's bytes taken from the front: small numbers that steer a
// target (where to cut, which case), then the rest as the input itself.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // A number in [0, bound), 0 once the bytes are used up.
    std::size_t take(std::size_t bound) {
        if (rest_.empty() || bound == 0) return 0;
        const auto byte = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return byte % bound;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// A result that breaks what the reader promises: told, then a crash that
// libFuzzer keeps the input of.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool holds, const char* what) {
    if (!holds) broken(what);
}

}  // namespace torvek::fuzz
