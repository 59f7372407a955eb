#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvexia {

// Objects built from key-value maps: keys in ascending byte order.
using Json = nlohmann::json;
// Records: keys in their declared order.
using OrderedJson = nlohmann::ordered_json;

// Compact JSON text. Invalid UTF-8 inside strings is replaced, never thrown on.
inline std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
inline std::string to_json_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// How deep JSON from outside (the page's messages and arguments, request bodies,
// tool output) may nest. Copying, comparing and writing a value recurse once per
// level, so a value nested 100,000 deep overflows a thread's stack; nothing this
// program exchanges comes near a few levels.
inline constexpr std::size_t k_max_json_depth = 256;

// Whether arrays and objects nest at most `max_depth` levels in `value` (a scalar
// is depth 0, `[]` and `{}` depth 1). Walks without recursion, so it is safe on
// any value the parser produced.
bool json_depth_within(const Json& value, std::size_t max_depth = k_max_json_depth);

// The text of a refused value, after the caller's own prefix.
inline constexpr std::string_view k_json_too_deep_text = "nested too deeply";

// Parses JSON text from outside: the value, or the parser's message, or
// "nested too deeply" for a value beyond k_max_json_depth. A text holding a raw
// NUL byte is refused, wherever the NUL stands. The parser itself
// does not recurse, and it stops at the first level past the bound, so deep
// text costs no more than the bound's worth of values.
std::expected<Json, std::string> parse_outside_json(std::string_view text);

// Whether `text` is exactly one JSON value (RFC 8259: white space around it
// allowed, UTF-8, no raw control characters in strings), nested at most
// `max_depth` levels. A text that passes can be written into other JSON as it
// stands. Checks without building anything, at memory speed.
bool is_json_text(std::string_view text, std::size_t max_depth = k_max_json_depth);

}  // namespace orvexia
