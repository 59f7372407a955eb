/*
 * Builds the command context, the page's dispatcher and the start-up workers by pointing each at
 * one set of seams, so that they share its runner, clock, audit log and runtime. The process seams
 * come into being on the first request for them; the agent's seams, built over those, are passed
 * in by the caller. Nearly everything handed out here keeps references into them, directly or
 * through a lambda's capture, so the seams must outlive it. The workers are only assembled here:
 * each runs when the caller calls its function.
 */
#include "app/wiring.h"

#include "config/app_config.h"
#include "desktop/update_fetch.h"
#include "wazuh/boot_check.h"
#include "wazuh/watchdog.h"

namespace orvexia {

// The static's initialisation is thread-safe: callers racing on the first use wait for one
// construction and then get the same object.
ProcessSeams& process_seams() {
    // Never destroyed: detached workers may still use it while the process exits.
    static auto* seams = new ProcessSeams;
    return *seams;
}

// For an executable at `/opt/app/agent` and the name `x.msi` this gives
// `/opt/app/resources/x.msi`. The file's existence is not checked, and a failure to find the
// executable comes back as the error. `name` must be relative, since joining an absolute path
// would discard the folder before it.
std::expected<std::filesystem::path, std::string> resolve_resource(const AgentSeams& seams,
                                                                   const std::string& name) {
    auto exe = seams.folders.executable_path();
    if (!exe)
        return std::unexpected(exe.error());
    return exe->parent_path() / "resources" / name;
}

void disable_framework_autostart() {}

// The returned function holds `env` by reference, so `env` must outlive every copy of it.
ManifestFetch update_manifest_fetch(const Env& env) {
    return [&env](const std::string& url) { return fetch_update_manifest(env, url); };
}

std::unique_ptr<CommandContext> make_command_context(AgentSeams& seams, RuntimeUiStateHandle state,
                                                     MainWindow* window, EventSink* events,
                                                     std::function<UpdaterSettings()> updater) {
    return make_command_context(seams, seams.autostart, seams.elevation, std::move(state), window,
                                events, std::move(updater));
}

// `autostart` and `elevation` come from the arguments even though `seams` has its own; everything
// else is taken from `seams`.
std::unique_ptr<CommandContext> make_command_context(AgentSeams& seams,
                                                     const AutostartSeams& autostart,
                                                     const ElevationSeams& elevation,
                                                     RuntimeUiStateHandle state, MainWindow* window,
                                                     EventSink* events,
                                                     std::function<UpdaterSettings()> updater) {
    // Designated initialisers must follow the order in which the context declares its fields. The
    // installer's path is a lambda, so it is worked out when a command asks for it and a failure
    // surfaces there, not while the context is built.
    return std::unique_ptr<CommandContext>(new CommandContext{
        .state = std::move(state),
        .clock = seams.clock,
        .audit = seams.audit,
        .autostart_registration = seams.autostart_registration,
        .runtime = seams.runtime,
        .runner = seams.runner,
        .folders = seams.folders,
        .env = seams.env,
        .err = std::cerr,
        .wazuh = seams.wazuh,
        .installer_downloader = seams.installer_downloader,
        .resolve_wazuh_installer = [&seams] { return resolve_resource(seams, "wazuh-agent.msi"); },
        .portal = seams.portal,
        .host_info = seams.host_info,
        .audit_sink = seams.audit_sink,
        .autostart = autostart,
        .elevation = elevation,
        .wazuh_manager_ipv4 = wazuh_manager_ipv4_setting(),
        .main_window = window,
        .events = events,
        .disable_framework_autostart = disable_framework_autostart,
        .panic_log = seams.panic_log,
        .updater = std::move(updater),
        .fetch_update_manifest = update_manifest_fetch(seams.env),
        .save_dialog_paths = seams.save_dialog_paths,
    });
}

// Each call makes a context of its own, which outlives the dispatcher returned with it.
std::unique_ptr<CommandDispatcher> make_agent_dispatcher(AgentSeams& seams,
                                                         RuntimeUiStateHandle state,
                                                         MainWindow* window, EventSink* events,
                                                         std::function<UpdaterSettings()> updater) {
    // The table's bodies keep a reference to their context, so it lives with the process.
    CommandContext& ctx =
        *make_command_context(seams, std::move(state), window, events, std::move(updater))
             .release();
    return std::make_unique<CommandDispatcher>(build_command_table(ctx), seams.runtime,
                                               std::string(k_app_origin));
}

StartupWorkerSeams startup_worker_seams(AgentSeams& seams) {
    return StartupWorkerSeams{
        .coexistence = CoexistenceSeams{seams.autostart, seams.elevation.elevation, seams.audit},
        .usb_monitor = UsbMonitorSeams{seams.runner, seams.clock, std::cerr},
        .wsc_diag = WscDiagSeams{seams.runner, seams.clock, seams.panic_log, std::cerr},
        .wazuh = seams.wazuh,
    };
}

// `workers` is local, so the lambdas below copy the parts they need from it. `seams` and `events`
// are captured by reference and must outlive the returned workers.
StartupWorkers make_startup_workers(AgentSeams& seams, EventSink& events, UpdaterSettings updater) {
    const StartupWorkerSeams workers = startup_worker_seams(seams);
    StartupWorkers w;
    w.startup_update_check = [&seams, &events,
                              updater = std::move(updater)](std::chrono::seconds delay) {
        const StartupUpdateSeams update{seams.runtime, seams.runtime,
                                        updater,       update_manifest_fetch(seams.env),
                                        events,        std::cerr};
        // The delay goes along to the task instead of being waited out here.
        seams.runtime.spawn(startup_update_check(update, delay));
    };
    w.apply_kernel_ac_boot_profile = [coexistence = workers.coexistence] {
        apply_kernel_ac_boot_profile(coexistence);
    };
    // `installer` may hold an error instead of a path; it is passed on unexamined, so the boot
    // check receives the failure too.
    w.wazuh_boot_check = [&seams](std::expected<std::filesystem::path, std::string> installer,
                                  std::chrono::seconds delay, bool skip_install) {
        spawn_wazuh_boot_check(seams.wazuh, seams.audit, std::cerr,
                               WazuhBootCheckInputs{delay, std::move(installer), skip_install});
    };
    w.wazuh_service_starter = [&seams](std::chrono::seconds delay,
                                       std::shared_ptr<std::atomic<bool>>) {
        spawn_wazuh_service_starter(seams.wazuh, std::cerr, delay);
    };
    w.delayed_usb_monitor_start = [usb_monitor = workers.usb_monitor](UsbHandles usb,
                                                                      std::chrono::seconds delay) {
        delayed_usb_monitor_start(usb, usb_monitor, delay);
    };
    w.maybe_start_wsc_diag = [&seams, wsc_diag = workers.wsc_diag] {
        maybe_start_wsc_diag(seams.env, wsc_diag);
    };
    return w;
}

}  // namespace orvexia
