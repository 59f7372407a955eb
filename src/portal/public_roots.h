#pragma once

#include <cstddef>
#include <span>

#include <openssl/x509.h>

namespace orvexia {

// The public root set (the Mozilla programme's TLS server roots), compiled in
// from the distribution's bundle at build time. The system store is never read.
extern const char* const k_public_root_pems[];
extern const std::size_t k_public_root_count;

// The compiled-in roots, parsed once per process on first use and kept for its
// lifetime; each client's trust store only takes references to them.
std::span<X509* const> public_root_certificates();

}  // namespace orvexia
