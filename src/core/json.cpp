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

namespace {

// Thrown out of the parser's callback to stop the parse where the nesting first
// passes the bound; it never leaves parse_outside_json.
struct NestedTooDeeply {};

}  // namespace

std::expected<Json, std::string> parse_outside_json(std::string_view text) {
    // The callback sees every container as it opens, with the number of
    // containers around it: the parse ends there, before the rest of the text
    // is read or anything deeper is built.
    const Json::parser_callback_t refuse_deeper = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= k_max_json_depth)
            throw NestedTooDeeply{};
        return true;
    };
    try {
        return Json::parse(text, refuse_deeper);
    } catch (const NestedTooDeeply&) {
        return std::unexpected(std::string(k_json_too_deep_text));
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace orvexia
