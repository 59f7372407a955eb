// A JSON body the page hands to portal_http_post_json: refused, or re-written
// compactly to a text that reads back within the depth bound and re-writes to
// itself.
#include <string_view>

#include "core/json.h"
#include "fuzz/fuzz_input.h"
#include "portal/portal_passthrough.h"

using namespace orvexia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto written = recompact_json_body(body);
    if (!written) {
        FUZZ_CHECK(written.error().starts_with("invalid JSON body: ") ||
                   written.error().starts_with("re-serialize body: "));
        return 0;
    }
    auto again = recompact_json_body(*written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *written);
    return 0;
}
