#include "portal/portal_http_client.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/log_text.h"
#include "platform/atomic_file.h"
#include "portal/curl_support.h"
#include "portal/trust_stores.h"
#include "portal/url_normalizer.h"
#include "text/lower.h"
#include "text/quote.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {

struct PortalHttpClient::Config {
    // The trust anchors: public roots plus the extra roots (pinned or not).
    std::shared_ptr<X509_STORE> store;
    std::optional<SpkiPinVerifier> verifier;
    // The TLS sessions of exactly this store and these pins.
    std::shared_ptr<TlsSessions> sessions;
    AuditSink audit;
};

namespace {

// The codings this libcurl decodes, for Accept-Encoding: the portal's reads
// compress well (the alert list to about a twentieth). Null when it decodes none.
const char* accepted_encodings() {
    static const std::string list = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        std::string codings;
        if (info && (info->features & CURL_VERSION_LIBZ))
            codings = "gzip, deflate";
        if (info && (info->features & CURL_VERSION_BROTLI))
            codings += codings.empty() ? "br" : ", br";
        return codings;
    }();
    return list.empty() ? nullptr : list.c_str();
}

int ssl_ctx_state_index() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool is_token_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)
        return false;
    return std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

bool is_sensitive_header(std::string_view name) {
    const std::string lower = to_lower_ascii(name);
    return lower.starts_with("x-orvexia-") || lower == "authorization";
}

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return equals_ignore_ascii_case(h.first, name); });
}

struct ParsedUrl {
    std::string scheme;
    std::string host;
    std::string port;
};

std::expected<ParsedUrl, std::string> parse_request_url(const std::string& url) {
    CURLU* h = curl_url();
    if (!h)
        return std::unexpected(std::string("out of memory"));
    ParsedUrl out;
    const CURLUcode rc = curl_url_set(h, CURLUPART_URL, url.c_str(), 0);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(h);
        return std::unexpected(std::string(curl_url_strerror(rc)));
    }
    auto part = [&](CURLUPart which, unsigned flags) {
        char* value = nullptr;
        std::string s;
        if (curl_url_get(h, which, &value, flags) == CURLUE_OK && value)
            s = value;
        curl_free(value);
        return s;
    };
    out.scheme = to_lower_ascii(part(CURLUPART_SCHEME, 0));
    out.host = to_lower_ascii(part(CURLUPART_HOST, 0));
    out.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    curl_url_cleanup(h);
    return out;
}

// The URL of a request as the client accepts it: no control character (libcurl
// takes it as a C string), parsable, https.
std::expected<ParsedUrl, std::string> accepted_request_url(const std::string& url) {
    if (auto bad = url_control_character(url))
        return std::unexpected("builder error: invalid URL (" + *bad + ")");
    auto parsed = parse_request_url(url);
    if (!parsed)
        return std::unexpected("builder error: invalid URL (" + parsed.error() + "): " + url);
    if (parsed->scheme != "https")
        return std::unexpected("builder error: only https URLs are allowed for portal requests: " +
                               url);
    return parsed;
}

// The state of one request as libcurl's callbacks see it; reset at each hop.
struct Transfer {
    // The trust anchors and this transfer's hooks, installed in each connection.
    TlsContextSetup tls;
    // The trust configuration's TLS sessions, the peer of the current hop, and
    // the session it gave, kept only once its reply shows every check passed.
    TlsSessions* sessions = nullptr;
    std::string peer;
    SslSessionPtr new_session;
    std::optional<SpkiPin> leaf_digest;
    long status = 0;
    bool final_headers = false;  // a non-1xx status line and its header block arrived
    bool has_location = false;
    std::string body;
    std::optional<std::size_t> max_body;  // for `body`
    // The bound a body passed (then the transfer ended there).
    std::optional<std::uintmax_t> bound_passed;
    // Download mode: a 2xx body streams here, at most `max_download` bytes of it.
    const std::filesystem::path* download_target = nullptr;
    std::uintmax_t max_download = 0;
    std::optional<AtomicFileWriter> download;
    std::uintmax_t downloaded = 0;
    std::string download_error;
    // Why a callback ended the transfer on an exception; no exception may unwind
    // through libcurl's or OpenSSL's C frames.
    std::string callback_failure;

