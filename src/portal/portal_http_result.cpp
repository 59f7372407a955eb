#include "portal/portal_http_result.h"

namespace orvexia {

OrderedJson to_ordered_json(const PortalHttpResult& result) {
    OrderedJson json = OrderedJson::object();
    json["status"] = result.status;
    json["body"] = result.body;
    return json;
}

std::string portal_http_result_json_text(const PortalHttpResult& result) {
    if (!is_json_text(result.body))
        return to_json_text(to_ordered_json(result));
    std::string text = "{\"status\":" + std::to_string(result.status) + ",\"json\":";
    text.reserve(text.size() + result.body.size() + 1);
    text += result.body;
    text += '}';
    return text;
}

}  // namespace orvexia
