#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvexia {

// The process token's elevation and the system's elevation prompt.
class Elevation {
  public:
    virtual ~Elevation() = default;
    // The token's elevation; any failure to read it counts as not elevated.
    virtual bool process_is_elevated() const = 0;
    // ShellExecuteW with no owner window, the verb "runas", `exe`, `parameters`,
    // no working folder and SW_SHOW. Returns what ShellExecuteW returns: a value
    // above 32 means the elevated copy was started.
    virtual std::intptr_t shell_execute_runas(const std::filesystem::path& exe,
                                              const std::string& parameters) = 0;
};

// SE_ERR_ACCESSDENIED: what ShellExecuteW answers when the user declines the prompt.
inline constexpr std::intptr_t k_runas_declined = 5;

// Linux stand-in: never elevated, and the prompt is always declined. Elevation is
// not the effective user id: CI runs as root, and root here is no Windows
// administrator token.
class StandinElevation final : public Elevation {
  public:
    bool process_is_elevated() const override { return false; }
    std::intptr_t shell_execute_runas(const std::filesystem::path&, const std::string&) override {
        return k_runas_declined;
    }
};

Elevation& process_elevation();

}  // namespace orvexia
