#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "core/rgba_image.h"

namespace orvexia {

// The device's status as the tray shows it; the page decides it.
enum class StatusLevel { green = 0, yellow = 1, red = 2 };

// "green", "yellow", "red".
std::string_view status_level_name(StatusLevel level);

inline constexpr int k_tray_picture_size = 32;

// Scales the picture to fit `max_width` by `max_height`, keeping its aspect
// ratio, with three-lobe Lanczos resampling. Colours are filtered weighted by
// their opacity, so transparent pixels do not darken the edges.
RgbaImage resize_to_fit_lanczos3(const RgbaImage& picture, int max_width, int max_height);

// An icon file (the largest of its PNG images) or a PNG file, recognised by its
// first bytes, as RGBA.
std::expected<RgbaImage, std::string> decode_icon_picture(std::span<const std::uint8_t> bytes);

// The grey square shown when the icon cannot be decoded.
RgbaImage placeholder_tray_picture();

// The status dot in the top right corner: a disc of radius 5 around
// (width - 5, 5) in the level's colour inside a one-pixel white ring. Green
// draws nothing.
void draw_status_dot(RgbaImage& picture, StatusLevel level);

// The tray picture for `level`: the icon decoded afresh and fitted to 32 by 32,
// or, when that fails, the placeholder (with the line "[orvexia] Tray icon
// decode failed — using placeholder" on `err`); then the dot. Never fails.
RgbaImage decode_tray_icon(StatusLevel level, std::span<const std::uint8_t> icon_file,
                           std::ostream& err);

// The same over the application icon the program carries, reporting on
// standard error.
RgbaImage decode_tray_icon(StatusLevel level);

}  // namespace orvexia
