#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvexia {

// Base64 (RFC 4648) of `bytes`, in the standard alphabet or the URL-safe one
// ("-" and "_" for "+" and "/"), with or without its "=" padding.
enum class Base64Alphabet { standard, url_safe };
std::string encode_base64(std::string_view bytes, Base64Alphabet alphabet, bool padded);

// Standard Base64 (RFC 4648 alphabet, "=" padding).
std::string base64_encode(std::string_view bytes);

// Strict standard Base64: the standard alphabet only, padding required and
// canonical, no white space, no non-zero trailing bits. The error describes the
// first fault found (for messages such as "agent_secret: bad base64: ...").
std::expected<std::string, std::string> base64_decode_strict(std::string_view text);

}  // namespace orvexia
