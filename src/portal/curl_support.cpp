/*
 * Prepares libcurl for use with OpenSSL and ties an easy handle's TLS trust to a certificate store
 * the caller supplies. The options only register a callback and a pointer; the store is installed
 * later, when libcurl sets up a connection's TLS context. The one-time check comes first, because
 * that callback treats libcurl's context pointer as an OpenSSL one.
 */
#include "portal/curl_support.h"

#include <mutex>
#include <new>
#include <stdexcept>

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace orvexia {

std::expected<void, std::string> ensure_curl_ready() {
    static std::once_flag once;
    static std::string failure;
    // Concurrent first callers wait here until the check ends. Afterwards `failure` is only read,
    // so a failed check is reported again on each call and not retried.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = "libcurl initialisation failed";
            return;
        }
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        const std::string ssl = info && info->ssl_version ? info->ssl_version : "";
        if (!ssl.starts_with("OpenSSL/")) {
            failure = "libcurl is not the OpenSSL build (TLS backend: " + ssl + ")";
        }
    });
    if (!failure.empty())
        return std::unexpected(failure);
    return {};
}

std::string current_exception_text() {
    try {
        // A bare throw needs an exception in flight; outside a handler it would call
        // std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

namespace {

CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) noexcept {
    auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
    auto* setup = static_cast<TlsContextSetup*>(user);
    // The set1 form takes its own reference, so the caller's reference to the store stays the
    // caller's to release.
    SSL_CTX_set1_cert_store(ctx, setup->store);
    if (setup->extra)
        setup->extra(ctx, setup->data);
    return CURLE_OK;
}

}  // namespace

void set_tls_trust_options(void* curl, TlsContextSetup& setup) {
    CURL* h = static_cast<CURL*>(curl);
    curl_easy_setopt(h, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                         static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // No bundle or folder from the library's defaults: the compiled-in roots only.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &setup);
}

}  // namespace orvexia
