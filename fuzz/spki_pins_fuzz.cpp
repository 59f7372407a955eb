// The pin list (ORVEXIA_PORTAL_SPKI_PINS): comma-separated, each piece 64 hex
// digits once trimmed, the rest dropped.
#include <algorithm>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "portal/tls_policy.h"
#include "text/hex.h"
#include "text/lower.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const auto pins = orvexia::parse_spki_pins(value);
    FUZZ_CHECK(std::is_sorted(pins.begin(), pins.end()));
    FUZZ_CHECK(std::adjacent_find(pins.begin(), pins.end()) == pins.end());
    const std::string lower = orvexia::to_lower_ascii(value);
    for (const auto& pin : pins)
        FUZZ_CHECK(lower.find(orvexia::encode_hex(pin, /*upper_case=*/false)) != std::string::npos);
    if (!pins.empty()) {
        const orvexia::SpkiPinVerifier verifier(pins);
        FUZZ_CHECK(verifier.pinned_public_key_option().starts_with("sha256//"));
    }
    return 0;
}
