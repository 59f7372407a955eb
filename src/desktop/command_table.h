#pragma once

#include <vector>

#include "core/audit_log.h"
#include "core/panic_log.h"
#include "core/runtime_state.h"
#include "core/task_runtime.h"
#include "desktop/autostart.h"
#include "desktop/boot_safe.h"
#include "desktop/command_dispatcher.h"
#include "desktop/elevation_relay.h"
#include "desktop/page_grant.h"
#include "desktop/update_check.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/host_info.h"
#include "platform/known_folders.h"
#include "platform/process_runner.h"
#include "portal/portal_seams.h"
#include "posture/posture_job.h"
#include "wazuh/installer_download.h"
#include "wazuh/wazuh_system.h"

namespace orvexia {

// What the command bodies reach: the shared state and the process's seams,
// which live as long as the process.
struct CommandContext {
    RuntimeUiStateHandle state;
    const Clock& clock;
    AuditLog& audit;
    const AutostartRegistration& autostart_registration;
    TaskRuntime& runtime;
    ProcessRunner& runner;
    const KnownFolders& folders;
    const Env& env;
    std::ostream& err;
    const WazuhSystem& wazuh;
    InstallerDownloader& installer_downloader;
    // `wazuh-agent.msi` in the application's resource folder, or why it cannot be had.
    std::function<std::expected<std::filesystem::path, std::string>()> resolve_wazuh_installer;
    const PortalSeams& portal;
    const HostInfo& host_info;
    const AuditSink& audit_sink;
    // Autostart, the elevation relay and the kernel anti-cheat commands.
    const AutostartSeams& autostart;
    const ElevationSeams& elevation;
    // The Wazuh manager's IPv4 address, the one address network isolation lets through.
    std::optional<std::string> wazuh_manager_ipv4{};
    MainWindow* main_window = nullptr;  // null when the window "main" does not exist
    EventSink* events = nullptr;
    // Asks the desktop framework to drop a logon entry of its own; the outcome
    // does not matter.
    std::function<void()> disable_framework_autostart{};
    // The tray's status colour: its log lines go to the panic log.
    PanicLog& panic_log;
    // The update check.
    // The running application's updater settings, read at each check; none gives
    // settings without an endpoint.
    std::function<UpdaterSettings()> updater;
    ManifestFetch fetch_update_manifest;
    // The paths the save dialog returned in this process, the only ones the PDF
    // save writes to.
    const SaveDialogPaths& save_dialog_paths;
    // The posture collection the sync and the snapshot share (one run in flight);
    // build_command_table makes it over the seams above when none is given.
    std::shared_ptr<PostureSeams> posture_seams{};
    std::shared_ptr<PostureCollector> posture{};
};

// The page's 41 commands, with their argument keys, kinds and routes.
std::vector<CommandEntry> build_command_table(CommandContext& ctx);

}  // namespace orvexia
