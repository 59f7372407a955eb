/*
 * Reads variables from the process or from a map, and interprets switches through either source
 * alike.
 */
#include "platform/env.h"

#include <cstdlib>

#include "text/lower.h"
#include "text/utf8.h"

namespace orvexia {

std::optional<std::string> ProcessEnv::get(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    // Copied, because a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
}

std::optional<std::string> MapEnv::get(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

bool env_switch_on(const Env& env, const std::string& name) {
    const auto value = env.get(name);
    if (!value || !is_valid_utf8(*value))
        return false;
    return *value == "1" || equals_ignore_ascii_case(*value, "true");
}

// An empty string still sets the variable, so get() then returns "" and not none. The 1 replaces
// an existing value.
void set_process_env_var(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

const Env& process_env() {
    static const ProcessEnv env;
    return env;
}

}  // namespace orvexia
