#include "portal/public_roots.h"

#include <mutex>
#include <vector>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/panic.h"

namespace orvexia {

std::span<X509* const> public_root_certificates() {
    static std::once_flag once;
    // Kept for the life of the process and never destroyed: detached threads may
    // still verify a handshake while the process exits.
    static auto* roots = new std::vector<X509*>();
    std::call_once(once, [] {
        roots->reserve(k_public_root_count);
        for (std::size_t i = 0; i < k_public_root_count; ++i) {
            BIO* bio = BIO_new_mem_buf(k_public_root_pems[i], -1);
            X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
            BIO_free(bio);
            // The bundle is part of the build; a root that does not parse is a build fault.
            expect(cert != nullptr, "compiled-in public root does not parse");
            roots->push_back(cert);
        }
    });
    return *roots;
}

}  // namespace orvexia
