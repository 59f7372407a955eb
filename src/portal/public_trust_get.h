#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "platform/env.h"

namespace orvexia {

// A GET outside the portal's pinning (the update check's manifest): TLS 1.2 or
// later against the compiled-in public roots plus the administrator's extra roots
// (ORVEXIA_EXTRA_TLS_ROOTS, read from the environment given), redirects followed
// on https only. The portal's key pins are the portal's own and do not apply.
struct PublicTrustGet {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::size_t max_body_bytes = 0;    // a longer body ends the transfer
    std::chrono::milliseconds connect_timeout{};
    std::chrono::milliseconds timeout{};
    long max_redirects = 0;
};
struct PublicTrustReply {
    long status = 0;
    std::string body;
};
enum class PublicTrustGetFailure {
    init,            // libcurl could not be initialised
    trust_store,     // no trust store could be made
    extra_roots,     // the extra-roots file is unreadable or invalid (text says how)
    handle,          // no libcurl handle
    body_too_large,  // past max_body_bytes
    transfer,        // connection, TLS, time-out, redirects (text is libcurl's)
};
struct PublicTrustGetError {
    PublicTrustGetFailure kind;
    std::string text;
};
std::expected<PublicTrustReply, PublicTrustGetError> get_with_public_trust(
    const Env& env, const PublicTrustGet& get);

}  // namespace orvexia
