#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/process_runner.h"
#include "posture/posture_records.h"

namespace orvexia {

inline constexpr const char* k_windows_update_script =
    "(New-Object -ComObject Microsoft.Update.AutoUpdate).Results | Select-Object -Property "
    "LastSearchSuccessDate, LastInstallationSuccessDate | Format-List";
inline constexpr const char* k_defender_script =
    "Get-MpComputerStatus | Select-Object -ExpandProperty RealTimeProtectionEnabled";
inline constexpr const char* k_bitlocker_script =
    "(Get-BitLockerVolume -MountPoint C:).ProtectionStatus";
inline constexpr const char* k_uac_policy_key =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// The state line of each profile section of `netsh advfirewall show allprofiles
// state` (English or Bulgarian Windows). Absent when the section or its state
// line is missing or its value is not a word this parser knows.
struct FirewallProfileStates {
    std::optional<bool> domain;
    std::optional<bool> private_profile;
    std::optional<bool> public_profile;
};
FirewallProfileStates parse_firewall_profiles(std::string_view netsh_output);

// `last_check` from the Windows Update query's output: the text after the first
// colon of the first line naming "lastsearch", trimmed; "Unknown" without one.
std::string parse_last_search(std::string_view output);

// The EnableLUA value of `reg query ... /v EnableLUA` as a number; absent when
// the output has no readable EnableLUA line.
std::optional<std::uint64_t> parse_enable_lua(std::string_view reg_output);

// The audit's probes one by one, for a caller that runs them side by side (each
// writes only its own lines to `err`), and the lines that open and close the
// audit.
FirewallStatus probe_firewall(ProcessRunner& runner, std::ostream& err);
WindowsUpdateStatus probe_windows_update(ProcessRunner& runner, std::ostream& err);
bool probe_defender(ProcessRunner& runner, std::ostream& err);
bool probe_uac(ProcessRunner& runner, std::ostream& err);
void log_vuln_audit_start(std::ostream& err);
void log_vuln_audit_complete(const VulnAuditResult& result, std::ostream& err);

// Measures firewall, Windows Update, Defender and UAC through their Windows
// tools, one after the other. Never fails: a probe that cannot be measured
// reports the not-secure value and says why on `err`.
VulnAuditResult run_vuln_audit(ProcessRunner& runner, const Clock& clock, std::ostream& err);

// Whether BitLocker protection of drive C: is on; false when it cannot be told.
bool check_bitlocker(ProcessRunner& runner, std::ostream& err);

}  // namespace orvexia
