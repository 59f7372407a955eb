#include "desktop/update_fetch.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

#include "core/text.h"
#include "platform/file_io.h"
#include "portal/portal_http_client.h"
#include "portal/tls_policy.h"

namespace orvexia {
namespace {

struct Transfer {
    X509_STORE* store = nullptr;
    std::string body;
    bool too_large = false;
};

CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
    // Our trust anchors replace whatever the library would have loaded.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<Transfer*>(user)->store);
    return CURLE_OK;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->body.size() + n > k_update_manifest_max_bytes) {
        t->too_large = true;
        return 0;  // ends the transfer
    }
    t->body.append(data, n);
    return n;
}

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};

// The public roots and, when the administrator named a file, its roots too.
std::expected<X509StorePtr, std::string> trust_store(const Env& env) {
    X509StorePtr store = new_public_root_store();
    if (!store) return std::unexpected(std::string("update check: trust store unavailable"));
    auto setting = env.get(k_env_extra_tls_roots);
    const std::string path = setting && is_valid_utf8(*setting) ? trim_unicode(*setting) : std::string();
    if (path.empty()) return store;
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected("ORVEXIA_EXTRA_TLS_ROOTS read " + debug_quote(path) + ": " + bytes.error());
    auto blocks = load_extra_tls_roots(*bytes);
    if (!blocks) return std::unexpected(blocks.error());
    for (const std::string& block : *blocks) {
        auto der = pem_block_der(block);
        if (!der) return std::unexpected(der.error());
        const auto* p = reinterpret_cast<const unsigned char*>(der->data());
        std::unique_ptr<X509, X509Deleter> cert(d2i_X509(nullptr, &p, static_cast<long>(der->size())));
        if (!cert) return std::unexpected(std::string("ORVEXIA_EXTRA_TLS_ROOTS: a certificate does not parse"));
        X509_STORE_add_cert(store.get(), cert.get());
    }
    return store;
}

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

}  // namespace

std::expected<std::string, std::string> fetch_update_manifest(const Env& env, const std::string& url) {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!ready) return std::unexpected(std::string("update check: libcurl initialisation failed"));

    auto store = trust_store(env);
    if (!store) return std::unexpected(store.error());
    Transfer transfer;
    transfer.store = store->get();

    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(std::string("update check: libcurl handle"));
    CURL* h = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Accept: application/json"));

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_USERAGENT, k_portal_user_agent);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &transfer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(k_update_connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(k_update_request_timeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode rc = curl_easy_perform(h);
    if (transfer.too_large) {
        return std::unexpected("update manifest is larger than " + std::to_string(k_update_manifest_max_bytes) +
                               " bytes");
    }
    if (rc != CURLE_OK) {
        return std::unexpected("update request failed for url (" + url +
                               "): " + (errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return std::unexpected("update endpoint answered HTTP " + std::to_string(status) + " for url (" + url + ")");
    return std::move(transfer.body);
}

}  // namespace orvexia
