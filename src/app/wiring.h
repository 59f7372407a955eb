#pragma once

// The one place that builds the process's real seams and hands them down: the
// tool paths and the process runner, the registry, the data protector, the
// audit sink, the portal seams, the Wazuh system, and over them the command
// context and the start-up workers (app/background_mode.h takes the background
// mode's from here too). Nothing below app/ builds a seam.

#include <iostream>
#include <memory>

#include "app/setup.h"
#include "core/audit_log.h"
#include "core/panic_log.h"
#include "core/task_runtime.h"
#include "desktop/anticheat_coexistence.h"
#include "desktop/autostart.h"
#include "desktop/command_dispatcher.h"
#include "desktop/command_table.h"
#include "desktop/elevation_relay.h"
#include "desktop/page_grant.h"
#include "desktop/update_check.h"
#include "platform/data_protector.h"
#include "platform/elevation.h"
#include "platform/host_info.h"
#include "platform/process_runner.h"
#include "platform/registry.h"
#include "platform/system_drive.h"
#include "portal/portal_seams.h"
#include "posture/usb_monitor.h"
#include "posture/wsc_diag.h"
#include "wazuh/installer_verifier.h"
#include "wazuh/portal_installer_downloader.h"
#include "wazuh/program_files.h"
#include "wazuh/wazuh_system.h"

namespace orvexia {

// The seams every mode of the process shares, each built once, with the Linux
// stand-ins; cheap to make (nothing here starts a thread or touches a file), so
// the one-shot modes take them too. They live as long as the process: detached
// workers hold references to them.
struct ProcessSeams {
    ProcessSeams() = default;
    ProcessSeams(const ProcessSeams&) = delete;
    ProcessSeams& operator=(const ProcessSeams&) = delete;

    const Env& env = process_env();
    const KnownFolders& folders = process_known_folders();
    Clock& clock = system_clock();
    AuditLog& audit = process_audit_log();
    PanicLog& panic_log = process_panic_log();
    const SystemDrive& system_drive = process_system_drive();
    const HostInfo& host_info = process_host_info();
    Elevation& elevation = process_elevation();
    SystemToolPaths tool_paths = SystemToolPaths::from_env(env);
    std::unique_ptr<ProcessRunner> runner_owner = make_process_runner(tool_paths);
    ProcessRunner& runner = *runner_owner;
    std::unique_ptr<Registry> registry_owner = make_user_registry(folders);
    Registry& registry = *registry_owner;
    std::unique_ptr<DataProtector> protector_owner = make_user_data_protector(folders);
    const DataProtector& protector = *protector_owner;
    // The audit log as a sink (the portal client's notices, the hourly task, the mirror).
    const AuditSink audit_sink = [&log = audit](std::string_view level, std::string_view category,
                                                std::string_view message) {
        log.append(level, category, message);
    };
    TlsNotices tls_notices;
    const PortalClientContext portal_client{
        env,
        audit_sink,
        [](std::string_view text) { std::cerr << text << std::flush; },
        tls_notices,
    };
    const PortalSeams portal{portal_client, folders, protector, clock};
};

// The process's own, built at first use and never destroyed.
ProcessSeams& process_seams();

// The seams of the windowed agent (and of the invoke tool) over the process's:
// the desktop integration, the Wazuh system and the task runtime.
struct AgentSeams {
    explicit AgentSeams(ProcessSeams& process = process_seams()) : process(process) {}
    AgentSeams(const AgentSeams&) = delete;
    AgentSeams& operator=(const AgentSeams&) = delete;

    ProcessSeams& process;
    const Env& env = process.env;
    const KnownFolders& folders = process.folders;
    Clock& clock = process.clock;
    AuditLog& audit = process.audit;
    PanicLog& panic_log = process.panic_log;
    ProcessRunner& runner = process.runner;
    Registry& registry = process.registry;
    const SystemDrive& system_drive = process.system_drive;
    AutostartSeams autostart{registry, folders, runner, system_drive, std::cerr};
    RegistryAutostart autostart_registration{autostart};
    // The process's arguments are filled in by the process entry.
    ElevationSeams elevation{process.elevation, env, system_drive, folders, {}};
    // The agent's own tools (manage_agents.exe) run by absolute path; the system's
    // tools through the process's runner.
    AbsolutePathRunner agent_tools;
    std::unique_ptr<ProgramFilesFolders> program_files = make_program_files_folders(env, folders);
    Sha256AllowListVerifier installer_verifier{env};
    const WazuhSystem wazuh{runner, agent_tools, clock, *program_files, installer_verifier};
    const PortalSeams& portal = process.portal;
    const HostInfo& host_info = process.host_info;
    const AuditSink& audit_sink = process.audit_sink;
    PortalInstallerDownloader installer_downloader{process.portal_client};
    // Shared by the page's file writing and the PDF save command.
    SaveDialogPaths save_dialog_paths;
    TaskRuntime runtime;
};

// The update manifest over HTTPS with the process environment's extra roots.
ManifestFetch update_manifest_fetch(const Env& env);

// A file of the application's resource folder (`resources` beside the executable).
std::expected<std::filesystem::path, std::string> resolve_resource(const AgentSeams& seams,
                                                                   const std::string& name);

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

// The seams the start-up workers run on, over the agent's.
struct StartupWorkerSeams {
    CoexistenceSeams coexistence;
    UsbMonitorSeams usb_monitor;
    WscDiagSeams wsc_diag;
    const WazuhSystem& wazuh;
};
StartupWorkerSeams startup_worker_seams(AgentSeams& seams);

// The background workers of the setup step, over the same seams; the start-up
// update check asks with `updater` (the running application's settings) and
// tells the page through `events`.
StartupWorkers make_startup_workers(AgentSeams& seams, EventSink& events, UpdaterSettings updater);

}  // namespace orvexia
