/*
 * Checks the tray picture pixel by pixel: decoding, the placeholder, the dot's geometry and the
 * resampling. Small helpers build flat pictures, read single pixels and count exact colours, so
 * most expectations are numbers that can be worked out by hand. The program's embedded icon serves
 * as the real input, and damaged copies of it as the broken ones.
 */
#include "desktop/tray_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "config/app_icon.h"
#include "config/ico_file.h"
#include "config/png_codec.h"

namespace orvexia {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Pixels lie row by row with four bytes each. There is no range check, so x and y must lie inside
// the picture.
Pixel at(const RgbaImage& p, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}

// Counts exact matches in all four channels; a pixel blended with its surroundings would not
// count.
int count(const RgbaImage& p, Pixel colour) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            n += at(p, x, y) == colour;
    return n;
}

RgbaImage solid(int w, int h, Pixel colour) {
    RgbaImage p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i)
        p.rgba.insert(p.rgba.end(), colour.begin(), colour.end());
    return p;
}

// The colours are written out again here, so a changed constant in the drawing code makes these
// tests fail.
constexpr Pixel k_grey{180, 180, 180, 255};
constexpr Pixel k_amber{245, 166, 35, 255};
constexpr Pixel k_red{237, 28, 36, 255};
constexpr Pixel k_white{255, 255, 255, 255};

TEST(TrayPicture, TheEmbeddedIconDecodesTo32By32) {
    std::ostringstream err;
    const RgbaImage green = decode_tray_icon(StatusLevel::green, app_icon_ico(), err);
    EXPECT_EQ(std::make_pair(green.width, green.height), std::make_pair(32, 32));
    EXPECT_EQ(err.str(), "");
    // Not the placeholder: the artwork's transparent corner and opaque middle.
    EXPECT_EQ(at(green, 0, 0)[3], 0);
    EXPECT_EQ(at(green, 16, 16)[3], 255);
    // The artwork itself must hold no pixel in the dot's colours, or the counts of 80 below would
    // be too high.
    EXPECT_EQ(count(green, k_amber) + count(green, k_red), 0);

    // The dot and its ring only change the pixels within 6 of (27, 5).
    const RgbaImage yellow = decode_tray_icon(StatusLevel::yellow, app_icon_ico(), err);
    const RgbaImage red = decode_tray_icon(StatusLevel::red, app_icon_ico(), err);
    // A disc of radius 5 covers 81 whole-pixel positions; (32, 5) lies outside the 32-pixel width,
    // which leaves 80.
    EXPECT_EQ(count(yellow, k_amber), 80);
    EXPECT_EQ(count(red, k_red), 80);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Squared distances in whole numbers: 36 is the ring's outer radius 6 squared.
            const bool touched = (x - 27) * (x - 27) + (y - 5) * (y - 5) <= 36;
            if (!touched) {
                EXPECT_EQ(at(yellow, x, y), at(green, x, y)) << x << "," << y;
            }
        }
    }
}

