#pragma once

#include <cstddef>
#include <span>

// OpenSSL's certificate type by its tag alone: OpenSSL's headers stay in the
// .cpp files of the HTTP client and the trust code.
struct x509_st;

namespace orvexia {

// The public root set (the Mozilla programme's TLS server roots), compiled in
// from the distribution's bundle at build time. The system store is never read.
extern const char* const k_public_root_pems[];
extern const std::size_t k_public_root_count;

// The compiled-in roots, parsed once per process on first use and kept for its
// lifetime; each client's trust store only takes references to them.
std::span<x509_st* const> public_root_certificates();

}  // namespace orvexia
