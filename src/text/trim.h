#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orvexia {

// Unicode White_Space trimming at both ends. Invalid UTF-8 is decoded lossily first.
std::string trim_unicode(std::string_view text);

// Where the text that trim_unicode keeps lies in `text`, as [first, second) byte
// offsets (both at the end when it is all white space). Reads only the white
// space at the two ends.
std::pair<std::size_t, std::size_t> unicode_trim_bounds(std::string_view text);

}  // namespace orvexia