// Where the dot, the ring and the untouched picture begin: the distance from
// (width - 5, 5), dot up to 5, white ring above 5 up to 6.
TEST(TrayPicture, DotGeometry) {
    struct Case {
        int x, y;
        Pixel expected;
    };
    // Most points sit next to a boundary. (31, 8) has squared distance 16 + 9 = 25 and is still
    // dot, (31, 9) has 32 and is ring, (31, 10) has 41 and is untouched.
    const Case cases[] = {
        {27, 5, k_amber}, {27, 0, k_amber},  {22, 5, k_amber}, {31, 5, k_amber},
        {31, 8, k_amber}, {27, 10, k_amber}, {21, 5, k_white}, {27, 11, k_white},
        {23, 9, k_white}, {31, 9, k_white},  {20, 5, k_grey},  {27, 12, k_grey},
        {22, 10, k_grey}, {31, 10, k_grey},  {0, 0, k_grey},   {31, 31, k_grey},
    };
    RgbaImage p = placeholder_tray_picture();
    draw_status_dot(p, StatusLevel::yellow);
    for (const Case& c : cases)
        EXPECT_EQ(at(p, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(count(p, k_amber), 80);
    // 113 positions lie within 6 of the centre, and 9 of them are outside the picture. Of the
    // remaining 104, 80 belong to the dot and 24 to the ring.
    EXPECT_EQ(count(p, k_white), 24);
    EXPECT_EQ(count(p, k_grey), 32 * 32 - 104);

    // Red uses its own colour on the same pixels; green draws nothing.
    RgbaImage r = placeholder_tray_picture();
    draw_status_dot(r, StatusLevel::red);
    EXPECT_EQ(count(r, k_red), 80);
    EXPECT_EQ(count(r, k_white), 24);
    RgbaImage g = placeholder_tray_picture();
    draw_status_dot(g, StatusLevel::green);
    EXPECT_EQ(count(g, k_grey), 32 * 32);

    // The centre follows the width.
    RgbaImage wide = solid(48, 20, k_grey);
    draw_status_dot(wide, StatusLevel::yellow);
    // With a width of 48 the centre is (43, 5), and x = 37 is exactly 6 to its left, the outermost
    // ring pixel.
    EXPECT_EQ(at(wide, 43, 5), k_amber);
    EXPECT_EQ(at(wide, 37, 5), k_white);
}

TEST(TrayPicture, ABrokenIconGivesThePlaceholderWithTheDot) {
    std::vector<std::uint8_t> ico(app_icon_ico().begin(), app_icon_ico().end());
    const std::vector<std::uint8_t> cut(ico.begin(), ico.begin() + 200);
    std::vector<std::uint8_t> bad_png = ico;
    bad_png[bad_png.size() - 100] ^= 0xFF;  // inside the largest image's data: its checksum fails
    // Forty bytes without a PNG signature, wrapped as a 16-pixel icon entry.
    const std::vector<std::uint8_t> bmp_entry =
        build_ico({IcoImage{16, std::vector<std::uint8_t>(40, 0x28)}});
    const std::vector<std::uint8_t> garbage = {'G', 'I', 'F', '8', '9', 'a'};
    for (const auto& file : {cut, bad_png, bmp_entry, garbage, std::vector<std::uint8_t>{}}) {
        // A fresh stream for each input, so the message must appear exactly once per failed
        // decode.
        std::ostringstream err;
        const RgbaImage p = decode_tray_icon(StatusLevel::red, file, err);
        EXPECT_EQ(err.str(), "[orvexia] Tray icon decode failed \xE2\x80\x94 using placeholder\n");
        EXPECT_EQ(std::make_pair(p.width, p.height), std::make_pair(32, 32));
        EXPECT_EQ(at(p, 0, 0), k_grey);
        EXPECT_EQ(at(p, 27, 5), k_red);
        EXPECT_EQ(count(p, k_grey), 32 * 32 - 104);
    }
}

TEST(TrayPicture, DecodesTheLargestImageOfAnIconFile) {
    auto small = encode_png_rgba(solid(16, 16, {255, 0, 0, 255}));
    auto large = encode_png_rgba(solid(64, 64, {0, 0, 255, 255}));
    ASSERT_TRUE(small && large);
    // The large image stands in the middle, so picking simply the first or the last entry would
    // fail the test; its blue colour confirms the choice.
    const auto file = build_ico({IcoImage{16, *small}, IcoImage{64, *large}, IcoImage{16, *small}});
    auto picture = decode_icon_picture(file);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 64);
    EXPECT_EQ(at(*picture, 10, 10), (Pixel{0, 0, 255, 255}));
    // A plain PNG is recognised by its first bytes too.
    EXPECT_EQ(decode_icon_picture(*small)->width, 16);
}

TEST(Lanczos3, FitsKeepingTheAspectRatio) {
    EXPECT_EQ(resize_to_fit_lanczos3(solid(256, 256, k_grey), 32, 32).width, 32);
    // The ratios are 32 / 64 = 0.5 and 32 / 32 = 1; the smaller one gives 32 by 16.
    const RgbaImage flat = resize_to_fit_lanczos3(solid(64, 32, k_grey), 32, 32);
    EXPECT_EQ(std::make_pair(flat.width, flat.height), std::make_pair(32, 16));
    const RgbaImage tall = resize_to_fit_lanczos3(solid(10, 40, k_grey), 32, 32);
    EXPECT_EQ(std::make_pair(tall.width, tall.height), std::make_pair(8, 32));
    // The weights add up to one: a flat colour stays that colour.
    EXPECT_EQ(count(flat, k_grey), 32 * 16);
}

TEST(Lanczos3, KeepsAPictureOfTheTargetSizeAsItIs) {
    const auto entries = parse_ico(app_icon_ico());
    ASSERT_TRUE(entries);
    const auto first = decode_png_rgba(entries->front().data);  // the 32-pixel image
    ASSERT_TRUE(first);
    // At scale 1 each output centre falls on a source centre, and the kernel is practically zero
    // at the other whole distances, so rounding gives the same bytes back. Transparent pixels come
    // out with zero colour, so equality also needs zeros there in the source.
    EXPECT_EQ(resize_to_fit_lanczos3(*first, 32, 32).rgba, first->rgba);
}

TEST(Lanczos3, TransparentPixelsDoNotDarkenTheEdges) {
    // Left half transparent black, right half opaque white.
    RgbaImage p = solid(64, 64, {0, 0, 0, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            std::fill_n(&p.rgba[(static_cast<std::size_t>(y) * 64 + x) * 4], 4, 255);
    const RgbaImage small = resize_to_fit_lanczos3(p, 32, 32);
    // The rows are all alike, so one row from the middle stands for the picture.
    for (int x = 0; x < 32; ++x) {
        const Pixel px = at(small, x, 16);
        if (px[3] > 8) {
            // Without weighting by opacity, the black of the transparent half would mix into the
            // edge columns and turn them grey.
            EXPECT_GE(px[0], 250) << "column " << x << " alpha " << int(px[3]);
        }
    }
    // Columns 2 and 29 are far from the edge: their centres are at source positions 5 and 59 with
    // a reach of 6, so neither reads across position 32.
    EXPECT_EQ(at(small, 2, 16)[3], 0);
    EXPECT_EQ(at(small, 29, 16), k_white);
}

}  // namespace
}  // namespace orvexia
