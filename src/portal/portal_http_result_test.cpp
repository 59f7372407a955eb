#include "portal/portal_http_result.h"

#include <gtest/gtest.h>

#include "testing/peak_memory.h"

namespace orvexia {
namespace {

TEST(PortalHttpResult, JsonObjectEscapesExactly) {
    const PortalHttpResult result{404,
                                  std::string("q\"b\\/\b\t\n\f\r\x01\x1f\x7f\xc3\xa4\xe2\x82\xac")};
    const std::string expected =
        "{\"status\":404,\"body\":\"q\\\"b\\\\/"
        "\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa4\xe2\x82\xac\"}";
    const OrderedJson json = to_ordered_json(result);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(to_json_text(json), expected);
    EXPECT_EQ(json["body"].get<std::string>(), result.body);
    EXPECT_EQ(portal_http_result_text(result), expected);
    EXPECT_EQ(portal_http_result_json_text(result), expected);
    EXPECT_EQ(portal_http_result_text({200, ""}), R"({"status":200,"body":""})");
    EXPECT_EQ(portal_http_result_json_text({200, R"( {"a":[1]} )"}),
              R"({"status":200,"json": {"a":[1]} })");
}

// What the page receives stays within the reply bound and a margin, however the
// body's bytes escape: a body that would grow past it is refused before any of
// it is copied.
TEST(PortalHttpResult, TheAnswerStaysWithinItsBound) {
    const std::string refused = "read body failed: response body takes more than " +
                                std::to_string(k_portal_answer_max_bytes) + " bytes as JSON text";
    const std::size_t envelope = std::string(R"({"status":200,"body":""})").size();
    const std::size_t fits = k_portal_answer_max_bytes - envelope;
    const struct {
        const char* label;
        std::string body;
        bool refused;
    } cases[] = {
        {"the reply bound of control bytes", std::string(k_portal_max_body_bytes, '\x01'), true},
        {"the reply bound of NUL bytes", std::string(k_portal_max_body_bytes, '\0'), true},
        {"the reply bound of quotation marks", std::string(k_portal_max_body_bytes, '"'), true},
        {"the reply bound of text", std::string(k_portal_max_body_bytes, 'a'), false},
        {"an answer of exactly the bound", std::string(fits, 'a'), false},
        {"one byte more", std::string(fits + 1, 'a'), true},
        {"one escape more", std::string(fits - 1, 'a') + "\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PortalHttpResult result{200, c.body};
        std::expected<std::string, std::string> text;
        const std::uint64_t growth =
            testing::peak_memory_growth([&] { text = portal_http_result_text(result); });
        if (c.refused) {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), refused);
            EXPECT_LT(growth, 4 * testing::k_mebibyte);
        } else {
            ASSERT_TRUE(text) << text.error();
            EXPECT_EQ(text->size(), c.body.size() + envelope);
            EXPECT_LT(growth, text->size() + 4 * testing::k_mebibyte);
        }
    }
    // A JSON body is handed on as it came, under the same bound.
    const std::size_t json_envelope = std::string(R"({"status":200,"json":})").size();
    const std::string json_body = "\"" + std::string(k_portal_max_body_bytes, '\\') + "\"";
    const auto as_json = portal_http_result_json_text({200, json_body});
    ASSERT_TRUE(as_json) << as_json.error();
    EXPECT_EQ(as_json->size(), json_body.size() + json_envelope);
    const std::size_t json_fits = k_portal_answer_max_bytes - json_envelope;
    EXPECT_TRUE(portal_http_result_json_text({200, std::string(json_fits, '1')}));
    EXPECT_EQ(portal_http_result_json_text({200, std::string(json_fits + 1, '1')}).error(),
              refused);
}

}  // namespace
}  // namespace orvexia
