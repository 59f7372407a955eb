#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/process_runner.h"
#include "portal/portal_http_client.h"

namespace orvexia {

inline constexpr const char* k_hourly_task_name = "OrvexiaPortalPostureHourly";
inline constexpr const char* k_legacy_logon_task_name = "OrvexiaPortalPostureLogon";

// The /TR action: the executable path (trimmed) in double quotes, then the switch.
std::string hourly_task_action(std::string_view executable_path);

// Deletes the legacy logon task; an INFO `posture_task` line when it existed.
// The error only when schtasks cannot be started; callers ignore it.
std::expected<void, std::string> remove_legacy_posture_logon_task(ProcessRunner& runner,
                                                                  const AuditSink& audit);

// Removes the legacy task, then creates or replaces the hourly background-sync
// task; the outcome is an INFO or WARN `posture_task` line.
void ensure_posture_hourly_task(ProcessRunner& runner, const AuditSink& audit,
                                std::string_view executable_path);

}  // namespace orvexia
