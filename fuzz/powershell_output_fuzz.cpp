// What the posture checks read from PowerShell: the Windows Update query's list
// and the USB inventory's JSON.
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "posture/usb_listing.h"
#include "posture/vuln_audit.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string last_search = orvexia::parse_last_search(text);
    if (orvexia::is_valid_utf8(text))
        FUZZ_CHECK(orvexia::is_valid_utf8(last_search));
    (void)orvexia::parse_usb_scan_output(text);
    return 0;
}
