#pragma once

#include <iostream>
#include <memory>

#include "core/audit_log.h"
#include "core/panic_log.h"
#include "core/task_runtime.h"
#include "desktop/command_dispatcher.h"
#include "desktop/autostart.h"
#include "desktop/command_table.h"
#include "desktop/elevation_relay.h"
#include "desktop/page_grant.h"
#include "desktop/update_check.h"
#include "app/setup.h"
#include "platform/elevation.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "platform/system_drive.h"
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
    std::unique_ptr<ProcessRunner> runner_owner = make_process_runner(tool_paths);
    ProcessRunner& runner = *runner_owner;
    Registry& registry = process_registry();
    const SystemDrive& system_drive = process_system_drive();
    AutostartSeams autostart{registry, folders, runner, system_drive, std::cerr};
    RegistryAutostart autostart_registration{autostart};
    // The process's arguments are filled in by the process entry.
    ElevationSeams elevation{process_elevation(), env, system_drive, folders, {}};
    const WazuhSystem& wazuh = process_wazuh_system();
    const PortalSeams& portal = process_portal_seams();
    const HostInfo& host_info = process_host_info();
    const AuditSink& audit_sink = process_audit_sink();
    PortalInstallerDownloader installer_downloader{process_portal_client_context()};
    // Shared by the page's file writing and the PDF save command.
    SaveDialogPaths save_dialog_paths;
    TaskRuntime runtime;
};

// The update manifest over HTTPS with the process environment's extra roots.
ManifestFetch update_manifest_fetch(const Env& env);

// A file of the application's resource folder (`resources` beside the executable).
std::expected<std::filesystem::path, std::string> resolve_resource(const AgentSeams& seams, const std::string& name);

// The desktop framework's own autostart facility registers nothing here (the
// Run value is the only logon start), so disabling it has nothing to remove.
void disable_framework_autostart();

// The command bodies' context over the process's seams; the second form takes
// the desktop integration's seams from the caller. `updater` gives the updater
// settings of the running application's configuration (none: no endpoint).
std::unique_ptr<CommandContext> make_command_context(AgentSeams& seams, RuntimeUiStateHandle state,
                                                     MainWindow* window, EventSink* events,
                                                     std::function<UpdaterSettings()> updater = {});
std::unique_ptr<CommandContext> make_command_context(AgentSeams& seams,
                                                     const AutostartSeams& autostart,
                                                     const ElevationSeams& elevation,
                                                     RuntimeUiStateHandle state, MainWindow* window,
                                                     EventSink* events,
                                                     std::function<UpdaterSettings()> updater = {});

// The dispatcher over the full command table, for the page of `window`.
std::unique_ptr<CommandDispatcher> make_agent_dispatcher(
    AgentSeams& seams, RuntimeUiStateHandle state, MainWindow* window, EventSink* events,
    std::function<UpdaterSettings()> updater = {});

// The background workers of the setup step, over the same seams; the start-up
// update check asks with `updater` (the running application's settings) and
// tells the page through `events`.
StartupWorkers make_startup_workers(AgentSeams& seams, EventSink& events, UpdaterSettings updater);

}  // namespace orvexia
