/*
 * Reads and writes the icon container in memory. parse_ico checks the directory against the file
 * size before it hands out entries that borrow the input bytes, so the input must outlive them.
 * build_ico writes the header, then the directory, then the images, computing each offset in
 * advance.
 */
#include "config/ico_file.h"

namespace orvexia {
namespace {

constexpr std::size_t k_header_size = 6;
constexpr std::size_t k_entry_size = 16;

// Goes from the highest byte down, so the bytes 00 01 give 256. There is no range check here:
// callers make sure that at + width lies within bytes, and width is at most 4.
std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

void write_le(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

bool has_ico_signature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0;
}

std::expected<std::vector<IcoEntry>, std::string> parse_ico(std::span<const std::uint8_t> bytes) {
    // The signature covers four bytes, but the count read next ends at byte 6, hence the separate
    // size check.
    if (bytes.size() < k_header_size || !has_ico_signature(bytes))
        return std::unexpected(std::string("ICO: not an icon file"));
    const std::size_t count = read_le(bytes, 4, 2);
    if (count == 0)
        return std::unexpected(std::string("ICO: the directory is empty"));
    // The count is at most 65535, so the product stays near one million and cannot overflow.
    if (bytes.size() < k_header_size + count * k_entry_size)
        return std::unexpected(std::string("ICO: the directory is cut off"));
    std::vector<IcoEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = k_header_size + i * k_entry_size;
        // Held in 64 bits so that the sum of two 32-bit values cannot wrap around and slip past
        // the range check.
        const std::uint64_t size = read_le(bytes, at + 8, 4);
        const std::uint64_t offset = read_le(bytes, at + 12, 4);
        if (size == 0 || offset + size > bytes.size())
            return std::unexpected("ICO: image " + std::to_string(i + 1) +
                                   " lies outside the file");
        IcoEntry entry;
        entry.width = bytes[at] == 0 ? 256 : bytes[at];
        entry.height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
        entry.bit_count = static_cast<int>(read_le(bytes, at + 6, 2));
        entry.data =
            bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::uint8_t> build_ico(const std::vector<IcoImage>& images) {
    std::vector<std::uint8_t> out;
    write_le(out, 0, 2);
    write_le(out, 1, 2);
    write_le(out, static_cast<std::uint32_t>(images.size()), 2);
    // Image data starts behind the directory: with two images at 6 + 2 * 16 = 38. Both loops below
    // must keep the same order, or the offsets would point at the wrong image.
    std::size_t offset = k_header_size + images.size() * k_entry_size;
    for (const IcoImage& image : images) {
        // A byte cannot hold 256, so that size is written as 0, which parse_ico turns back into
        // 256.
        out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
        out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
        out.push_back(0);  // no palette
        out.push_back(0);
        write_le(out, 1, 2);   // planes
        write_le(out, 32, 2);  // bits per pixel
        write_le(out, static_cast<std::uint32_t>(image.png.size()), 4);
        write_le(out, static_cast<std::uint32_t>(offset), 4);
        offset += image.png.size();
    }
    for (const IcoImage& image : images)
        out.insert(out.end(), image.png.begin(), image.png.end());
    return out;
}

}  // namespace orvexia
