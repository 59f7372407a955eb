#include "core/json.h"

#include <utility>
#include <vector>

namespace orvexia {

bool json_depth_within(const Json& value, std::size_t max_depth) {
    // Every container is visited once with its depth; the pending list replaces
    // the call stack a recursive walk would use.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        if (depth + 1 > max_depth)
            return false;
        for (const Json& child : *node) {
            if (child.is_structured())
                pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

std::expected<Json, std::string> parse_outside_json(std::string_view text) {
    Json value;
    try {
        value = Json::parse(text);
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (!json_depth_within(value))
        return std::unexpected(std::string(k_json_too_deep_text));
    return value;
}

}  // namespace orvexia
