#pragma once

#include <cstdint>
#include <string>

#include "text/utf8.h"

namespace orvexia::testing {

// The UTF-8 bytes of one code point, for tests that write characters by number.
inline std::string utf8_of(std::uint32_t cp) {
    return std::string(encode_utf8(cp).view());
}

}  // namespace orvexia::testing
