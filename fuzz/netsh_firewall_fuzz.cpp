// The firewall profiles in the output of `netsh advfirewall show allprofiles
// state`, English or Bulgarian, or anything else a broken tool prints.
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "posture/vuln_audit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)orvexia::parse_firewall_profiles(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
