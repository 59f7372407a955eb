/*
 * Makes the picture shown in the tray: it decodes the icon, scales it to tray size and paints the
 * status dot on top. decode_tray_icon runs these steps in order and puts a grey square in place of
 * an icon that cannot be decoded, so its callers get a picture either way. Scaling is done in two
 * passes, first along the rows and then down the columns, with weights worked out once per axis.
 * No state is kept between calls.
 */
#include "desktop/tray_picture.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <vector>

#include "config/app_icon.h"
#include "config/ico_file.h"
#include "config/png_codec.h"

namespace orvexia {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb k_yellow_dot{245, 166, 35};
constexpr Rgb k_red_dot{237, 28, 36};

// The Lanczos kernel sinc(x) * sinc(x / 3): 1 at the centre, 0 from a distance of 3 on, with
// negative lobes between. At 1.5 it is 3 * (-1) * 1 / 22.2, about -0.135. The first test avoids
// dividing zero by zero.
double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One axis of the separable filter: `count` lines of `in_size` samples of four
// channels each, `stride` apart, resampled to `out_size` samples.
struct AxisWeights {
    std::vector<int> first;                    // first source sample of each output sample
    std::vector<std::vector<double>> weights;  // normalised, from `first` on
};

// For each output sample, finds the source samples within reach and their weights. Going from 64
// to 32, scale is 2 and support 6; output 0 has its centre at 1.0, so the range -5 to 7 is cut to
// the source samples 0 to 6.
AxisWeights axis_weights(int in_size, int out_size) {
    AxisWeights w;
    const double scale = static_cast<double>(in_size) / out_size;
    // Widening the kernel when shrinking keeps it a low-pass filter.
    const double filter_scale = std::max(scale, 1.0);
    const double support = 3.0 * filter_scale;
    for (int i = 0; i < out_size; ++i) {
        // The half refers to the middle of a sample. Without it the picture would shift towards
        // one side when scaled.
        const double centre = (i + 0.5) * scale;
        const int from = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int to = std::min(in_size, static_cast<int>(std::ceil(centre + support)));
        std::vector<double> row;
        double sum = 0;
        for (int j = from; j < to; ++j) {
            const double weight = lanczos3((j + 0.5 - centre) / filter_scale);
            row.push_back(weight);
            sum += weight;
        }
        // Sampled weights do not add up to exactly one, least of all where the range is cut at the
        // border. Dividing by their sum keeps a flat colour flat up to the edge.
        if (sum != 0) {
            for (double& weight : row)
                weight /= sum;
        }
        w.first.push_back(from);
        w.weights.push_back(std::move(row));
    }
    return w;
}

}  // namespace

std::string_view status_level_name(StatusLevel level) {
    // Yellow leaves the switch, so a value outside the enumeration gets the same name.
    switch (level) {
        case StatusLevel::green:
            return "green";
        case StatusLevel::red:
            return "red";
        case StatusLevel::yellow:
            break;
    }
    return "yellow";
}

RgbaImage resize_to_fit_lanczos3(const RgbaImage& picture, int max_width, int max_height) {
    const int w = picture.width, h = picture.height;
    // The smaller ratio lets both sides fit; a picture below the target size is enlarged. Width
    // and height are divisors here, so both must be above zero.
    const double ratio =
        std::min(static_cast<double>(max_width) / w, static_cast<double>(max_height) / h);
    // A very thin picture could round down to nothing: 1 by 100 fitted to 32 by 32 has ratio 0.32,
    // and 0.32 rounds to 0. One pixel is kept.
    const int out_w = std::max(1, static_cast<int>(std::lround(w * ratio)));
    const int out_h = std::max(1, static_cast<int>(std::lround(h * ratio)));

    // Premultiplied, in floating point, from here to the end.
    std::vector<double> src(static_cast<std::size_t>(w) * h * 4);
    // Colour is multiplied by opacity as a fraction, while alpha stays on its 0 to 255 scale. A
    // channel of 200 at alpha 128 becomes about 100.4.
    for (std::size_t i = 0; i < src.size(); i += 4) {
        const double a = picture.rgba[i + 3] / 255.0;
        for (int c = 0; c < 3; ++c)
            src[i + c] = picture.rgba[i + c] * a;
        src[i + 3] = picture.rgba[i + 3];
    }
    // The first pass changes the width alone: the buffer still has h rows, which the second pass
    // then reads column by column.
    const AxisWeights across = axis_weights(w, out_w);
    std::vector<double> wide(static_cast<std::size_t>(out_w) * h * 4, 0.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < out_w; ++x) {
            double* out = &wide[(static_cast<std::size_t>(y) * out_w + x) * 4];
            const auto& weights = across.weights[x];
            for (std::size_t k = 0; k < weights.size(); ++k) {
                const double* in =
                    &src[(static_cast<std::size_t>(y) * w + across.first[x] + k) * 4];
                for (int c = 0; c < 4; ++c)
                    out[c] += in[c] * weights[k];
            }
        }
    }
    const AxisWeights down = axis_weights(h, out_h);
    RgbaImage result;
    result.width = out_w;
    result.height = out_h;
    result.rgba.resize(static_cast<std::size_t>(out_w) * out_h * 4);
    for (int y = 0; y < out_h; ++y) {
        const auto& weights = down.weights[y];
        for (int x = 0; x < out_w; ++x) {
            double px[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < weights.size(); ++k) {
                const double* in = &wide[((down.first[y] + k) * out_w + x) * 4];
                for (int c = 0; c < 4; ++c)
                    px[c] += in[c] * weights[k];
            }
            std::uint8_t* out = &result.rgba[(static_cast<std::size_t>(y) * out_w + x) * 4];
            // The lobes overshoot at hard edges; clamp back into range.
            const double alpha = std::clamp(px[3], 0.0, 255.0);
            out[3] = static_cast<std::uint8_t>(std::lround(alpha));
            // Undoes the premultiplication with the unrounded alpha. A rounded alpha above 0 means
            // that alpha is at least 0.5, so the division cannot be by zero.
            for (int c = 0; c < 3; ++c) {
                // A pixel that ends up transparent carries no colour.
                const double straight = out[3] > 0 ? px[c] * 255.0 / alpha : 0.0;
                out[c] = static_cast<std::uint8_t>(std::lround(std::clamp(straight, 0.0, 255.0)));
            }
        }
    }
    return result;
}

