#pragma once

#include <cstdint>
#include <string>

namespace orvexia {

// The outcome of a portal request as the page sees it: any status is a result.
struct PortalHttpResult {
    std::uint16_t status = 0;
    std::string body;  // UTF-8; invalid sequences of the raw body became U+FFFD
};

// {"status":N,"body":"..."}: compact, in that order.
std::string serialize_portal_http_result(const PortalHttpResult& result);

}  // namespace orvexia
