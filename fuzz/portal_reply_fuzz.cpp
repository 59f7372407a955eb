// A portal reply as the commands hand it to the page: any status, any body
// bytes. The page gets valid UTF-8 (the raw body unchanged when it already was)
// inside JSON that reads back to the same status and body, or, for a read that
// takes its body as JSON, the body itself as the value when it is JSON.
#include <string>

#include "core/json.h"
#include "fuzz/fuzz_input.h"
#include "portal/background_sync.h"
#include "portal/portal_get.h"
#include "portal/portal_retry.h"
#include "text/utf8.h"

using namespace orvexia;

namespace {

// A JSON text the page's parser takes and this one refuses: an escaped lone
// surrogate, or a number beyond the range of a double (which the page reads as
// Infinity).
bool refused_only_by_this_parser(const std::string& text) {
    try {
        [[maybe_unused]] const Json parsed = Json::parse(text);
        return false;
    } catch (const Json::out_of_range& e) {
        return e.id == 406;  // number overflow
    } catch (const Json::parse_error&) {
        return text.find("\\u") != std::string::npos;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    PortalHttpResponse response;
    response.status = in.u16();
    response.body = in.rest();

    const auto decoded = to_portal_http_result(response);
    // A reply that decodes past the page's bound is refused; no fuzz input is that long.
    FUZZ_CHECK(decoded.has_value());
    const PortalHttpResult& result = *decoded;
    FUZZ_CHECK(result.status == response.status);
    FUZZ_CHECK(is_valid_utf8(result.body));
    if (is_valid_utf8(response.body))
        FUZZ_CHECK(result.body == response.body);

    // The answer's text is the JSON library's writing of the same object, and
    // reads back to the same status and body.
    const auto text = portal_http_result_text(result);
    FUZZ_CHECK(text && *text == to_json_text(to_ordered_json(result)));
    const Json sent = Json::parse(*text);
    FUZZ_CHECK(sent.at("status").get<std::uint16_t>() == result.status);
    FUZZ_CHECK(sent.at("body").get<std::string>() == result.body);

    // A read that takes its body as JSON gets a body that is JSON as the answer's
    // value, exactly as it parses, and any other body as text.
    const bool as_value = is_json_text(result.body);
    const auto json_text = portal_http_result_json_text(result);
    FUZZ_CHECK(json_text.has_value());
    const Json answer = Json::parse(*json_text, nullptr, false);
    if (answer.is_discarded()) {
        FUZZ_CHECK(as_value && refused_only_by_this_parser(result.body));
        return 0;
    }
    FUZZ_CHECK(answer.at("status").get<std::uint16_t>() == result.status);
    FUZZ_CHECK(answer.contains("json") == as_value && answer.contains("body") != as_value);
    if (as_value) {
        FUZZ_CHECK(answer.at("json") == Json::parse(result.body));
    } else {
        FUZZ_CHECK(answer.at("body").get<std::string>() == result.body);
        // What the parser takes within the depth bound is taken as a value (a
        // byte order mark aside, which the parser skips and JSON does not allow).
        FUZZ_CHECK(!parse_outside_json(result.body) || result.body.starts_with("\xEF\xBB\xBF"));
    }

    // The background mode's audit line and the retry's reading of failure texts.
    const std::string head = utf8_first_chars(result.body, 240);
    FUZZ_CHECK(result.body.starts_with(head) && is_valid_utf8(head));
    (void)is_transient_network_error(result.body);
    return 0;
}
