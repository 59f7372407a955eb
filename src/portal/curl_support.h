#pragma once

#include <expected>
#include <string>

// OpenSSL's types by their tags alone; libcurl's easy handle is passed as the
// void pointer it is, so that libcurl's and OpenSSL's headers stay in the .cpp
// files of the HTTP client and the GET outside the portal's pinning.
struct ssl_ctx_st;
struct x509_store_st;

namespace orvexia {

// libcurl must be initialised once before threads use it, and must be the
// OpenSSL flavour: the trust store and the leaf-key record hook into OpenSSL.
std::expected<void, std::string> ensure_curl_ready();

// The text of the exception being handled, for a callback that must end its
// transfer instead of letting the exception through: no exception may unwind
// through libcurl's or OpenSSL's C frames.
std::string current_exception_text();

// What each connection's TLS context gets: our trust anchors in place of
// whatever the library would have loaded, then whatever `extra` adds (the
// client's leaf-key record and session hooks). Must outlive the transfer.
struct TlsContextSetup {
    x509_store_st* store = nullptr;
    void (*extra)(ssl_ctx_st* ctx, void* data) = nullptr;
    void* data = nullptr;
};

// TLS 1.2 or later with the peer's chain and host name verified against our trust
// anchors alone, which `setup` installs for each connection of the libcurl easy
// handle `curl`. Shared by the portal's requests and the fetches outside its
// pinning.
void set_tls_trust_options(void* curl, TlsContextSetup& setup);

}  // namespace orvexia
