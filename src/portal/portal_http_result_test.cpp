#include "portal/portal_http_result.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace orvexia {
namespace {

TEST(PortalHttpResult, JsonFormEscapesExactly) {
    const PortalHttpResult result{404,
                                  std::string("q\"b\\/\b\t\n\f\r\x01\x1f\xc3\xa4\xe2\x82\xac")};
    const std::string text = serialize_portal_http_result(result);
    EXPECT_EQ(text,
              "{\"status\":404,\"body\":\"q\\\"b\\\\/"
              "\\b\\t\\n\\f\\r\\u0001\\u001f\xc3\xa4\xe2\x82\xac\"}");
    const Json back = Json::parse(text);
    EXPECT_EQ(back["body"].get<std::string>(), result.body);
    EXPECT_EQ(serialize_portal_http_result({200, ""}), R"({"status":200,"body":""})");
}

}  // namespace
}  // namespace orvexia
