/*
 * Turns the portal's TLS settings into usable values and builds the store that certificate chains
 * are checked against. Pin text becomes sorted digests, which SpkiPinVerifier compares with the
 * digest spki_sha256 takes from a certificate. A roots file goes from bytes to PEM blocks to DER,
 * each step passing its error text up to the caller. A store from new_public_root_store starts
 * with no certificates and fills itself through a lookup method as OpenSSL asks for issuers.
 */
#include "portal/tls_policy.h"

#include <fmt/format.h>
#include <algorithm>

#include <openssl/sha.h>
#include <openssl/x509.h>

#include "platform/file_io.h"
#include "platform/ip_literal.h"
#include "portal/public_roots.h"
#include "text/base64.h"
#include "text/hex.h"
#include "text/quote.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

constexpr std::string_view k_begin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view k_end = "-----END CERTIFICATE-----";

}  // namespace

// An unusable piece is skipped without an error, so a value with no good piece gives an empty
// list. The text "abc,," followed by 64 hex digits gives one pin.
std::vector<SpkiPin> parse_spki_pins(std::string_view value) {
    std::vector<SpkiPin> pins;
    std::size_t start = 0;
    // The start may equal the size: an empty value or a trailing comma yields one more empty
    // piece, which the length test drops. One past that ends the loop before substr could throw.
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos)
            comma = value.size();
        const std::string piece = trim_unicode(value.substr(start, comma - start));
        start = comma + 1;
        if (piece.size() != 64)
            continue;
        SpkiPin pin{};
        bool ok = true;
        // Two digits make one byte: "a3" gives (10 << 4) | 3 = 163. A character that is no hex
        // digit stops the loop, and the half-filled pin is not kept.
        for (std::size_t i = 0; i < 32 && ok; ++i) {
            const int hi = hex_digit_value(piece[2 * i]);
            const int lo = hex_digit_value(piece[2 * i + 1]);
            ok = hi >= 0 && lo >= 0;
            pin[i] = static_cast<std::uint8_t>((hi << 4) | lo);
        }
        if (ok)
            pins.push_back(pin);
    }
    // unique removes only neighbours, so the sort must come first. It also makes the list
    // independent of the order written, which matters where TrustStores uses it as a map key.
    std::sort(pins.begin(), pins.end());
    pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
    return pins;
}

std::expected<SpkiPin, std::string> spki_sha256(X509* cert) {
    X509_PUBKEY* key = cert ? X509_get_X509_PUBKEY(cert) : nullptr;
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself, so it must be released with
    // OPENSSL_free once it is hashed. A null certificate ends up as length -1 and takes the error
    // path.
    const int len = key ? i2d_X509_PUBKEY(key, &der) : -1;
    if (len <= 0)
        return std::unexpected(std::string(k_spki_extract_failed));
    SpkiPin digest{};
    SHA256(der, static_cast<std::size_t>(len), digest.data());
    OPENSSL_free(der);
    return digest;
}

std::expected<std::string, std::string> read_extra_tls_roots_file(const std::string& path) {
    auto bytes = read_whole_file(path, k_extra_tls_roots_max_bytes);
    if (!bytes) {
        return std::unexpected(std::string(k_env_extra_tls_roots) + " read " + debug_quote(path) +
                               ": " + bytes.error());
    }
    return bytes;
}

// Text outside the markers is ignored, so comments between certificates do no harm. The contents
// of a block are not decoded here; that is left to the caller.
std::expected<std::vector<std::string>, std::string> load_extra_tls_roots(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return std::unexpected(std::string("ORVEXIA_EXTRA_TLS_ROOTS: file must be UTF-8 PEM"));
    }
    std::vector<std::string> blocks;
    std::size_t pos = bytes.find(k_begin);
    while (pos != std::string_view::npos) {
        const std::size_t body_start = pos + k_begin.size();
        const std::size_t next = bytes.find(k_begin, body_start);
        // A part runs from one BEGIN to the next, so a block that lacks its END is dropped alone
        // and cannot swallow the certificate after it.
        const std::string_view part =
            bytes.substr(body_start, next == std::string_view::npos ? std::string_view::npos
                                                                    : next - body_start);
        // Moved on before the checks below, because their continue would otherwise look at the
        // same block forever.
        pos = next;
        const std::size_t end = part.find(k_end);
        if (end == std::string_view::npos)
            continue;
        const std::string body = trim_unicode(part.substr(0, end));
        if (body.empty())
            continue;
        blocks.push_back(std::string(k_begin) + "\n" + body + "\n" + std::string(k_end) + "\n");
    }
    if (blocks.empty()) {
        return std::unexpected(
            std::string("ORVEXIA_EXTRA_TLS_ROOTS: no -----BEGIN CERTIFICATE----- blocks found"));
    }
    return blocks;
}

