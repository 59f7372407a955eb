#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/secrets.h"
#include "testing/peak_memory.h"

namespace orvexia::testing {

// One value of a command argument that the process registers as a secret.
struct SecretArgumentCase {
    std::string label;
    std::string value;
    std::optional<std::string> refusal;  // the command's error text; none: accepted
};

// A registered secret is kept, in all its spellings, for the life of the
// process, so a value the command refuses must be refused before it is
// registered: else a hostile value of megabytes stays in memory many times over.
// Runs `command` on each case's value (it answers its error text, or none when
// it took the value) and checks that a refused value left the registered
// spellings as they were and raised the peak memory by less than
// `max_refusal_growth`, and that an accepted one is registered.
inline void check_secret_arguments(
    const std::vector<SecretArgumentCase>& cases,
    const std::function<std::optional<std::string>(const std::string&)>& command,
    std::uint64_t max_refusal_growth) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        clear_registered_secrets();
        const auto before = registered_secret_spellings();
        std::optional<std::string> error;
        const std::uint64_t growth = peak_memory_growth([&] { error = command(c.value); });
        EXPECT_EQ(error, c.refusal);
        if (c.refusal) {
            EXPECT_TRUE(registered_secret_spellings() == before)
                << "the refused value was registered";
            EXPECT_LT(growth, max_refusal_growth);
        } else {
            EXPECT_EQ(redact_secrets("<" + c.value + ">"), "<[REDACTED]>");
        }
    }
    clear_registered_secrets();
}

}  // namespace orvexia::testing
