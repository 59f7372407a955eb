#include "portal/request_signing.h"

#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "portal/base64.h"
#include "portal/tls_policy.h"
#include "portal/url_normalizer.h"

namespace orvexia {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return hex_lower(digest, sizeof digest);
}

std::string portal_signing_string(std::string_view timestamp, std::string_view method,
                                  std::string_view url, std::string_view body) {
    std::string upper(method);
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
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(signing_string.data()), signing_string.size(), mac,
         &mac_len);
    return base64_encode(std::string_view(reinterpret_cast<const char*>(mac), mac_len));
}

void sign_portal_request(PortalHttpRequest& request,
                         const std::optional<std::string>& caller_device_id,
                         std::string_view method, std::string_view url, std::string_view body,
                         const std::optional<PortalCredentials>& credentials, const Clock& clock) {
    if (!credentials) {
        if (caller_device_id)
            request.headers.emplace_back(k_header_device_id, *caller_device_id);
        return;
    }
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