    void reset_hop() {
        leaf_digest.reset();
        new_session.reset();
        status = 0;
        final_headers = false;
        has_location = false;
        body.clear();
        bound_passed.reset();
    }
    bool streams_body() const { return download_target && status >= 200 && status <= 299; }
};

int record_leaf_key(int preverify_ok, X509_STORE_CTX* store_ctx) noexcept {
    if (X509_STORE_CTX_get_error_depth(store_ctx) != 0)
        return preverify_ok;
    auto* ssl = static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store_ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* transfer = ssl ? static_cast<Transfer*>(
                               SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ssl_ctx_state_index()))
                         : nullptr;
    if (!transfer)
        return preverify_ok;
    try {
        auto digest = spki_sha256(X509_STORE_CTX_get_current_cert(store_ctx));
        if (digest)
            transfer->leaf_digest = *digest;
    } catch (...) {
        transfer->callback_failure = current_exception_text();
        return 0;  // the handshake fails
    }
    // Recording only: the verdict stays the TLS layer's.
    return preverify_ok;
}

Transfer* transfer_of(const SSL* ssl) {
    return static_cast<Transfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ssl_ctx_state_index()));
}

// A ticket or session the server gave. It may come inside the handshake, before
// the pins are compared, so it is held with the transfer until a reply arrives.
// A session already resumed once is not resumable again and is skipped.
int hold_session(SSL* ssl, SSL_SESSION* session) noexcept {
    Transfer* transfer = transfer_of(ssl);
    // A copy of its own: the connection goes on using (and at its end may
    // retire) the object it hands over.
    if (transfer && transfer->sessions && SSL_SESSION_is_resumable(session))
        transfer->new_session.reset(SSL_SESSION_dup(session));
    return 0;  // no reference taken: the copy is ours
}

// Before the client hello: the connection resumes from its own copy of the
// peer's kept session.
void offer_session(const SSL* ssl, int where, int) noexcept {
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    Transfer* transfer = transfer_of(ssl);
    if (!transfer || !transfer->sessions)
        return;
    try {
        if (SslSessionPtr session = transfer->sessions->copy_for(transfer->peer))
            SSL_set_session(const_cast<SSL*>(ssl), session.get());
    } catch (...) {
        // Nothing offered: the handshake is a full one.
    }
}

// After the trust anchors: the leaf-key record and the session hooks.
void hook_transfer(SSL_CTX* ctx, void* data) noexcept {
    auto* transfer = static_cast<Transfer*>(data);
    SSL_CTX_set_ex_data(ctx, ssl_ctx_state_index(), transfer);
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx) | SSL_VERIFY_PEER, record_leaf_key);
    if (transfer->sessions) {
        // Our sessions in place of libcurl's own cache (turned off per handle).
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
        SSL_CTX_sess_set_new_cb(ctx, hold_session);
        SSL_CTX_set_info_callback(ctx, offer_session);
    }
}

// The three digits after the first space of a status line; 0 when there are none.
long status_code_of(std::string_view line) {
    const std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos)
        return 0;
    long code = 0;
    for (const char c : line.substr(sp + 1, 3)) {
        if (c < '0' || c > '9')
            break;
        code = code * 10 + (c - '0');
    }
    return code;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t->final_headers = false;
        t->has_location = false;
        t->status = status_code_of(line);
    } else if (line == "\r\n" || line == "\n") {
        if (t->status >= 200)
            t->final_headers = true;
    } else if (line.size() > 9 && equals_ignore_ascii_case(line.substr(0, 9), "location:")) {
        t->has_location = true;
    }
    return n;
}

