/*
 * Converts registry text between UTF-8 and UTF-16LE, words registry errors and implements the
 * in-memory hive. The hive is a map of keys, each holding a map of values. Both are indexed by
 * lower-cased names, with the original spelling stored beside the data, so every lookup must go
 * through fold().
 */
#include "platform/registry.h"

#include <fmt/format.h>

#include "text/lower.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

std::string fold(std::string_view name) {
    return to_lower_unicode(name);
}

// Low byte first, whatever the byte order of the machine.
void append_utf16(std::string& out, char16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

}  // namespace

std::string registry_error_text(int code) {
    // Kept for codes not listed, so 87 gives "Unknown error. (os error 87)".
    const char* message = "Unknown error.";
    switch (code) {
        case reg_error::file_not_found:
            message = "The system cannot find the file specified.";
            break;
        case reg_error::access_denied:
            message = "Access is denied.";
            break;
        case reg_error::corrupt_store:
            message = "The configuration registry database is corrupt.";
            break;
        default:
            break;
    }
    return fmt::format("{} (os error {})", message, code);
}

std::string registry_text_bytes(std::string_view utf8) {
    // Valid UTF-8 from here on, so each sequence is well formed.
    const std::string text = decode_utf8_lossy(utf8);
    std::string out;
    // An upper bound: no UTF-8 byte yields more than two output bytes, and the terminator takes
    // two.
    out.reserve(text.size() * 2 + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The first byte tells the sequence length: 0xC3 means two bytes, 0xE2 three, 0xF0 four.
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = n == 1   ? lead
                      : n == 2 ? (lead & 0x1F)
                      : n == 3 ? (lead & 0x0F)
                               : (lead & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        // Above U+FFFF a character needs two units. U+1F600 less 0x10000 is 0xF600, giving 0xD83D
        // and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            append_utf16(out, static_cast<char16_t>(0xD800 + (cp >> 10)));
            append_utf16(out, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            append_utf16(out, static_cast<char16_t>(cp));
        }
    }
    // Empty text therefore still yields two zero bytes.
    append_utf16(out, 0);
    return out;
}

std::string registry_bytes_text(std::string_view bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                 (unit(i + 1) - 0xDC00));
            // The low half was consumed with the high one.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

bool RegistryImage::has_key(std::string_view path) const {
    return keys_.contains(fold(path));
}

void RegistryImage::create_key(std::string_view path) {
    // An existing key keeps its values and first spelling. Parents are not added.
    keys_.try_emplace(fold(path), Key{std::string(path), {}});
}

std::optional<RegistryValue> RegistryImage::value(std::string_view path,
                                                  std::string_view name) const {
    const auto key = keys_.find(fold(path));
    if (key == keys_.end())
        return std::nullopt;
    const auto it = key->second.values.find(fold(name));
    if (it == key->second.values.end())
        return std::nullopt;
    return it->second.second;
}

void RegistryImage::set_value(std::string_view path, std::string_view name, RegistryValue value) {
    create_key(path);
    auto& values = keys_.at(fold(path)).values;
    // `value` is copied here, not moved, because it is still needed when the name already exists.
    // In that case only the data is replaced and the first spelling stays.
    const auto [it, added] = values.try_emplace(fold(name), std::string(name), value);
    if (!added)
        it->second.second = std::move(value);
}

bool RegistryImage::remove_value(std::string_view path, std::string_view name) {
    const auto key = keys_.find(fold(path));
    // The key itself remains, even when its last value goes.
    return key != keys_.end() && key->second.values.erase(fold(name)) > 0;
}

}  // namespace orvexia
