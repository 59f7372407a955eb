#pragma once

#include <string>
#include <string_view>

namespace orvexia {

// Full Unicode lower-casing (utf8proc's mapping, with U+0130 going to "i̇").
// Invalid UTF-8 is decoded lossily first.
std::string to_lower_unicode(std::string_view text);

// ASCII-only lower-casing; other bytes are copied unchanged.
std::string to_lower_ascii(std::string_view text);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace orvexia