std::expected<std::string, std::string> pem_block_der(std::string_view block) {
    std::string joined;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t nl = block.find('\n', start);
        if (nl == std::string_view::npos)
            nl = block.size();
        std::string_view line = block.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Base64 lines are joined without separators because the strict decoder gets them as one
        // run of text; a carriage return from a CRLF file was removed just above.
        if (!line.starts_with("-----"))
            joined += line;
        start = nl + 1;
    }
    auto der = base64_decode_strict(joined);
    if (!der)
        return std::unexpected("ORVEXIA_EXTRA_TLS_ROOTS base64: " + der.error());
    return der;
}

// Brackets are removed only for the test, so "[::1]" gives "<ip>" while a name comes back exactly
// as passed in.
std::string audit_server_name(std::string_view host) {
    std::string h(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    if (parse_ipv4_literal(h) || parse_ipv6_literal(h)) {
        return "<ip>";
    }
    return std::string(host);
}

void X509StoreDeleter::operator()(X509_STORE* store) const {
    X509_STORE_free(store);
}

namespace {

// A handshake asking the store for an issuer by subject: the compiled-in roots
// of that subject join the store (where OpenSSL then finds every candidate of a
// name), and the first answers.
int public_root_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                           X509_OBJECT* ret) {
    // Returning 0 means "not found here", which is the answer for a revocation list or a subject
    // that is not among the public roots.
    if (type != X509_LU_X509)
        return 0;
    const std::vector<X509*> roots = public_roots_with_subject(name);
    if (roots.empty())
        return 0;
    // Adding a certificate and setting the result each take their own reference, so the pointers
    // in the list are neither given away nor freed here.
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    for (X509* root : roots)
        X509_STORE_add_cert(store, root);
    return X509_OBJECT_set1_X509(ret, roots.front());
}

// One method object serves all stores and is never freed, since stores keep using it. If it cannot
// be made, the null is kept too and each later new_public_root_store call fails.
X509_LOOKUP_METHOD* public_root_lookup() {
    static X509_LOOKUP_METHOD* method = [] {
        X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("orvexia public roots");
        if (m)
            X509_LOOKUP_meth_set_get_by_subject(m, public_root_by_subject);
        return m;
    }();
    return method;
}

}  // namespace

X509StorePtr new_public_root_store() {
    X509StorePtr store(X509_STORE_new());
    X509_LOOKUP_METHOD* method = public_root_lookup();
    // The lookup belongs to the store once added. On failure the smart pointer frees the store, if
    // there is one.
    if (!store || !method || !X509_STORE_add_lookup(store.get(), method))
        return nullptr;
    return store;
}

// An empty pin list accepts nothing, so a caller without pins must not ask.
bool SpkiPinVerifier::accepts(const SpkiPin& leaf_digest) const {
    // A linear scan: the list is short.
    return std::find(pins_.begin(), pins_.end(), leaf_digest) != pins_.end();
}

// The separator goes in only before a second or later pin, so there is no trailing ";" and an
// empty list gives an empty string.
std::string SpkiPinVerifier::pinned_public_key_option() const {
    std::string out;
    for (const SpkiPin& pin : pins_) {
        if (!out.empty())
            out += ';';
        out += "sha256//";
        out +=
            base64_encode(std::string_view(reinterpret_cast<const char*>(pin.data()), pin.size()));
    }
    return out;
}

// The server text is inserted as given; a caller that wants IP literals hidden passes it through
// audit_server_name first.
std::string SpkiPinVerifier::mismatch_audit_message(std::string_view server,
                                                    const SpkiPin& digest) const {
    return fmt::format(
        "portal SPKI pin mismatch (server={}); actual sha256={}; refusing handshake "
        "(NIS2 evidence)",
        server, encode_hex(digest, /*upper_case=*/false));
}

// Gives the number of pins, not their values; the digest is written as 64 lower-case hex digits.
std::string SpkiPinVerifier::mismatch_error(const SpkiPin& digest) const {
    return fmt::format(
        "Orvexia Shield: portal SPKI pin mismatch (got {}, expected one of {} pinned "
        "values)",
        encode_hex(digest, /*upper_case=*/false), pins_.size());
}

}  // namespace orvexia
