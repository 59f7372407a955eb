#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "core/rgba_image.h"

namespace orvexia {

// Pictures larger than this on either side are refused before anything is
// allocated for them: the decoder reads files that may have been tampered with.
inline constexpr int k_png_max_side = 4096;

// A 32-bit RGBA PNG of the pixels.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(const RgbaImage& image);

// Any PNG (palette, grey, 16-bit, ...) as 8-bit RGBA.
std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes);

// The eight bytes every PNG file starts with.
bool has_png_signature(std::span<const std::uint8_t> bytes);

}  // namespace orvexia
