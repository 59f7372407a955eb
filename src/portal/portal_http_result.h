#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "core/json.h"
#include "portal/portal_http_client.h"

namespace orvexia {

// The outcome of a portal request as the page sees it: any status is a result.
struct PortalHttpResult {
    std::uint16_t status = 0;
    std::string body;  // UTF-8; invalid sequences of the raw body became U+FFFD
};

// The most a portal command hands the page as its answer's JSON text: the reply
// bound and 1 MiB for the answer's own keys and the escapes of a real body. A
// body is written as a JSON string, where a control byte takes six bytes
// (\u0001) and a quotation mark or backslash two, so 32 MiB of control bytes
// would reach the web view as some 200 MB; such an answer is refused instead.
inline constexpr std::size_t k_portal_answer_max_bytes = k_portal_max_body_bytes + 1024 * 1024;

// Whether a body of `body_bytes` (UTF-8) can be handed to the page at all: the
// shorter of the two answers, {"status":N,"json":<body>}, stays within
// k_portal_answer_max_bytes.
bool portal_answer_can_hold(std::uint16_t status, std::size_t body_bytes);

// "read body failed: response body takes more than ... bytes as JSON text".
std::string portal_answer_too_large_text();

// The answer as a JSON value, {"status":N,"body":"..."} in that order.
OrderedJson to_ordered_json(const PortalHttpResult& result);

// The same object as the page receives it, written without a JSON value in
// between: compact, the body's quotation marks, backslashes and control
// characters escaped (\b \t \n \f \r, else \u00xx), everything else as it is.
// An answer longer than k_portal_answer_max_bytes is refused, before anything is
// built, with "read body failed: response body takes more than ... bytes as JSON
// text".
std::expected<std::string, std::string> portal_http_result_text(const PortalHttpResult& result);

// The answer to a read whose body the page takes as JSON: {"status":N,"json":...}
// with the body as it came when it is one JSON text (is_json_text), so the page
// parses it once, together with the answer, and nothing is escaped; any other
// body as portal_http_result_text writes it, under the same bound.
std::expected<std::string, std::string> portal_http_result_json_text(
    const PortalHttpResult& result);

}  // namespace orvexia
