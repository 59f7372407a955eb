#pragma once

#include <cstdint>
#include <vector>

namespace orvexia {

// 8-bit RGBA pixels, four bytes a pixel, rows from the top, alpha not
// premultiplied.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace orvexia
