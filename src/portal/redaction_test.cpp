/*
 * Runs a table of JSON texts through the redaction and compares the serialised results, covering
 * nesting, arrays, each listed key, near-miss keys and bare scalars.
 */
#include "portal/redaction.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

TEST(Redaction, Table) {
    struct Case {
        std::string input, expected;
    };
    // Expected texts have their object keys in sorted order, whatever order the input used: in the
    // second case "ok" moves ahead of "userIp". Keys that differ in case or only contain a listed
    // word, such as "Email" and "enrollment_token", must come through unchanged.
    const std::vector<Case> cases = {
        // Nested: whole-key matches only, values of any type replaced.
        {R"({"a":{"token":{"x":1}},"b":[{"email":"e@x"}],"tokens":5})",
         R"({"a":{"token":"[REDACTED]"},"b":[{"email":"[REDACTED]"}],"tokens":5})"},
        {R"([{"password":"p"},{"userIp":"1.2.3.4","ok":true}])",
         R"([{"password":"[REDACTED]"},{"ok":true,"userIp":"[REDACTED]"}])"},
        {R"({"email":null,"username":[1],"user_name":1,"fullName":"","full_name":{},"secret":"s","ssn":"1",)"
         R"("credit_card":"c","phone":"p","address":"a","ip_address":"i"})",
         R"({"address":"[REDACTED]","credit_card":"[REDACTED]","email":"[REDACTED]","fullName":"[REDACTED]",)"
         R"("full_name":"[REDACTED]","ip_address":"[REDACTED]","phone":"[REDACTED]","secret":"[REDACTED]",)"
         R"("ssn":"[REDACTED]","user_name":"[REDACTED]","username":"[REDACTED]"})"},
        {R"({"Email":"x","enrollment_token":"t","hardware_id":"h"})",
         R"({"Email":"x","enrollment_token":"t","hardware_id":"h"})"},
        {R"("email")", R"("email")"},
        {"42", "42"},
    };
    for (const Case& c : cases) {
        Json value = Json::parse(c.input);
        redact_sensitive_fields(value);
        EXPECT_EQ(to_json_text(value), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace orvexia
