#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace orvexia {

// Objects built from key-value maps: keys in ascending byte order.
using Json = nlohmann::json;
// Records: keys in their declared order.
using OrderedJson = nlohmann::ordered_json;

// Compact JSON text. Invalid UTF-8 inside strings is replaced, never thrown on.
inline std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
inline std::string to_json_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace orvexia