std::expected<RgbaImage, std::string> decode_icon_picture(std::span<const std::uint8_t> bytes) {
    if (has_png_signature(bytes))
        return decode_png_rgba(bytes);
    if (!has_ico_signature(bytes))
        return std::unexpected(std::string("unrecognised image format"));
    auto entries = parse_ico(bytes);
    if (!entries)
        return std::unexpected(entries.error());
    // The largest image, as icon decoders pick it: scaling it down gives the best
    // small picture, whatever sizes the file holds.
    const IcoEntry* best = &entries->front();
    // Equal areas are decided by bit depth; if that is equal too, the earlier entry stays.
    for (const IcoEntry& entry : *entries) {
        const long area = static_cast<long>(entry.width) * entry.height;
        const long best_area = static_cast<long>(best->width) * best->height;
        if (area > best_area || (area == best_area && entry.bit_count > best->bit_count))
            best = &entry;
    }
    // An entry may hold data other than PNG, which is reported as an error here and not decoded.
    if (!has_png_signature(best->data))
        return std::unexpected(std::string("ICO: the image is not a PNG image"));
    return decode_png_rgba(best->data);
}

RgbaImage placeholder_tray_picture() {
    RgbaImage p;
    p.width = p.height = k_tray_picture_size;
    p.rgba.reserve(k_tray_picture_size * k_tray_picture_size * 4);
    for (int i = 0; i < k_tray_picture_size * k_tray_picture_size; ++i)
        p.rgba.insert(p.rgba.end(), {180, 180, 180, 255});
    return p;
}

void draw_status_dot(RgbaImage& picture, StatusLevel level) {
    if (level == StatusLevel::green)
        return;
    const Rgb dot = level == StatusLevel::red ? k_red_dot : k_yellow_dot;
    // For a picture 32 wide the centre is (27, 5). The ring would reach x = 33 and y = -1; the
    // loops cover the picture's own pixels, so those parts are cut off.
    const double cx = picture.width - 5.0, cy = 5.0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (d > 6.0)
                continue;
            std::uint8_t* px = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            // (31, 8) is exactly 5 from the centre and takes the dot's colour; (23, 9) is about
            // 5.66 away and becomes white.
            const Rgb colour = d <= 5.0 ? dot : Rgb{255, 255, 255};
            px[0] = colour.r;
            px[1] = colour.g;
            px[2] = colour.b;
            // The pixel is overwritten, not blended, so the dot shows fully opaque even over a
            // transparent corner.
            px[3] = 255;
        }
    }
}

RgbaImage decode_tray_icon(StatusLevel level, std::span<const std::uint8_t> icon_file,
                           std::ostream& err) {
    auto decoded = decode_icon_picture(icon_file);
    RgbaImage picture;
    if (decoded) {
        picture = resize_to_fit_lanczos3(*decoded, k_tray_picture_size, k_tray_picture_size);
    } else {
        err << "[orvexia] Tray icon decode failed \xE2\x80\x94 using placeholder" << std::endl;
        picture = placeholder_tray_picture();
    }
    // Drawn after scaling, so the dot keeps its size in tray pixels whatever the size of the
    // icon's own image.
    draw_status_dot(picture, level);
    return picture;
}

RgbaImage decode_tray_icon(StatusLevel level) {
    return decode_tray_icon(level, app_icon_ico(), std::cerr);
}

}  // namespace orvexia
