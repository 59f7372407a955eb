#include "portal/portal_http_result.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(PortalHttpResult, JsonObjectEscapesExactly) {
    const PortalHttpResult result{404,
                                  std::string("q\"b\\/\b\t\n\f\r\x01\x1f\xc3\xa4\xe2\x82\xac")};
    const OrderedJson json = to_ordered_json(result);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(to_json_text(json),
              "{\"status\":404,\"body\":\"q\\\"b\\\\/"
              "\\b\\t\\n\\f\\r\\u0001\\u001f\xc3\xa4\xe2\x82\xac\"}");
    EXPECT_EQ(json["body"].get<std::string>(), result.body);
    EXPECT_EQ(to_json_text(to_ordered_json({200, ""})), R"({"status":200,"body":""})");
}

}  // namespace
}  // namespace orvexia
