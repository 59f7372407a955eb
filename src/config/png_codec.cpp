#include "config/png_codec.h"

#include <png.h>

#include <cstring>

namespace orvexia {
namespace {

// libpng's simplified interface keeps its error jumps inside the library, so no
// longjmp crosses a C++ frame here.
std::string png_message(const png_image& image, const char* fallback) {
    return image.message[0] != '\0' ? std::string(image.message) : std::string(fallback);
}

}  // namespace

bool has_png_signature(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), k_signature, 8) == 0;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return std::unexpected(std::string("PNG encode: pixel buffer does not match the size"));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
        std::string error = png_message(png, "PNG encode failed");
        png_image_free(&png);
        return std::unexpected("PNG encode: " + error);
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
        std::string error = png_message(png, "PNG encode failed");
        png_image_free(&png);
        return std::unexpected("PNG encode: " + error);
    }
    out.resize(size);
    return out;
}

std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes) {
    if (!has_png_signature(bytes))
        return std::unexpected(std::string("PNG decode: not a PNG image"));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        std::string error = png_message(png, "unreadable header");
        png_image_free(&png);
        return std::unexpected("PNG decode: " + error);
    }
    if (png.width == 0 || png.height == 0 || png.width > k_png_max_side ||
        png.height > k_png_max_side) {
        png_image_free(&png);
        return std::unexpected("PNG decode: picture of " + std::to_string(png.width) + "x" +
                               std::to_string(png.height) + " pixels refused");
    }
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        std::string error = png_message(png, "corrupt image data");
        png_image_free(&png);
        return std::unexpected("PNG decode: " + error);
    }
    return image;
}

}  // namespace orvexia
