#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace orvexia {

// The Windows icon container: a directory of images of several sizes, here
// always PNG-compressed images.

struct IcoEntry {
    int width = 0, height = 0;  // 256 for the directory's 0
    int bit_count = 0;
    std::span<const std::uint8_t> data;  // the image's bytes, inside the file
};

// Four bytes every icon file starts with (reserved 0, type 1).
bool has_ico_signature(std::span<const std::uint8_t> bytes);

// The directory in file order. Every entry must lie inside the file.
std::expected<std::vector<IcoEntry>, std::string> parse_ico(std::span<const std::uint8_t> bytes);

struct IcoImage {
    int size;                       // square, 1 to 256
    std::vector<std::uint8_t> png;  // a 32-bit RGBA PNG of that size
};

// An icon file holding `images` in the given order.
std::vector<std::uint8_t> build_ico(const std::vector<IcoImage>& images);

}  // namespace orvexia
