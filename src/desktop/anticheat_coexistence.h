#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/audit_log.h"
#include "core/json.h"
#include "core/task_runtime.h"
#include "desktop/autostart.h"
#include "platform/elevation.h"
#include "platform/process_runner.h"

namespace orvexia {

// Beside a kernel anti-cheat driver the agent steps back: its Guardian service
// is switched to manual start and stopped at every start, no delayed-logon task
// is kept, and the page can clear the agent's own logon start before a reboot.

inline constexpr const char* k_guardian_service = "OrvexiaShieldGuardian";
inline constexpr const char* k_admin_rights_required_text =
    "Administrator rights are required. Close the app, open it again, and approve the UAC prompt.";

struct CoexistenceSeams {
    const AutostartSeams& autostart;  // its runner runs sc.exe, its drive the detection
    const Elevation& elevation;
    AuditLog& audit;
};

// Runs sc.exe with `args` and waits for it. Errors: "spawn sc: " and the system's
// text when it cannot start; "sc Some(N) stderr=" and its trimmed standard
// error when it exits with N != 0 ("sc None stderr=…" when it has no exit code:
// killed, or stopped at the time-out).
std::expected<void, std::string> run_sc(ProcessRunner& runner, std::vector<std::string> args);

// `AnticheatCoexistenceStatus`, from one detection.
OrderedJson get_anticheat_coexistence_status(const SystemDrive& drive);

// The boot profile, once per start on a thread of its own: with a product
// installed, Guardian to demand start and stopped (both best effort), the
// delayed-logon task deleted and the audit line written.
void apply_kernel_ac_boot_profile(const CoexistenceSeams& seams);

// The stabilisation's blocking job: "no_kernel_ac", "ok", the administrator-
// rights text, or the config step's sc error (then nothing else is done).
std::expected<std::string, std::string> stabilize_for_reboot_job(const CoexistenceSeams& seams);

// Page command: the job on the blocking pool, then, for either text, autostart
// switched off; a failed job (panic) is "join: " and the runtime's description.
// Run as a task: the job and the autostart switch-off (registry and task tools)
// both run on the blocking pool.
Task<std::expected<std::string, std::string>> stabilize_for_vanguard_reboot(TaskRuntime& runtime,
                                                                            CoexistenceSeams seams);

}  // namespace orvexia
