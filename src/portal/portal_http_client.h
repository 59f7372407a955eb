#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "portal/tls_policy.h"

namespace orvexia {

inline constexpr const char* k_portal_user_agent = "Orvexia/1.0.0";
inline constexpr std::chrono::milliseconds k_portal_connect_timeout{10'000};
inline constexpr std::chrono::milliseconds k_portal_request_deadline{30'000};
inline constexpr int k_portal_max_redirects = 5;
// Far above any real reply (the logs route with 15,000 alerts is a few MB): a
// body beyond it is not read further and the request fails.
inline constexpr std::size_t k_portal_max_body_bytes = 32 * 1024 * 1024;

using AuditSink = std::function<void(std::string_view level, std::string_view category,
                                     std::string_view message)>;
using ConsoleSink = std::function<void(std::string_view text)>;

// What building a client reads and where its notices go. The process's own
// (process environment, audit log, standard error, one set of notices) is built
// by the application's wiring; tests give their own.
struct PortalClientContext {
    const Env& env;
    AuditSink audit;
    ConsoleSink console;
    TlsNotices& notices;
};

struct PortalHttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order. Values are checked before anything is sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Replaces the client's 30-second deadline for this request.
    std::optional<std::chrono::milliseconds> timeout;
    // The most body bytes held in memory (download_to_file streams a 2xx body to
    // its file instead); none: no bound.
    std::optional<std::size_t> max_body_bytes = k_portal_max_body_bytes;
};

struct PortalHttpResponse {
    std::uint16_t status = 0;
    std::string body;       // raw bytes
    std::string final_url;  // after redirects
};

enum class PortalHttpErrorKind {
    send,        // no final response: refused before sending, connection, TLS, time-out, redirects
    read_body,   // the final response's headers arrived, its body did not
    write_file,  // download_to_file could not write the target
};

struct PortalHttpError {
    PortalHttpErrorKind kind;
    std::string text;
    // read_body: the status of the reply whose body could not be read.
    std::uint16_t status = 0;
};

// A streamed download: a 2xx body lands in the target file (replaced whole, via a
// temporary file beside it, once it has arrived in full); any other status comes
// back with its body in memory (bounded by the request's max_body_bytes).
struct PortalDownloadResult {
    std::uint16_t status = 0;
    std::string error_body;  // only for a status outside 200-299
    std::uintmax_t bytes_written = 0;
};

class PortalHttpClient {
  public:
    struct Config;
    explicit PortalHttpClient(std::shared_ptr<const Config> config) : config_(std::move(config)) {}

    // One request; redirects are followed here (at most 5, https only, and the
    // X-Orvexia-* and Authorization headers are dropped when one leaves the origin).
    std::expected<PortalHttpResponse, PortalHttpError> send(const PortalHttpRequest& request) const;

    // A 2xx body of more than `max_bytes` ends the transfer as a read_body error
    // ("response body larger than N bytes") and leaves the target as it was.
    std::expected<PortalDownloadResult, PortalHttpError> download_to_file(
        const PortalHttpRequest& request, const std::filesystem::path& target,
        std::uintmax_t max_bytes) const;

    bool pinned() const;
    std::size_t pin_count() const;

  private:
    std::shared_ptr<const Config> config_;
};

// A fresh client over the current settings (pins, extra roots), read at every
// build. Kept between builds: the parsed public roots and the trust store built
// from them and the extra-roots file's contents, which is built anew once those
// contents change, and for each such store and list of pins the TLS sessions its
// requests may resume (each request still makes its own connection).
std::expected<PortalHttpClient, std::string> build_portal_http_client(
    const PortalClientContext& ctx);

// Whether the client would send a request to `url` at all: no control character
// in it, parsable, https. The error is the text the refused request would fail
// with ("builder error: ...").
std::expected<void, std::string> check_portal_request_url(std::string_view url);

// Header values from the page or from files must not hold control characters.
bool is_valid_header_value(std::string_view value);

}  // namespace orvexia
