#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvexia {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of `bytes`.
Sha256Digest sha256(std::string_view bytes);

// HMAC-SHA256 of `message` under `key`.
Sha256Digest hmac_sha256(std::string_view key, std::string_view message);

}  // namespace orvexia
