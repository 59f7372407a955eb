#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// OpenSSL's certificate and trust-store types by their tags alone: OpenSSL's
// headers stay in the .cpp files of the HTTP client and the trust code, out of
// everything that includes this header.
struct x509_st;
struct x509_store_st;

namespace orvexia {

inline constexpr const char* k_env_spki_pins = "ORVEXIA_PORTAL_SPKI_PINS";
inline constexpr const char* k_env_extra_tls_roots = "ORVEXIA_EXTRA_TLS_ROOTS";
// Retired: read nowhere; certificate checks, pins and extra roots always apply.
inline constexpr const char* k_env_tls_insecure_retired = "ORVEXIA_PORTAL_TLS_INSECURE";

using SpkiPin = std::array<std::uint8_t, 32>;

// Comma-separated pins: each piece trimmed, kept only when it is exactly 64
// hexadecimal digits; the result sorted by bytes without duplicates.
std::vector<SpkiPin> parse_spki_pins(std::string_view value);

// SHA-256 of the DER SubjectPublicKeyInfo of `cert`; none when it cannot be encoded.
std::expected<SpkiPin, std::string> spki_sha256(x509_st* cert);

// The most read of the extra-roots file: the whole public root set is some
// 200 KB of PEM.
inline constexpr std::size_t k_extra_tls_roots_max_bytes = 4 * 1024 * 1024;

// The bytes of the extra-roots file at `path`; the error is "ORVEXIA_EXTRA_TLS_ROOTS
// read ", the path in quoted form, ": " and why (a file longer than
// k_extra_tls_roots_max_bytes is refused unread).
std::expected<std::string, std::string> read_extra_tls_roots_file(const std::string& path);

// The certificate blocks of a PEM file, each re-emitted as BEGIN, body, END.
std::expected<std::vector<std::string>, std::string> load_extra_tls_roots(std::string_view bytes);

// The DER bytes of one block: marker lines dropped, the rest joined and decoded
// as strict Base64.
std::expected<std::string, std::string> pem_block_der(std::string_view block);

// "<ip>" for an IP literal (with or without brackets), the host name otherwise.
std::string audit_server_name(std::string_view host);

// The three notices a process writes at most once each (one set per process,
// held by its wiring).
struct TlsNotices {
    std::once_flag roots;
    std::once_flag no_pin;
    std::once_flag pinning;
};

// Owns one reference to a trust store.
struct X509StoreDeleter {
    void operator()(x509_store_st* store) const;
};
using X509StorePtr = std::unique_ptr<x509_store_st, X509StoreDeleter>;

// A new store that trusts the compiled-in public roots: it finds each by subject
// when a handshake asks for it, so only the roots a chain needs are parsed. Null
// when OpenSSL cannot make one.
X509StorePtr new_public_root_store();

// The pinned configuration's verifier: the standard chain, validity and host-name
// checks over the client's trust store first (done by the TLS layer during the
// handshake), then the leaf key against `pins`. Immutable once built and shared
// by the client's connections.
class SpkiPinVerifier {
  public:
    explicit SpkiPinVerifier(std::vector<SpkiPin> pins) : pins_(std::move(pins)) {}

    const std::vector<SpkiPin>& pins() const { return pins_; }

    bool accepts(const SpkiPin& leaf_digest) const;
    // The libcurl pinned-public-key option: "sha256//<b64>;sha256//<b64>...".
    std::string pinned_public_key_option() const;

    std::string mismatch_audit_message(std::string_view server, const SpkiPin& digest) const;
    std::string mismatch_error(const SpkiPin& digest) const;

  private:
    std::vector<SpkiPin> pins_;
};

inline constexpr const char* k_spki_extract_failed = "Orvexia Shield: SPKI extract failed";

}  // namespace orvexia
