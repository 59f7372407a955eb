/*
 * Asks for the update manifest with one GET and folds what can happen into three outcomes: a body,
 * an empty optional for "no update document", or a sentence for the caller. Size, time and
 * redirect limits go in with the request. A transport failure is sorted out before the status code
 * is looked at, because there is no reply to inspect until the transfer has succeeded.
 */
#include "desktop/update_fetch.h"

#include "portal/public_trust_get.h"

namespace orvexia {

std::expected<std::optional<std::string>, std::string> fetch_update_manifest(
    const Env& env, const std::string& url) {
    const PublicTrustGet get{
        .url = url,
        .headers = {"Accept: application/json"},
        .max_body_bytes = k_update_manifest_max_bytes,
        .connect_timeout = k_update_connect_timeout,
        .timeout = k_update_request_timeout,
        .max_redirects = 5,
    };
    auto reply = get_with_public_trust(env, get);
    if (!reply) {
        // The transfer case leaves the switch, so its message can name the url; the other kinds
        // return their own text.
        switch (reply.error().kind) {
            case PublicTrustGetFailure::init:
                return std::unexpected(std::string("update check: libcurl initialisation failed"));
            case PublicTrustGetFailure::trust_store:
                return std::unexpected(std::string("update check: trust store unavailable"));
            case PublicTrustGetFailure::extra_roots:
                return std::unexpected(reply.error().text);
            case PublicTrustGetFailure::handle:
                return std::unexpected(std::string("update check: libcurl handle"));
            case PublicTrustGetFailure::body_too_large:
                // With the limit at 1 << 20 the sentence reads "larger than 1048576 bytes".
                return std::unexpected("update manifest is larger than " +
                                       std::to_string(k_update_manifest_max_bytes) + " bytes");
            case PublicTrustGetFailure::transfer:
                break;
        }
        return std::unexpected("update request failed for url (" + url +
                               "): " + reply.error().text);
    }
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected("update endpoint answered HTTP " + std::to_string(reply->status) +
                               " for url (" + url + ")");
    // 204 lies inside 200 to 299, so it passes the range check and must be picked out here. A 200
    // with an empty body still yields an empty string, not nullopt.
    if (reply->status == 204)
        return std::nullopt;
    return std::move(reply->body);
}

}  // namespace orvexia
