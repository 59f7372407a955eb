// The portal URL as the page gives it: parsed and serialised the WHATWG way,
// normalised, and cut to the path that is signed. Serialising is a fixed point:
// what comes out parses back to itself.
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "portal/tls_policy.h"
#include "portal/url_normalizer.h"

using namespace orvexia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto url = parse_special_url(text)) {
        const std::string serialized = url->serialize();
        const auto again = parse_special_url(serialized);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->serialize() == serialized);
        (void)audit_server_name(url->host);
    }
    const std::string normalized = normalize_portal_base_url(text);
    FUZZ_CHECK(normalize_portal_base_url(normalized) == normalized);
    (void)portal_signing_path(text);
    return 0;
}
