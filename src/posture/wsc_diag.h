#pragma once

#include <expected>
#include <ostream>
#include <string>

#include "core/panic_log.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/process_runner.h"
#include "posture/thread_starter.h"

namespace orvexia {

inline constexpr const char* k_wsc_diag_switch = "ORVEXIA_WSC_DIAG";

// Lists the antivirus products the Security Center knows, as compact JSON.
inline constexpr const char* k_wsc_inventory_script =
    "Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntivirusProduct | ForEach-Object "
    "{ [PSCustomObject]@{ DisplayName = $_.displayName; Path = $_.pathToSignedProductExe; State = "
    "$_.productState } } | ConvertTo-Json -Depth 4 -Compress";

struct WscDiagSeams {
    ProcessRunner& runner;
    Clock& clock;
    PanicLog& panic_log;
    std::ostream& err;
};

// Runs a PowerShell script: its trimmed standard output, or "spawn powershell: "
// + the OS error, "powershell timed out after N s", or "powershell exit=Some(N)
// stderr=" + its trimmed standard error.
std::expected<std::string, std::string> run_powershell(ProcessRunner& runner,
                                                       const std::string& script);

// Thread body: waits 3 s, takes the inventory and writes one diagnostic line to
// the panic log and to `err`.
void wsc_antivirus_inventory(const WscDiagSeams& seams);

// Called once by the setup step: starts the diagnostic on its own thread when the
// switch ORVEXIA_WSC_DIAG is on. Returns whether it started.
bool maybe_start_wsc_diag(const Env& env, const WscDiagSeams& seams,
                          const ThreadStarter& start_thread = detached_thread_starter());

}  // namespace orvexia
