/*
 * Walks a JSON value recursively and replaces in place the value under each listed key, whatever
 * its type; other scalars stay as they are.
 */
#include "portal/redaction.h"

#include <array>
#include <string_view>

namespace orvexia {
namespace {

constexpr std::array<std::string_view, 14> k_redacted_keys = {
    "email",  "username", "user_name",   "fullName", "full_name", "password",   "token",
    "secret", "ssn",      "credit_card", "phone",    "address",   "ip_address", "userIp",
};

}  // namespace

void redact_sensitive_fields(Json& value) {
    if (value.is_object()) {
        for (const std::string_view key : k_redacted_keys) {
            auto it = value.find(key);
            if (it != value.end())
                *it = "[REDACTED]";
        }
        // Runs after the replacement, so redacted members are plain strings by now and the descent
        // ends at them at once.
        for (auto& [key, member] : value.items())
            redact_sensitive_fields(member);
    } else if (value.is_array()) {
        for (Json& element : value)
            redact_sensitive_fields(element);
    }
}

}  // namespace orvexia
