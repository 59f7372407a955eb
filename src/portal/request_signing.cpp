/*
 * Builds the canonical text of a request, signs it with the device secret and attaches the result
 * as headers. The timestamp, method, path and body hash are joined by line feeds, and the HMAC of
 * that text is sent in base64. The receiver has to rebuild the same text byte for byte, so a
 * change in any step here breaks verification on the other side.
 */
#include "portal/request_signing.h"

#include "platform/digest.h"
#include "portal/url_normalizer.h"
#include "text/base64.h"
#include "text/hex.h"

namespace orvexia {

std::string sha256_hex(std::string_view bytes) {
    const Sha256Digest digest = sha256(bytes);
    return encode_hex(digest, /*upper_case=*/false);
}

std::string portal_signing_string(std::string_view timestamp, std::string_view method,
                                  std::string_view url, std::string_view body) {
    std::string upper(method);
    // Done by hand on ASCII letters so that the result does not depend on the process locale.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    std::string out(timestamp);
    out += '\n';
    out += upper;
    out += '\n';
    out += portal_signing_path(url);
    out += '\n';
    out += sha256_hex(body);
    return out;
}

std::string portal_signature_v1(std::string_view secret, std::string_view signing_string) {
    const Sha256Digest mac = hmac_sha256(secret, signing_string);
    // The raw 32 bytes of the MAC are encoded, not their hex form, which gives 44 characters.
    return base64_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

void sign_portal_request(PortalHttpRequest& request,
                         const std::optional<std::string>& caller_device_id,
                         std::string_view method, std::string_view url, std::string_view body,
                         const std::optional<PortalCredentials>& credentials, const Clock& clock) {
    // Without credentials nothing is signed, and no timestamp or version header is sent either.
    if (!credentials) {
        if (caller_device_id)
            request.headers.emplace_back(k_header_device_id, *caller_device_id);
        return;
    }
    // The clock is read once: the same text is signed and sent, whereas a second reading could
    // fall in the next second and no longer match the signature.
    const std::string timestamp = std::to_string(unix_seconds(clock.now()));
    const std::string signature = portal_signature_v1(
        credentials->agent_secret, portal_signing_string(timestamp, method, url, body));
    request.headers.emplace_back(k_header_device_id, credentials->device_id);
    request.headers.emplace_back(k_header_timestamp, timestamp);
    request.headers.emplace_back(k_header_signature, signature);
    request.headers.emplace_back(k_header_signature_version, "v1");
}

void sign_portal_request(const PortalSeams& seams, PortalHttpRequest& request,
                         const std::optional<std::string>& caller_device_id,
                         std::string_view method, std::string_view url, std::string_view body) {
    sign_portal_request(request, caller_device_id, method, url, body,
                        load_portal_credentials(seams.folders, seams.protector), seams.clock);
}

}  // namespace orvexia
