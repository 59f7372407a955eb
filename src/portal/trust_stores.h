#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "portal/tls_policy.h"

// OpenSSL's session type by its tag alone, as tls_policy.h does for the trust
// store: OpenSSL's headers stay in the .cpp files.
struct ssl_session_st;

namespace orvexia {

struct SslSessionDeleter {
    void operator()(ssl_session_st* session) const;
};
using SslSessionPtr = std::unique_ptr<ssl_session_st, SslSessionDeleter>;

// The TLS sessions of one trust configuration, offered by every request made
// under it: an abbreviated handshake skips the certificate exchange and its
// checks. Only sessions are kept; each request keeps its own handle and
// connection. Each connection resumes from its own copy of the kept session:
// OpenSSL's client makes a TLS 1.3 session object single-use, and a server that
// sends tickets only after a full handshake would otherwise see every second
// handshake in full.
class TlsSessions {
  public:
    // A copy of the session kept for `peer` ("host:port"); null when there is none.
    SslSessionPtr copy_for(const std::string& peer) const;
    void keep(const std::string& peer, SslSessionPtr session);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, SslSessionPtr> sessions_;
};

// The trust stores of this process. A client is built per request, so a store
// is built once for each content of the extra-roots file and shared by every
// client and connection after (the public roots it has looked up stay in it,
// parsed once). The key is the file's bytes (read by the caller at every
// build), so an edited or replaced file takes effect at the next request; the
// setting's path does not matter beyond them.
//
// TLS sessions are kept the same way, for each store and each list of pins, so
// a session is only ever resumed under the trust it was first verified with:
// an edited roots file or other pins start from a full handshake.
class TrustStores {
  public:
    // How the extra roots are read, each with its own error texts: the portal
    // client's standard and pinned configurations, and the GET outside the
    // portal's pinning.
    enum class Rules { standard, pinned, public_trust };

    struct Trust {
        std::shared_ptr<x509_store_st> store;
        std::shared_ptr<TlsSessions> sessions;
    };

    // The public roots alone.
    std::expected<Trust, std::string> public_only(const std::vector<SpkiPin>& pins);

    // The public roots plus the extra roots in `bytes`, read under `rules`; an
    // unusable file's error is returned each time and nothing is kept for it.
    std::expected<Trust, std::string> with_extra(Rules rules, std::string_view bytes,
                                                 const std::vector<SpkiPin>& pins);

  private:
    struct Entry {
        std::string bytes;
        std::shared_ptr<x509_store_st> store;
        std::map<std::vector<SpkiPin>, std::shared_ptr<TlsSessions>> sessions;

        Trust trust(const std::vector<SpkiPin>& pins);
    };
    std::mutex mutex_;
    Entry public_only_;
    Entry standard_;
    Entry pinned_;
    Entry public_trust_;
};

// The cache every client and every GET outside the pinning builds its trust
// from. Never destroyed: detached threads may still verify a handshake while the
// process exits.
TrustStores& process_trust_stores();

}  // namespace orvexia
