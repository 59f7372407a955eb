#pragma once

#include <cstddef>
#include <span>
#include <vector>

// OpenSSL's certificate and name types by their tags alone: OpenSSL's headers
// stay in the .cpp files of the HTTP client and the trust code.
struct x509_st;
struct X509_name_st;

namespace orvexia {

// The public root set (the Mozilla programme's TLS server roots), compiled in
// from the distribution's bundle at build time. The system store is never read.
extern const char* const k_public_root_pems[];
extern const std::size_t k_public_root_count;

// The compiled-in roots whose subject is `name`, each parsed the first time it
// is asked for and kept for the life of the process. Finding them parses only
// the subjects, once per process; a chain needs one root, or none when its
// anchor is among the extra roots.
std::vector<x509_st*> public_roots_with_subject(const X509_name_st* name);

// All of the compiled-in roots, parsed (each once per process).
std::span<x509_st* const> public_root_certificates();

}  // namespace orvexia
