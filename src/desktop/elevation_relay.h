#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit_log.h"
#include "core/json.h"
#include "core/runtime_state.h"
#include "platform/elevation.h"
#include "platform/env.h"
#include "platform/known_folders.h"
#include "platform/system_drive.h"

namespace orvexia {

// The elevation relay: an elevated copy of this program started through the
// system's prompt, after which this copy ends.

// The start-up's and the hand-over's view of the relay: restart this
// executable with administrator rights through the UAC prompt.
class ElevationRelay {
  public:
    virtual ~ElevationRelay() = default;
    // Not elevated already, ORVEXIA_SKIP_AUTO_ELEVATE off, no kernel anti-cheat product.
    virtual bool auto_elevate_allowed() = 0;
    // Starts the elevated copy with "--elevated-relay"; the error text otherwise.
    virtual std::expected<void, std::string> relaunch_elevated() = 0;
};

// False when any argument is "--elevated-relay", "--orvexia-background-sync" or
// "--boot-safe"; otherwise the relay's auto_elevate_allowed().
bool should_auto_elevate(const std::vector<std::string>& args, ElevationRelay& relay);

inline constexpr const char* k_elevation_unavailable_text =
    "Administrator elevation is unavailable (anti-cheat coexistence or ORVEXIA_SKIP_AUTO_ELEVATE).";

struct ElevationSeams {
    Elevation& elevation;
    const Env& env;
    const SystemDrive& drive;               // the kernel anti-cheat detection
    const KnownFolders& folders;            // the executable's path
    std::vector<std::string> process_args;  // this process's arguments, program path first
};

// One argument as the Windows command-line parser reads it back: bare when it
// holds no blank, tab or double quote and is not empty; otherwise in double
// quotes, each double quote as \" and each run of backslashes before a double
// quote or the closing quote doubled.
std::string quote_windows_argument(std::string_view arg);
// "--elevated-relay", then every argument after the program path but
// "--elevated-relay" itself, each after a blank and quoted as above.
std::string relay_parameters(const std::vector<std::string>& process_args);

// Not elevated, ORVEXIA_SKIP_AUTO_ELEVATE off, and no kernel anti-cheat product.
bool auto_elevate_allowed(const ElevationSeams& seams);
// Starts the elevated copy; "current_exe: …" or the ShellExecuteW text otherwise.
std::expected<void, std::string> relaunch_elevated(const ElevationSeams& seams);

// `ElevationStatus`: {elevated, bootSafeLaunch}.
OrderedJson get_elevation_status(const Elevation& elevation);

// What the page's request for administrator rights came to.
struct AdminRelaunch {
    enum class Outcome {
        already_elevated,  // answered "already_elevated"
        refused,           // rejected with `refusal`
        started,           // the elevated copy runs: this process must end unanswered
    };
    Outcome outcome;
    // The unavailable text or the relay's error; empty unless refused.
    std::string refusal{};
};

// Page command: already elevated, refused while auto-elevation is not allowed
// or when the relay fails, otherwise started.
AdminRelaunch request_admin_relaunch(const ElevationSeams& seams);

// How this process ends once an elevated copy runs in its place: the same exit
// handling as a normal end ("application_exit", the tray icon released), then
// exit code 0 at once, so that a pending page call is never answered.
[[noreturn]] void end_process_after_relay(RuntimeUiState& state, AuditLog& audit);

// The relay over the seams above.
class DesktopElevationRelay final : public ElevationRelay {
  public:
    explicit DesktopElevationRelay(const ElevationSeams& seams) : seams_(seams) {}
    bool auto_elevate_allowed() override { return orvexia::auto_elevate_allowed(seams_); }
    std::expected<void, std::string> relaunch_elevated() override {
        return orvexia::relaunch_elevated(seams_);
    }

  private:
    const ElevationSeams& seams_;
};

}  // namespace orvexia
