/*
 * Builds trust stores from the public roots and optional extra roots, and caches them with the TLS
 * sessions made under them. A request for trust locks the cache, reuses a store whose roots file
 * has the same bytes or builds a new one, then picks the session set for the caller's pins. The
 * caller gets shared pointers, so a store or session set in use outlives its replacement in the
 * cache. Errors come back as text and leave the cache as it was.
 */
#include "portal/trust_stores.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace orvexia {

void SslSessionDeleter::operator()(SSL_SESSION* session) const {
    SSL_SESSION_free(session);
}

// The copy is made under the lock, because keep may replace and free the stored session at any
// moment. A failed copy gives null, the same as having no session.
SslSessionPtr TlsSessions::copy_for(const std::string& peer) const {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(peer);
    return SslSessionPtr(it == sessions_.end() ? nullptr : SSL_SESSION_dup(it->second.get()));
}

// Takes ownership; an earlier session for the same peer is freed by the assignment.
void TlsSessions::keep(const std::string& peer, SslSessionPtr session) {
    std::lock_guard lock(mutex_);
    sessions_[peer] = std::move(session);
}

namespace {

std::string openssl_error_text() {
    // Takes the oldest queued error and then clears the rest of this thread's queue, so that a
    // later failure does not report a stale cause.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "unknown OpenSSL error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// The single reference moves to the shared pointer, which frees it with the same deleter when the
// last holder lets go.
std::shared_ptr<X509_STORE> share_store(X509StorePtr store) {
    return std::shared_ptr<X509_STORE>(store.release(), X509StoreDeleter{});
}

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

std::expected<X509Ptr, std::string> parse_pem_certificate(const std::string& block) {
    // The BIO reads the block's own memory without copying it, so the block must stay alive until
    // the BIO is freed. The parsed certificate no longer needs either.
    BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
    X509Ptr cert(bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    if (!cert)
        return std::unexpected(openssl_error_text());
    return cert;
}

// The extra roots' blocks decoded to certificates; `unparsed` gives the text
// for a block whose certificate does not parse.
template <typename Unparsed>
std::expected<std::vector<X509Ptr>, std::string> decoded_extra_roots(std::string_view bytes,
                                                                     Unparsed unparsed) {
    auto blocks = load_extra_tls_roots(bytes);
    if (!blocks)
        return std::unexpected(blocks.error());
    std::vector<X509Ptr> certs;
    for (const std::string& block : *blocks) {
        auto der = pem_block_der(block);
        if (!der)
            return std::unexpected(der.error());
        // d2i_X509 moves the pointer it is given past what it read, so it gets a local one.
        const auto* p = reinterpret_cast<const unsigned char*>(der->data());
        X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der->size())));
        if (!cert)
            return std::unexpected(unparsed());
        certs.push_back(std::move(cert));
    }
    return certs;
}

// The extra roots of the standard configuration, parsed as PEM block by block.
std::expected<std::vector<X509Ptr>, std::string> standard_extra_roots(std::string_view bytes) {
    auto blocks = load_extra_tls_roots(bytes);
    if (!blocks)
        return std::unexpected(blocks.error());
    std::vector<X509Ptr> certs;
    for (const std::string& block : *blocks) {
        // OpenSSL does the Base64 decoding here, so bad Base64 is also reported as an invalid root
        // certificate, unlike in decoded_extra_roots.
        auto cert = parse_pem_certificate(block);
        if (!cert) {
            return std::unexpected("HTTP client: builder error: invalid root certificate (" +
                                   cert.error() + ")");
        }
        certs.push_back(std::move(*cert));
    }
    return certs;
}

// The extra roots under `rules`: the pinned configuration and the GET outside
// the pinning decode them block by block, each with its own text for a block
// that does not parse.
std::expected<std::vector<X509Ptr>, std::string> extra_roots(TrustStores::Rules rules,
                                                             std::string_view bytes) {
    switch (rules) {
        case TrustStores::Rules::standard:
            return standard_extra_roots(bytes);
        case TrustStores::Rules::pinned:
            return decoded_extra_roots(
                bytes, [] { return "ORVEXIA_EXTRA_TLS_ROOTS add cert: " + openssl_error_text(); });
        case TrustStores::Rules::public_trust:
            return decoded_extra_roots(bytes, [] {
                return std::string("ORVEXIA_EXTRA_TLS_ROOTS: a certificate does not parse");
            });
    }
    // Reached only by a value outside the enumerators; it gives an error rather than running off
    // the end.
    return std::unexpected(std::string("unknown extra-roots rules"));
}

// The extra roots join the public roots' store. A handshake's issuer lookup may
// add public roots later; the store's own lock guards that.
std::expected<std::shared_ptr<X509_STORE>, std::string> finished_store(
    X509StorePtr store, const std::vector<X509Ptr>& extra) {
    if (!store)
        return std::unexpected("HTTP client: " + openssl_error_text());
    // The store takes its own reference to each certificate, so the caller's list may be destroyed
    // afterwards.
    for (const X509Ptr& cert : extra)
        X509_STORE_add_cert(store.get(), cert.get());
    return share_store(std::move(store));
}

}  // namespace

// Entry has no lock of its own: the caller must hold the mutex of TrustStores. The same pins get
// the same session set each time, while other pins over the same store get a separate one.
TrustStores::Trust TrustStores::Entry::trust(const std::vector<SpkiPin>& pins) {
    auto& kept = sessions[pins];
    if (!kept)
        kept = std::make_shared<TlsSessions>();
    return Trust{store, kept};
}

std::expected<TrustStores::Trust, std::string> TrustStores::public_only(
    const std::vector<SpkiPin>& pins) {
    // Held through the build, so callers arriving together wait and share one store. A failed
    // build leaves the store null, and the next call tries again.
    std::lock_guard lock(mutex_);
    if (!public_only_.store) {
        auto built = finished_store(new_public_root_store(), {});
        if (!built)
            return std::unexpected(built.error());
        public_only_.store = std::move(*built);
    }
    return public_only_.trust(pins);
}

std::expected<TrustStores::Trust, std::string> TrustStores::with_extra(
    Rules rules, std::string_view bytes, const std::vector<SpkiPin>& pins) {
    std::lock_guard lock(mutex_);
    // Each rule has its own slot holding one file content, so the same bytes under two rules are
    // parsed twice and two alternating contents are rebuilt each time.
    Entry& entry = rules == Rules::pinned     ? pinned_
                   : rules == Rules::standard ? standard_
                                              : public_trust_;
    // The store is tested as well because a new entry has empty bytes: an empty file would
    // otherwise match it and return a null store.
    if (entry.store && entry.bytes == bytes)
        return entry.trust(pins);
    auto extra = extra_roots(rules, bytes);
    if (!extra)
        return std::unexpected(extra.error());
    auto built = finished_store(new_public_root_store(), *extra);
    if (!built)
        return std::unexpected(built.error());
    // Replaced only once both steps have succeeded, so a broken file leaves the previous entry in
    // place. The empty session map drops sessions verified under the old roots.
    entry = Entry{std::string(bytes), std::move(*built), {}};
    return entry.trust(pins);
}

TrustStores& process_trust_stores() {
    // The first caller creates the object; the language makes callers arriving at the same time
    // wait for it.
    static auto* stores = new TrustStores();
    return *stores;
}

}  // namespace orvexia
