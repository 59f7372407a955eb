#pragma once

#include <cstdint>
#include <span>

namespace orvexia {

// The application icon file as the executable carries it: the sizes of
// k_app_icon_sizes, each a 32-bit RGBA PNG, in that order. Made when the program
// is built (orvexia-icon-gen), together with icons/icon.ico beside the build.
std::span<const std::uint8_t> app_icon_ico();

// The file's first image (32 by 32) as RGBA, decoded when the program was built.
std::span<const std::uint8_t> app_icon_first_frame_rgba();

}  // namespace orvexia
