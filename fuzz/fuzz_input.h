#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orvexia::fuzz {

// Takes the pieces of one fuzz input from its front: fixed-size numbers, texts
// with a one-byte length, and the rest as the main text. Past the end every piece
// is empty or zero, so any input is a valid one.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (bytes_.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return b;
    }
    std::uint16_t u16() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // Up to 255 bytes, as many as the length byte says (or as are left).
    std::string text() {
        // The length byte is taken before what is left is measured: as two
        // arguments of one call, the order of the two would be the compiler's.
        const std::size_t length = byte();
        const std::size_t n = std::min(length, bytes_.size());
        std::string out(bytes_.substr(0, n));
        bytes_.remove_prefix(n);
        return out;
    }
    std::string rest() {
        std::string out(bytes_);
        bytes_ = {};
        return out;
    }

  private:
    std::string_view bytes_;
};

}  // namespace orvexia::fuzz

// A property every input must keep; a broken one is a finding like a crash.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
