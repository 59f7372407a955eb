#pragma once

#include <map>
#include <optional>
#include <string>

namespace orvexia {

// Environment lookups. The value is the raw bytes of the variable; callers that
// need text check it themselves.
class Env {
  public:
    virtual ~Env() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// The process environment.
class ProcessEnv final : public Env {
  public:
    std::optional<std::string> get(const std::string& name) const override;
};

// A fixed map, for tests.
class MapEnv final : public Env {
  public:
    MapEnv() = default;
    explicit MapEnv(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    std::optional<std::string> get(const std::string& name) const override;
    void set(const std::string& name, std::string value) { values_[name] = std::move(value); }
    void unset(const std::string& name) { values_.erase(name); }

  private:
    std::map<std::string, std::string> values_;
};

// An environment switch is on for exactly "1", or for the four letters "true" in
// any ASCII letter case. Nothing is trimmed; unset or non-UTF-8 values are off.
bool env_switch_on(const Env& env, const std::string& name);

// Sets (a value) or removes (none) a variable of the process environment, for
// the process entry and tests that hand settings to the code they start.
void set_process_env_var(const std::string& name, const std::optional<std::string>& value);

// The process environment, for code that runs before any seam is wired (the
// panic hook, process entry).
const Env& process_env();

}  // namespace orvexia
