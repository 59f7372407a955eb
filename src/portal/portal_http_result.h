#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"

namespace orvexia {

// The outcome of a portal request as the page sees it: any status is a result.
struct PortalHttpResult {
    std::uint16_t status = 0;
    std::string body;  // UTF-8; invalid sequences of the raw body became U+FFFD
};

// The object the page receives: {"status":N,"body":"..."}, in that order.
OrderedJson to_ordered_json(const PortalHttpResult& result);

// The answer to a read whose body the page takes as JSON: {"status":N,"json":...}
// with the body as it came when it is one JSON text (is_json_text), so the page
// parses it once, together with the answer; any other body in the form above.
std::string portal_http_result_json_text(const PortalHttpResult& result);

}  // namespace orvexia
