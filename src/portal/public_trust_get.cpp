/*
 * Performs one blocking HTTPS GET whose server certificate is checked against the public roots,
 * plus those from an administrator's file if one is named, instead of the portal's pins. The trust
 * store is settled before a curl handle exists, so a bad extra-roots file ends the call before any
 * request is made. libcurl then hands the body piece by piece to a callback that fills a transfer
 * record on the caller's stack. After the transfer that record is consulted before libcurl's own
 * result, because it knows more exactly why a transfer was stopped.
 */
#include "portal/public_trust_get.h"

#include <memory>

#include <curl/curl.h>

#include "portal/curl_support.h"
#include "portal/portal_http_client.h"
#include "portal/trust_stores.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {

namespace {

// One fetch outside the portal's pinning, as libcurl's callbacks see it.
struct PublicTrustTransfer {
    // Zero admits only an empty body, since the first byte already exceeds it.
    std::size_t max_body = 0;
    std::string body;
    bool too_large = false;
    std::string callback_failure;  // why a callback ended the transfer on an exception
};

// libcurl is C code, so no exception may unwind through it: a failed append is kept as text
// instead. Returning a number other than the bytes offered makes libcurl abort the transfer.
std::size_t on_public_trust_body(char* data, std::size_t size, std::size_t count,
                                 void* user) noexcept {
    auto* t = static_cast<PublicTrustTransfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never outgrows the limit: with a limit of 10 and 8
    // bytes held, a piece of 2 is kept and a piece of 3 ends the transfer.
    if (t->body.size() + n > t->max_body) {
        t->too_large = true;
        return 0;  // ends the transfer
    }
    try {
        t->body.append(data, n);
    } catch (...) {
        t->callback_failure = current_exception_text();
        return 0;
    }
    return n;
}

std::unexpected<PublicTrustGetError> fail(PublicTrustGetFailure kind, std::string text) {
    return std::unexpected(PublicTrustGetError{kind, std::move(text)});
}

// The public roots and, when the administrator named a file, its roots too, from
// the process's trust-store cache (the same one the portal client builds from).
std::expected<std::shared_ptr<x509_store_st>, PublicTrustGetError> public_trust_store(
    const Env& env) {
    TrustStores& stores = process_trust_stores();
    auto public_only = stores.public_only({});
    if (!public_only)
        return fail(PublicTrustGetFailure::trust_store, "trust store unavailable");
    auto setting = env.get(k_env_extra_tls_roots);
    // An unset, non-UTF-8 or blank setting counts as no file and yields the public roots alone.
    const std::string path =
        setting && is_valid_utf8(*setting) ? trim_unicode(*setting) : std::string();
    if (path.empty())
        return std::move(public_only->store);
    // Once a file is named, failing to read or use it fails the request; there is no fallback to
    // the public roots alone.
    auto bytes = read_extra_tls_roots_file(path);
    if (!bytes)
        return fail(PublicTrustGetFailure::extra_roots, bytes.error());
    auto trust = stores.with_extra(TrustStores::Rules::public_trust, *bytes, {});
    if (!trust)
        return fail(PublicTrustGetFailure::extra_roots, trust.error());
    return std::move(trust->store);
}

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

}  // namespace

std::expected<PublicTrustReply, PublicTrustGetError> get_with_public_trust(
    const Env& env, const PublicTrustGet& get) {
    if (auto ready = ensure_curl_ready(); !ready)
        return fail(PublicTrustGetFailure::init, ready.error());

    auto store = public_trust_store(env);
    if (!store)
        return std::unexpected(store.error());
    // This holds a bare pointer, so the shared pointer above must stay alive until the transfer is
    // over.
    TlsContextSetup tls{.store = store->get()};
    PublicTrustTransfer transfer;
    transfer.max_body = get.max_body_bytes;

    // Declared after the store, the TLS setup and the transfer record, so the handle is cleaned up
    // before they are destroyed.
    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy)
        return fail(PublicTrustGetFailure::handle, "libcurl handle");
    CURL* h = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* list = nullptr;
    for (const std::string& header : get.headers)
        list = curl_slist_append(list, header.c_str());
    // libcurl does not copy the header list, so it has to outlive the perform call.
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    curl_easy_setopt(h, CURLOPT_URL, get.url.c_str());
    // Keeps libcurl from using signals for time-outs, which would affect the whole process when
    // other threads run.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_USERAGENT, k_portal_user_agent);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, get.max_redirects);
    set_tls_trust_options(h, tls);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(get.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(get.timeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_public_trust_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode rc = curl_easy_perform(h);
    // Must come first: stopping from the callback shows up in libcurl's result only as a general
    // write error.
    if (transfer.too_large)
        return fail(PublicTrustGetFailure::body_too_large, "");
    if (rc != CURLE_OK && !transfer.callback_failure.empty())
        return fail(PublicTrustGetFailure::transfer, transfer.callback_failure);
    if (rc != CURLE_OK)
        return fail(PublicTrustGetFailure::transfer,
                    errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc));
    // An HTTP error status is not a failure here: a 404 comes back as a reply with its body, and
    // the caller has to look at the status.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return PublicTrustReply{status, std::move(transfer.body)};
}

}  // namespace orvexia