std::size_t take_body(Transfer* t, char* data, std::size_t n) {
    if (t->streams_body()) {
        if (t->downloaded + n > t->max_download) {
            t->bound_passed = t->max_download;
            return 0;  // libcurl stops the transfer; the temporary file goes with the writer
        }
        if (!t->download) {
            auto writer = AtomicFileWriter::open(*t->download_target);
            if (!writer) {
                t->download_error = writer.error();
                return 0;
            }
            t->download.emplace(std::move(*writer));
        }
        if (auto w = t->download->write(std::string_view(data, n)); !w) {
            t->download_error = w.error();
            return 0;
        }
        t->downloaded += n;
        return n;
    }
    if (t->max_body && t->body.size() + n > *t->max_body) {
        t->bound_passed = *t->max_body;
        return 0;  // libcurl stops the transfer
    }
    t->body.append(data, n);
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    try {
        return take_body(t, data, size * count);
    } catch (...) {
        t->callback_failure = current_exception_text();
        return 0;  // libcurl stops the transfer
    }
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

}  // namespace

std::expected<void, std::string> check_portal_request_url(std::string_view url) {
    if (auto ready = ensure_curl_ready(); !ready)
        return std::unexpected(ready.error());
    auto accepted = accepted_request_url(std::string(url));
    if (!accepted)
        return std::unexpected(accepted.error());
    return {};
}

bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::expected<PortalHttpClient, std::string> build_portal_http_client(
    const PortalClientContext& ctx) {
    if (auto ready = ensure_curl_ready(); !ready)
        return std::unexpected("HTTP client: " + ready.error());

    auto read_text = [&](const char* name) -> std::optional<std::string> {
        auto value = ctx.env.get(name);
        if (!value || !is_valid_utf8(*value))
            return std::nullopt;
        return value;
    };

    // The extra roots' path; the notice comes before any attempt to open the file.
    std::string roots_path = trim_unicode(read_text(k_env_extra_tls_roots).value_or(""));
    const std::string quoted_path = debug_quote(roots_path);
    if (!roots_path.empty()) {
        std::call_once(ctx.notices.roots, [&] {
            if (ctx.console) {
                ctx.console("[orvexia][security] ORVEXIA_EXTRA_TLS_ROOTS=" + quoted_path +
                            ": loading additional CA certificate(s) for portal HTTPS.\n");
            }
        });
    }

    auto config = std::make_shared<PortalHttpClient::Config>();
    config->audit = ctx.audit;
    auto audit = [&](std::string_view level, const std::string& message) {
        if (ctx.audit)
            ctx.audit(level, "tls_pin", message);
    };

    std::vector<SpkiPin> pins = parse_spki_pins(read_text(k_env_spki_pins).value_or(""));

    TrustStores& stores = process_trust_stores();
    if (pins.empty()) {
        // No pins: standard CA validation over the public roots and the extra roots.
        std::call_once(ctx.notices.no_pin, [&] {
            audit("WARN",
                  "no SPKI pin configured (ORVEXIA_PORTAL_SPKI_PIN_* / ORVEXIA_PORTAL_SPKI_PINS); "
                  "falling back to standard CA validation. Set pins for production.");
        });
        std::expected<TrustStores::Trust, std::string> trust;
        if (roots_path.empty()) {
            trust = stores.public_only(pins);
        } else {
            auto bytes = read_extra_tls_roots_file(roots_path);
            if (!bytes)
                return std::unexpected(bytes.error());
            trust = stores.with_extra(TrustStores::Rules::standard, *bytes, pins);
        }
        if (!trust)
            return std::unexpected(trust.error());
        config->store = std::move(trust->store);
        config->sessions = std::move(trust->sessions);
    } else {
        // Pinned configuration. Configured pins are never dropped: an unusable
        // extra-roots file only costs the extra roots.
        std::expected<TrustStores::Trust, std::string> trust = std::unexpected(std::string());
        if (!roots_path.empty()) {
            auto bytes = read_extra_tls_roots_file(roots_path);
            trust = bytes ? stores.with_extra(TrustStores::Rules::pinned, *bytes, pins)
                          : std::unexpected(bytes.error());
            if (!trust) {
                audit("ERROR", "pin config build failed: " + trust.error() +
                                   "; extra roots ignored, pins still enforced");
            }
        }
        if (!trust)
            trust = stores.public_only(pins);
        if (!trust)
            return std::unexpected(trust.error());
        const std::size_t count = pins.size();
        config->store = std::move(trust->store);
        config->sessions = std::move(trust->sessions);
        config->verifier.emplace(std::move(pins));
        std::call_once(ctx.notices.pinning, [&] {
            audit("INFO", fmt::format("portal SPKI pinning ENFORCED ({} pin(s)); "
                                      "ORVEXIA_PORTAL_TLS_INSECURE will be ignored if set.",
                                      count));
        });
    }
    return PortalHttpClient(std::move(config));
}

