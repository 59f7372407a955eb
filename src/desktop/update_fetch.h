#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "platform/env.h"

namespace orvexia {

// A manifest is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t k_update_manifest_max_bytes = 1 << 20;
inline constexpr std::chrono::milliseconds k_update_connect_timeout{10'000};
inline constexpr std::chrono::milliseconds k_update_request_timeout{30'000};

// An HTTPS GET of the update manifest: TLS 1.2 or later against the compiled-in
// public roots plus the administrator's extra roots (ORVEXIA_EXTRA_TLS_ROOTS,
// read from `env`); the portal's key pins are the portal's own and do not apply.
// Redirects (at most 5) stay on https. Answers the body of a 2xx reply, or none
// for 204 No Content.
std::expected<std::optional<std::string>, std::string> fetch_update_manifest(
    const Env& env, const std::string& url);

}  // namespace orvexia
