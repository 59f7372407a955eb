// The Wazuh manager host check: whatever it lets through goes into ossec.conf
// and onto the installer's command line, so it may hold nothing but the letters,
// digits and marks of an address or a DNS name.
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "wazuh/manager_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view host(reinterpret_cast<const char*>(data), size);
    if (!orvexia::validate_manager_host(host))
        return 0;
    FUZZ_CHECK(!host.empty() && host.size() <= 254);
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' ||
                             c == ':' || c == '[' || c == ']';
        FUZZ_CHECK(allowed);
    }
    return 0;
}
