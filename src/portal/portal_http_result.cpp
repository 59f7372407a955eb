#include "portal/portal_http_result.h"

namespace orvexia {

OrderedJson to_ordered_json(const PortalHttpResult& result) {
    OrderedJson json = OrderedJson::object();
    json["status"] = result.status;
    json["body"] = result.body;
    return json;
}

}  // namespace orvexia