bool PortalHttpClient::pinned() const {
    return config_->verifier.has_value();
}
std::size_t PortalHttpClient::pin_count() const {
    return config_->verifier ? config_->verifier->pins().size() : 0;
}

namespace {

std::expected<PortalHttpResponse, PortalHttpError> perform(const PortalHttpClient::Config& config,
                                                           const PortalHttpRequest& request,
                                                           Transfer& transfer) {
    auto send_error = [](std::string text) {
        return std::unexpected(PortalHttpError{PortalHttpErrorKind::send, std::move(text)});
    };

    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char)) {
            return send_error("builder error: invalid header name");
        }
        if (!is_valid_header_value(value)) {
            return send_error("builder error: invalid header value for " + name);
        }
    }
    if (request.method.empty() ||
        !std::all_of(request.method.begin(), request.method.end(), is_token_char)) {
        return send_error("builder error: invalid HTTP method");
    }

    std::string method = request.method;
    std::string url = request.url;
    std::string body = request.body;
    auto headers = request.headers;

    auto parsed = accepted_request_url(url);
    if (!parsed)
        return send_error(parsed.error());

    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    if (!easy)
        return send_error("builder error: libcurl handle");
    CURL* h = easy.get();
    char errbuf[CURL_ERROR_SIZE];

    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_USERAGENT, k_portal_user_agent);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl decodes the reply before on_body sees it, so the body bound holds
    // for the decoded bytes: a small body that inflates beyond it is refused.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, accepted_encodings());
    transfer.tls = TlsContextSetup{config.store.get(), hook_transfer, &transfer};
    set_tls_trust_options(h, transfer.tls);
    if (config.verifier) {
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY,
                         config.verifier->pinned_public_key_option().c_str());
    }
    // Sessions are resumed from the trust configuration's own (hook_transfer).
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    transfer.sessions = config.sessions.get();
    transfer.max_body = request.max_body_bytes;
    const auto deadline =
        std::chrono::steady_clock::now() + request.timeout.value_or(k_portal_request_deadline);

    for (int redirects = 0;; ++redirects) {
        transfer.reset_hop();
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) {
            return send_error("error sending request for url (" + url + "): operation timed out");
        }
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(remaining, k_portal_connect_timeout).count()));
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        transfer.peer = parsed->host + ":" + parsed->port;

        // Method and body.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        if (method == "GET" && body.empty()) {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            if (method != "POST")
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        // Headers, in the caller's order. "Name;" sends an empty value; an empty
        // "Content-Type:" keeps libcurl from inventing a form type.
        curl_slist* raw = nullptr;
        for (const auto& [name, value] : headers) {
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            raw = curl_slist_append(raw, line.c_str());
        }
        raw = curl_slist_append(raw, "Expect:");
        if (!has_header(headers, "Content-Type"))
            raw = curl_slist_append(raw, "Content-Type:");
        std::unique_ptr<curl_slist, SlistDeleter> header_list(raw);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

        errbuf[0] = '\0';
        const CURLcode rc = curl_easy_perform(h);
        // A status line came through this connection: its chain, host name and
        // pins were accepted, so its session may be resumed by the next request.
        if (transfer.status != 0 && transfer.new_session && transfer.sessions)
            transfer.sessions->keep(transfer.peer, std::move(transfer.new_session));
        if (rc != CURLE_OK) {
            std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
            if (rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH && config.verifier) {
                if (transfer.leaf_digest) {
                    if (config.audit) {
                        config.audit("ERROR", "tls_pin",
                                     config.verifier->mismatch_audit_message(
                                         audit_server_name(parsed->host), *transfer.leaf_digest));
                    }
                    detail = config.verifier->mismatch_error(*transfer.leaf_digest);
                } else {
                    detail = k_spki_extract_failed;
                }
            }
            if (rc == CURLE_WRITE_ERROR && !transfer.download_error.empty()) {
                return std::unexpected(PortalHttpError{
                    PortalHttpErrorKind::write_file, "error writing response body to " +
                                                         transfer.download_target->string() + ": " +
                                                         transfer.download_error});
            }
            if (transfer.bound_passed) {
                detail = fmt::format("response body larger than {} bytes", *transfer.bound_passed);
            } else if (!transfer.callback_failure.empty()) {
                detail = transfer.callback_failure;
            }
            if (transfer.final_headers || transfer.bound_passed) {
                return std::unexpected(
                    PortalHttpError{PortalHttpErrorKind::read_body,
                                    "error reading response body for url (" + url + "): " + detail,
                                    static_cast<std::uint16_t>(transfer.status)});
            }
            return send_error("error sending request for url (" + url + "): " + detail);
        }

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        char* redirect_url = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect_url);
        if (is_followed_redirect(status) && transfer.has_location && redirect_url) {
            if (redirects >= k_portal_max_redirects) {
                return send_error("error following redirect for url (" + url +
                                  "): too many redirects");
            }
            const std::string next = redirect_url;
            auto next_parsed = parse_request_url(next);
            // The refused location is named without its user information, which
            // a location that does not parse may not show where a URL's would.
            if (!next_parsed) {
                return send_error("error following redirect for url (" + url +
                                  "): invalid redirect URL (" + next_parsed.error() +
                                  "): " + without_url_user_info(next));
            }
            if (next_parsed->scheme != "https") {
                return send_error("error following redirect for url (" + url +
                                  "): only https redirects are allowed for portal requests: " +
                                  without_url_user_info(next));
            }
            // Device signatures and bearer tokens stay with the origin they were made for.
            if (next_parsed->host != parsed->host || next_parsed->port != parsed->port) {
                std::erase_if(headers,
                              [](const auto& hdr) { return is_sensitive_header(hdr.first); });
            }
            const bool to_get = (status == 303 && method != "GET" && method != "HEAD") ||
                                ((status == 301 || status == 302) && method == "POST");
            if (to_get) {
                method = "GET";
                body.clear();
                std::erase_if(headers, [](const auto& hdr) {
                    return equals_ignore_ascii_case(hdr.first, "Content-Type");
                });
            }
            url = next;
            parsed = std::move(next_parsed);
            continue;
        }

        PortalHttpResponse response;
        response.status = static_cast<std::uint16_t>(status);
        response.body = std::move(transfer.body);
        response.final_url = url;
        return response;
    }
}

}  // namespace

