/*
 * Draws the application icon at any positive size without image files. The in_ functions decide
 * whether a point of the unit square belongs to the tile, the shield or the check mark.
 * draw_app_icon tests a grid of points in each pixel and turns the counts into colour and opacity,
 * which smooths the edges.
 */
#include "config/icon_artwork.h"

#include <algorithm>
#include <cmath>

namespace orvexia {
namespace {

// Channels run from 0 to 255 but are kept as doubles, so that weighted sums neither overflow nor
// round early.
struct Colour {
    double r, g, b;
};

// The page's accent colour and its lighter and darker neighbours.
constexpr Colour k_tile_top{0xDB, 0x6B, 0x32};
constexpr Colour k_tile_bottom{0xAE, 0x4A, 0x1B};
constexpr Colour k_shield{0xFB, 0xF3, 0xEE};
constexpr Colour k_check{0xC4, 0x5C, 0x26};

// The shapes in a unit square, y growing downwards.
bool in_tile(double x, double y) {
    // Signed distance to a rounded square, negative inside. With half at 0.47, the middle of the
    // top edge (0.5, 0.03) has qy = 0.2, and subtracting the radius gives 0, which is on the
    // outline.
    constexpr double inset = 0.03, radius = 0.2;
    const double half = 0.5 - inset;
    const double qx = std::abs(x - 0.5) - (half - radius);
    const double qy = std::abs(y - 0.5) - (half - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius <= 0.0;
}

bool in_shield(double x, double y) {
    constexpr double half_width = 0.25, top = 0.19, shoulder = 0.5, tip = 0.84;
    const double dx = std::abs(x - 0.5);
    if (dx > half_width)
        return false;
    // A gently arched top edge, straight sides, then sides curving into the tip.
    const double edge = dx / half_width;
    if (y < top + 0.045 * edge * edge || y > tip)
        return false;
    if (y <= shoulder)
        return true;
    // t runs from 0 at the shoulder to 1 at the tip. At y = 0.585 it is 0.25, so the half width is
    // 0.25 * (1 - 0.125) = 0.21875.
    const double t = (y - shoulder) / (tip - shoulder);
    return dx <= half_width * (1.0 - std::pow(t, 1.5));
}

double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay;
    // Clamping keeps the nearest point on the segment, which gives the stroke round ends. The two
    // end points must differ, or this divides by zero.
    const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(x - (ax + t * vx), y - (ay + t * vy));
}

bool in_check(double x, double y) {
    constexpr double stroke = 0.045;
    return segment_distance(x, y, 0.385, 0.515, 0.47, 0.605) <= stroke ||
           segment_distance(x, y, 0.47, 0.605, 0.635, 0.405) <= stroke;
}

}  // namespace

RgbaImage draw_app_icon(int size) {
    RgbaImage image;
    image.width = image.height = size;
    image.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    // Small icons get 64 samples per pixel and large ones 16, since the total work grows with the
    // square of the size.
    const int samples = size >= 128 ? 4 : 8;
    const double step = 1.0 / (size * samples);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            // Coverage of each layer, then the layers composed over each other.
            int tile = 0, shield = 0, check = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double x = (px * samples + sx + 0.5) * step;
                    const double y = (py * samples + sy + 0.5) * step;
                    // The tests are nested, so tile >= shield >= check holds and the differences
                    // used as weights below cannot be negative.
                    if (!in_tile(x, y))
                        continue;
                    ++tile;
                    if (!in_shield(x, y))
                        continue;
                    ++shield;
                    if (in_check(x, y))
                        ++check;
                }
            }
            const double n = samples * samples;
            const double v = (py + 0.5) / size;
            const Colour base{k_tile_top.r + (k_tile_bottom.r - k_tile_top.r) * v,
                              k_tile_top.g + (k_tile_bottom.g - k_tile_top.g) * v,
                              k_tile_top.b + (k_tile_bottom.b - k_tile_top.b) * v};
            // Every sample inside the tile is opaque; its colour is the mix of the
            // layers that cover it.
            Colour c{0, 0, 0};
            const auto add = [&](const Colour& colour, int count) {
                c.r += colour.r * count;
                c.g += colour.g * count;
                c.b += colour.b * count;
            };
            // Each sample counts once, for its topmost layer: counts of 64, 40 and 10 give 24
            // parts tile, 30 parts shield and 10 parts check mark.
            add(base, tile - shield);
            add(k_shield, shield - check);
            add(k_check, check);
            std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            // Also keeps the divisions below from dividing by zero; resize has already zeroed the
            // pixel.
            if (tile == 0)
                continue;  // transparent black
            // Dividing by tile and not by n keeps the edge colour at full strength; partial
            // coverage goes into alpha alone. With 32 of 64 samples inside, alpha is 127.5,
            // rounded to 128.
            out[0] = static_cast<std::uint8_t>(std::lround(c.r / tile));
            out[1] = static_cast<std::uint8_t>(std::lround(c.g / tile));
            out[2] = static_cast<std::uint8_t>(std::lround(c.b / tile));
            out[3] = static_cast<std::uint8_t>(std::lround(255.0 * tile / n));
        }
    }
    return image;
}

}  // namespace orvexia
