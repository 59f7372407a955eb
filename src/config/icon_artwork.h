#pragma once

#include <array>

#include "config/png_codec.h"

namespace orvexia {

// The application icon's sizes in the order of its file's directory: the first
// is the one Windows shows in most places, the others follow.
inline constexpr std::array<int, 6> k_app_icon_sizes = {32, 16, 24, 48, 64, 256};

// The product's artwork at `size` by `size` pixels: a rounded tile in the accent
// colour holding a light shield with a check mark. Drawn from the same shapes at
// every size (sampled several times a pixel), so small sizes stay crisp
// instead of being scaled down from a large picture.
RgbaImage draw_app_icon(int size);

}  // namespace orvexia
