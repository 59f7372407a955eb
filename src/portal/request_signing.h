#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "portal/credential_store.h"
#include "portal/portal_http_client.h"
#include "portal/portal_seams.h"

namespace orvexia {

inline constexpr const char* k_header_device_id = "X-Orvexia-Device-ID";
inline constexpr const char* k_header_timestamp = "X-Orvexia-Timestamp";
inline constexpr const char* k_header_signature = "X-Orvexia-Signature";
inline constexpr const char* k_header_signature_version = "X-Orvexia-Signature-Version";

std::string sha256_hex(std::string_view bytes);

// "<timestamp>\n<METHOD>\n<path>\n<sha256 hex of body>", no final line feed;
// only ASCII a-z of the method are upper-cased.
std::string portal_signing_string(std::string_view timestamp, std::string_view method,
                                  std::string_view url, std::string_view body);

// Base64 of HMAC-SHA-256(secret, signing string): the "v1" signature.
std::string portal_signature_v1(std::string_view secret, std::string_view signing_string);

// Adds the device headers to `request`. With stored credentials: the stored
// device id, the timestamp (now, whole seconds), the signature and "v1"; the
// caller's id is ignored. Without: only the caller's id when it gives one (an
// empty text included).
void sign_portal_request(PortalHttpRequest& request,
                         const std::optional<std::string>& caller_device_id,
                         std::string_view method, std::string_view url, std::string_view body,
                         const std::optional<PortalCredentials>& credentials, const Clock& clock);

// The same, with the credentials read from the data folder at this call (a
// device enrolled or removed in the meantime is seen at the next request).
void sign_portal_request(const PortalSeams& seams, PortalHttpRequest& request,
                         const std::optional<std::string>& caller_device_id,
                         std::string_view method, std::string_view url, std::string_view body);

}  // namespace orvexia
