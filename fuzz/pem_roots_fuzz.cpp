// The extra-roots file (ORVEXIA_EXTRA_TLS_ROOTS): its PEM blocks, their Base64,
// and the certificates in them, as the client reads them.
#include <openssl/x509.h>

#include <string_view>

#include "fuzz/fuzz_input.h"
#include "portal/tls_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto blocks =
        orvexia::load_extra_tls_roots(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!blocks)
        return 0;
    for (const std::string& block : *blocks) {
        auto der = orvexia::pem_block_der(block);
        if (!der)
            continue;
        const auto* p = reinterpret_cast<const unsigned char*>(der->data());
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
        if (cert != nullptr)
            (void)orvexia::spki_sha256(cert);
        X509_free(cert);
    }
    return 0;
}
