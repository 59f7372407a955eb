// A portal reply as the commands hand it to the page: any status, any body
// bytes. The page gets valid UTF-8 (the raw body unchanged when it already was)
// inside JSON that reads back to the same status and body.
#include <string>

#include "core/json.h"
#include "core/text.h"
#include "fuzz/fuzz_input.h"
#include "portal/background_sync.h"
#include "portal/portal_get.h"
#include "portal/portal_retry.h"

using namespace orvexia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    PortalHttpResponse response;
    response.status = in.u16();
    response.body = in.rest();

    const PortalHttpResult result = to_portal_http_result(response);
    FUZZ_CHECK(result.status == response.status);
    FUZZ_CHECK(is_valid_utf8(result.body));
    if (is_valid_utf8(response.body))
        FUZZ_CHECK(result.body == response.body);

    const Json sent = Json::parse(to_json_text(to_ordered_json(result)));
    FUZZ_CHECK(sent.at("status").get<std::uint16_t>() == result.status);
    FUZZ_CHECK(sent.at("body").get<std::string>() == result.body);

    // The background mode's audit line and the retry's reading of failure texts.
    const std::string head = utf8_first_chars(result.body, 240);
    FUZZ_CHECK(result.body.starts_with(head) && is_valid_utf8(head));
    (void)is_transient_network_error(result.body);
    return 0;
}
