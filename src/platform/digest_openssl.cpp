/*
 * Computes SHA-256 and HMAC-SHA256 with OpenSSL's one-shot calls, returning the digest by value.
 */
#include "platform/digest.h"

#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace orvexia {

Sha256Digest sha256(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

Sha256Digest hmac_sha256(std::string_view key, std::string_view message) {
    Sha256Digest mac{};
    unsigned int mac_len = 0;
    // SHA-256 yields 32 bytes, which fill `mac` exactly, so the length reported in mac_len is not
    // needed.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(),
         &mac_len);
    return mac;
}

}  // namespace orvexia
