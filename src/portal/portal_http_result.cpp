#include "portal/portal_http_result.h"

#include "core/json.h"

namespace orvexia {

std::string serialize_portal_http_result(const PortalHttpResult& result) {
    OrderedJson json;
    json["status"] = result.status;
    json["body"] = result.body;
    return to_json_text(json);
}

}  // namespace orvexia
