/*
 * Tests the icon chain from both ends. The first two tests read the icon file embedded in the
 * program and check its images, and that the window icon equals the first one. The others feed the
 * PNG codec and the ICO parser small made-up inputs, including cut and malformed ones, and compare
 * the error texts exactly.
 */
#include "config/app_icon.h"

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/ico_file.h"
#include "config/icon_artwork.h"
#include "config/png_codec.h"

namespace orvexia {
namespace {

TEST(AppIcon, HoldsTheSixSizesAsPngImagesInDirectoryOrder) {
    auto entries = parse_ico(app_icon_ico());
    ASSERT_TRUE(entries) << entries.error();
    std::vector<int> sizes;
    for (const IcoEntry& entry : *entries) {
        sizes.push_back(entry.width);
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.bit_count, 32);
        auto image = decode_png_rgba(entry.data);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(std::make_pair(image->width, image->height),
                  std::make_pair(entry.width, entry.width));
        // A tile with transparent rounded corners and an opaque middle.
        const int n = image->width;
        EXPECT_EQ(image->rgba[3], 0) << n;
        // Alpha is the fourth byte of a pixel, hence + 3. For n = 16 the middle pixel is 8 * 16 +
        // 8 = 136, so its alpha is at 136 * 4 + 3 = 547.
        EXPECT_EQ(image->rgba[(static_cast<std::size_t>(n / 2) * n + n / 2) * 4 + 3], 255) << n;
    }
    // 32 has to stay in front: the default window icon is taken from the first image and panics at
    // another size.
    EXPECT_EQ(sizes, (std::vector<int>{32, 16, 24, 48, 64, 256}));
}

TEST(AppIcon, TheWindowIconIsTheFirstImageDecoded) {
    auto entries = parse_ico(app_icon_ico());
    ASSERT_TRUE(entries);
    auto first = decode_png_rgba(entries->front().data);
    ASSERT_TRUE(first);
    const WindowIcon icon = generated_context(embedded_asset_table()).default_window_icon;
    // With both end iterators given, a difference in length fails as well.
    EXPECT_TRUE(
        std::equal(icon.rgba.begin(), icon.rgba.end(), first->rgba.begin(), first->rgba.end()));
}

TEST(PngCodec, RoundTripsPartlyTransparentPixels) {
    RgbaImage image;
    image.width = 7;
    image.height = 3;
    // The cast wraps modulo 256, so alpha varies from pixel to pixel: 122 at i = 3, 14 at i = 7. A
    // codec that dropped or premultiplied alpha would not give these bytes back.
    for (int i = 0; i < 7 * 3 * 4; ++i)
        image.rgba.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    auto png = encode_png_rgba(image);
    ASSERT_TRUE(png) << png.error();
    auto back = decode_png_rgba(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(std::make_pair(back->width, back->height), std::make_pair(7, 3));
    EXPECT_EQ(back->rgba, image.rgba);
}

TEST(PngCodec, RefusesWhatIsNotAWholePng) {
    auto png = encode_png_rgba(draw_app_icon(16));
    ASSERT_TRUE(png);
    const std::vector<std::uint8_t> cut(png->begin(), png->begin() + png->size() / 2);
    const std::vector<std::uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(decode_png_rgba(cut));
    EXPECT_EQ(decode_png_rgba(garbage).error(), "PNG decode: not a PNG image");
    EXPECT_FALSE(decode_png_rgba({}));
}

TEST(IcoFile, RefusesDirectoriesThatPointOutsideTheFile) {
    // The ten payload bytes are no PNG, yet parsing succeeds: parse_ico checks the directory, not
    // the image contents.
    std::vector<std::uint8_t> ico = build_ico({IcoImage{16, std::vector<std::uint8_t>(10, 7)}});
    ASSERT_TRUE(parse_ico(ico));
    EXPECT_EQ(parse_ico(std::span(ico).first(ico.size() - 1)).error(),
              "ICO: image 1 lies outside the file");
    // Twelve bytes hold the 6-byte header but only 6 of the 16 bytes of the first directory entry.
    EXPECT_EQ(parse_ico(std::span(ico).first(12)).error(), "ICO: the directory is cut off");
    ico[2] = 2;  // a cursor file
    EXPECT_EQ(parse_ico(ico).error(), "ICO: not an icon file");
    const std::vector<std::uint8_t> empty = {0, 0, 1, 0, 0, 0};
    EXPECT_EQ(parse_ico(empty).error(), "ICO: the directory is empty");
}

}  // namespace
}  // namespace orvexia
