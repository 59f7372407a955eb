#pragma once

#include <iostream>
#include <memory>

#include "app/linux_standins.h"
#include "core/audit_log.h"
#include "core/panic_log.h"
#include "core/task_runtime.h"
#include "desktop/command_dispatcher.h"
#include "desktop/command_table.h"
#include "app/setup.h"
#include "platform/process_runner.h"
#include "wazuh/portal_installer_downloader.h"
#include "wazuh/wazuh_system.h"

namespace orvexia {

// The seams of one agent process, wired once with the Linux stand-ins. They
// live as long as the process: detached workers hold references to them.
struct AgentSeams {
    const Env& env = process_env();
    const KnownFolders& folders = process_known_folders();
    Clock& clock = system_clock();
    AuditLog& audit = process_audit_log();
    PanicLog& panic_log = process_panic_log();
    SystemToolPaths tool_paths = SystemToolPaths::from_env(env);
    PosixProcessRunner runner{tool_paths};
    LinuxAutostartRegistration autostart_registration{folders};
    const WazuhSystem& wazuh = process_wazuh_system();
    const PortalSeams& portal = process_portal_seams();
    const HostInfo& host_info = process_host_info();
    const AuditSink& audit_sink = process_audit_sink();
    PortalInstallerDownloader installer_downloader{process_portal_client_context()};
    TaskRuntime runtime;
};

// A file of the application's resource folder (`resources` beside the executable).
std::expected<std::filesystem::path, std::string> resolve_resource(const AgentSeams& seams, const std::string& name);

// The command bodies' context over the process's seams.
std::unique_ptr<CommandContext> make_command_context(AgentSeams& seams, RuntimeUiStateHandle state,
                                                     MainWindow* window, EventSink* events);

// The dispatcher over the full command table, for the page of `window`.
std::unique_ptr<CommandDispatcher> make_agent_dispatcher(AgentSeams& seams, RuntimeUiStateHandle state,
                                                         MainWindow* window, EventSink* events);

// The background workers of the setup step, over the same seams.
StartupWorkers make_startup_workers(AgentSeams& seams);

}  // namespace orvexia
