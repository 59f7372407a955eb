#include "portal/portal_http_result.h"

#include <gtest/gtest.h>

#include "portal/portal_get.h"
#include "testing/peak_memory.h"
#include "text/utf8.h"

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
// body's bytes escape or decode: a body that would grow past it is refused
// before any of it is copied, and an invalid byte, which the page gets as a
// 3-byte U+FFFD, before it is decoded.
TEST(PortalHttpResult, TheAnswerStaysWithinItsBound) {
    const std::string refused = "read body failed: response body takes more than " +
                                std::to_string(k_portal_answer_max_bytes) + " bytes as JSON text";
    const std::size_t envelope = std::string(R"({"status":200,"body":""})").size();
    const std::size_t fits = k_portal_answer_max_bytes - envelope;
    const struct {
        const char* label;
        std::string reply;  // the body's bytes as they came
        bool refused;
    } cases[] = {
        {"the reply bound of control bytes", std::string(k_portal_max_body_bytes, '\x01'), true},
        {"the reply bound of NUL bytes", std::string(k_portal_max_body_bytes, '\0'), true},
        {"the reply bound of quotation marks", std::string(k_portal_max_body_bytes, '"'), true},
        {"the reply bound of invalid bytes", std::string(k_portal_max_body_bytes, '\xff'), true},
        {"the reply bound of stray continuation bytes",
         std::string(k_portal_max_body_bytes, '\x80'), true},
        {"the reply bound of text", std::string(k_portal_max_body_bytes, 'a'), false},
        {"an answer of exactly the bound", std::string(fits, 'a'), false},
        {"one byte more", std::string(fits + 1, 'a'), true},
        {"one escape more", std::string(fits - 1, 'a') + "\n", true},
        {"invalid bytes whose replacements fill the bound", std::string(fits / 3, '\xff'), false},
        {"one invalid byte more", std::string(fits / 3 + 1, '\xff'), true},
        {"text and an invalid byte within the bound", std::string(fits - 3, 'a') + "\xc3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const bool valid = is_valid_utf8(c.reply);
        PortalHttpResponse response{200, c.reply, {}};
        std::expected<std::string, std::string> text;
        const std::uint64_t growth = testing::peak_memory_growth([&] {
            auto result = to_portal_http_result(std::move(response));
            text = result ? portal_http_result_text(*result) : std::unexpected(result.error());
        });
        if (c.refused) {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), refused);
            EXPECT_LT(growth, 4 * testing::k_mebibyte);
        } else {
            ASSERT_TRUE(text) << text.error();
            // A body that fits is handed on as before: as it came when it is
            // UTF-8, else decoded.
            const std::string body = valid ? c.reply : decode_utf8_lossy(c.reply);
            EXPECT_EQ(text->size(), body.size() + envelope);
            EXPECT_TRUE(portal_http_result_text({200, body}) == *text);
            // The answer, and the decoded body while it is written.
            EXPECT_LT(growth, (valid ? 1 : 2) * text->size() + 4 * testing::k_mebibyte);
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