std::expected<PortalHttpResponse, PortalHttpError> PortalHttpClient::send(
    const PortalHttpRequest& request) const {
    Transfer transfer;
    return perform(*config_, request, transfer);
}

std::expected<PortalDownloadResult, PortalHttpError> PortalHttpClient::download_to_file(
    const PortalHttpRequest& request, const std::filesystem::path& target,
    std::uintmax_t max_bytes) const {
    Transfer transfer;
    transfer.download_target = &target;
    transfer.max_download = max_bytes;
    auto response = perform(*config_, request, transfer);
    if (!response)
        return std::unexpected(response.error());
    PortalDownloadResult result;
    result.status = response->status;
    if (response->status < 200 || response->status > 299) {
        result.error_body = std::move(response->body);
        return result;
    }
    if (!transfer.download) {
        // An empty 2xx body still replaces the target.
        auto writer = AtomicFileWriter::open(target);
        if (!writer) {
            return std::unexpected(PortalHttpError{
                PortalHttpErrorKind::write_file,
                "error writing response body to " + target.string() + ": " + writer.error()});
        }
        transfer.download.emplace(std::move(*writer));
    }
    if (auto done = transfer.download->commit(); !done) {
        return std::unexpected(PortalHttpError{
            PortalHttpErrorKind::write_file,
            "error writing response body to " + target.string() + ": " + done.error()});
    }
    result.bytes_written = transfer.downloaded;
    return result;
}

}  // namespace orvexia
