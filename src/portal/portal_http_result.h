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

}  // namespace orvexia
