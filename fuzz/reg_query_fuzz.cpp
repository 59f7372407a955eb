// The EnableLUA value in the output of `reg query ... /v EnableLUA`.
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "posture/vuln_audit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)orvexia::parse_enable_lua(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
