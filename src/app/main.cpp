#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/background_mode.h"
#include "app/entry.h"
#include "app/run.h"
#include "app/setup.h"
#include "app/stored_secrets.h"
#include "app/wiring.h"
#include "core/panic.h"
#include "core/standard_error.h"
#include "core/worker.h"
#include "desktop/anticheat_detection.h"
#include "desktop/autostart.h"
#include "desktop/elevation_relay.h"
#include "desktop/launch_args.h"
#include "desktop/page_functions.h"
#include "desktop/tray_menu.h"
#include "desktop/window_front.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/owner_only_folder.h"
#include "platform/process_info.h"
#include "platform/registry.h"
#include "portal/hourly_task.h"
#include "shell/host_module.h"
#include "shell/single_instance.h"
#include "wazuh/program_files.h"
#include "wazuh/wazuh_install.h"

using namespace orvexia;

namespace {

// The window "main" and the page's events as the commands see them: the
// dispatcher exists before the application does, so these reach the window
// through the handle once setup has it, and fail (ignored) before.
class LateBoundMain final : public MainWindow, public EventSink {
  public:
    void bind(shell::AppHandle& app) { app_.store(&app); }

    std::expected<void, std::string> show() override {
        return on([](MainWindow& w) { return w.show(); });
    }
    std::expected<void, std::string> hide() override {
        return on([](MainWindow& w) { return w.hide(); });
    }
    std::expected<void, std::string> minimize() override {
        return on([](MainWindow& w) { return w.minimize(); });
    }
    std::expected<void, std::string> unminimize() override {
        return on([](MainWindow& w) { return w.unminimize(); });
    }
    std::expected<void, std::string> set_always_on_top(bool top) override {
        return on([top](MainWindow& w) { return w.set_always_on_top(top); });
    }
    std::expected<void, std::string> set_focus() override {
        return on([](MainWindow& w) { return w.set_focus(); });
    }
    std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
        shell::AppHandle* app = app_.load();
        if (app == nullptr)
            return std::unexpected(std::string("no page yet"));
        return app->events().emit(event, payload);
    }

    shell::Facilities* facilities() {
        shell::AppHandle* app = app_.load();
        return app != nullptr ? &app->facilities() : nullptr;
    }
    // The updater settings of the context the application was built with.
    UpdaterSettings updater_settings() {
        shell::AppHandle* app = app_.load();
        return app != nullptr ? orvexia::updater_settings(app->context().config)
                              : UpdaterSettings{};
    }

  private:
    template <class Op>
    std::expected<void, std::string> on(Op op) {
        shell::AppHandle* app = app_.load();
        MainWindow* window = app != nullptr ? app->window("main") : nullptr;
        if (window == nullptr)
            return std::unexpected(std::string("no window main"));
        return op(*window);
    }
    std::atomic<shell::AppHandle*> app_{nullptr};
};

// The page's door: framework functions through the grant, commands through the dispatcher.
class AgentDoor final : public CommandHandler {
  public:
    AgentDoor(std::unique_ptr<CommandDispatcher> dispatcher, LateBoundMain& late,
              SaveDialogPaths& saved_paths)
        : dispatcher_(std::move(dispatcher)),
          functions_(
              *dispatcher_, PageGrant(std::string(k_app_origin)),
              [&late] { return late.facilities(); }, saved_paths) {}
    void invoke(const CommandCall& call, CommandReply reply) override {
        functions_.invoke(call, std::move(reply));
    }

  private:
    std::unique_ptr<CommandDispatcher> dispatcher_;
    PageFunctions functions_;
};

void setup_step(AgentSeams& seams, const std::vector<std::string>& args, LateBoundMain& late,
                shell::AppHandle& app, const RuntimeUiStateHandle& state) {
    late.bind(app);
    SetupServices services{
        .args = args,
        .pid = current_process_id(),
        .clock = seams.clock,
        .scheduler = seams.runtime,
        .panic_log = seams.panic_log,
        .audit = seams.audit,
        .err = std::cerr,
        .env = seams.env,
        .main_window = app.window("main"),
        .autostart = seams.autostart_registration,
        .autostart_registration = seams.autostart_registration,
        .disable_framework_autostart = disable_framework_autostart,
        .sync_autostart_on_setup = [&seams] { sync_autostart_on_setup(seams.autostart); },
        .remove_legacy_posture_logon_task =
            [&seams] { (void)remove_legacy_posture_logon_task(seams.runner, seams.audit_sink); },
        .start_delayed_main_window =
            [&seams](MainWindow& window) { delayed_main_window_task(seams.runtime, window); },
        .build_tray_menu = [&app] { return build_tray_menu(app); },
        .kernel_anticheat_installed =
            [&seams] { return !detect_kernel_anticheat_products(seams.system_drive).empty(); },
        .resolve_wazuh_installer = [&seams] { return resolve_resource(seams, "wazuh-agent.msi"); },
        .spawn_thread = [](const std::string& name,
                           std::function<void()> body) { spawn_detached(name, std::move(body)); },
        .workers =
            make_startup_workers(seams, app.events(), updater_settings(app.context().config)),
    };
    setup_app(services, state);
}

// A write killed between creating its temporary and renaming it leaves the
// temporary behind, which otherwise only the next write of the same file
// removes; some hold a secret, and an installer download killed on its way is up
// to its whole size. Those that no live writer holds go at start.
void remove_abandoned_temporaries_at_start(const KnownFolders& folders,
                                           const ProgramFilesFolders& program_files) {
    if (auto data = data_folder(folders)) {
        remove_abandoned_temporaries(*data, is_any_temporary_name);
        remove_abandoned_temporaries(*data / k_installer_folder_name, [](std::string_view file) {
            return is_temporary_name(k_download_target_name, file);
        });
    }
    if (auto registry = standin_registry_store(folders)) {
        remove_abandoned_temporaries(registry->parent_path(),
                                     [name = registry->filename().string()](std::string_view file) {
                                         return is_temporary_name(name, file);
                                     });
    }
    remove_abandoned_agent_file_temporaries(program_files);
}

int run_desktop(ProcessSeams& process, const std::vector<std::string>& args,
                ElevationRelay& elevation) {
    // Lives as long as the process: detached workers hold references to it.
    static AgentSeams& seams = *new AgentSeams(process);
    static LateBoundMain& late = *new LateBoundMain;
    seams.elevation.process_args = args;
    const auto data = data_folder(seams.folders);
    if (data) {
        // Made owner-only before the web engine makes them with modes of its own:
        // what the engine keeps there (the page's device token among it) inherits that.
        (void)create_owner_only_folder(*data);
        (void)create_owner_only_folder(*data / "webview");
    }
    remove_abandoned_temporaries_at_start(seams.folders, seams.wazuh.program_files);

    const Env& env = seams.env;
    shell::GtkHostOptions host;
    host.args = args;
    host.single_instance_dir = shell::default_single_instance_dir(
        env, data ? std::optional<std::filesystem::path>(*data) : std::nullopt);
    // An elevated copy is started by an instance that ends right after: wait for
    // it to let go rather than hand this launch to it.
    if (has_arg(args, k_arg_elevated_relay))
        host.single_instance_release_wait = k_elevated_relay_lock_wait;
    if (data)
        host.web_data_dir = *data / "webview";
    auto exe = seams.folders.executable_path();
    auto builder = shell::make_module_app_builder(
        (exe ? exe->parent_path() : std::filesystem::path(".")) / shell::k_host_module_name,
        std::move(host));
    RunServices services{
        .audit = seams.audit,
        .panic_log = seams.panic_log,
        .clock = seams.clock,
        .err = std::cerr,
        .builder = *builder,
        .make_commands = [](const RuntimeUiStateHandle& state) -> std::unique_ptr<CommandHandler> {
            return std::make_unique<AgentDoor>(
                make_agent_dispatcher(seams, state, &late, &late,
                                      [] { return late.updater_settings(); }),
                late, seams.save_dialog_paths);
        },
        .elevation = elevation,
        .setup =
            [&args](shell::AppHandle& app, const RuntimeUiStateHandle& state) {
                setup_step(seams, args, late, app, state);
            },
        .window_events =
            [](const RuntimeUiStateHandle& state, shell::AppHandle& app,
               shell::WindowEvent& event) {
                const auto kind = event.kind == shell::WindowEventKind::close_requested
                                      ? WindowEventKind::close_requested
                                      : WindowEventKind::other;
                if (on_main_window_event(*state, event.label, kind, app.window("main")))
                    event.prevent_close = true;
            },
        .end_process = [](int code) { end_process_now(code); },
    };
    return run(services);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can write a line there: standard error is a log too.
    redact_standard_error();
    install_terminate_reporter();
    const std::vector<std::string> args(argv, argv + argc);

    ProcessSeams& seams = process_seams();
    const Env& env = seams.env;
    Console& console = process_console();
    // The entry's desktop seams over the process's: the one-shot modes do not pay
    // for the application's.
    const AutostartSeams autostart_seams{seams.registry, seams.folders, seams.runner,
                                         seams.system_drive, std::cerr};
    RegistryAutostart autostart(autostart_seams);
    const ElevationSeams elevation_seams{seams.elevation, env, seams.system_drive, seams.folders,
                                         args};
    DesktopElevationRelay elevation(elevation_seams);
    EntryServices services{
        .env = env,
        .console = console,
        .panic_log = seams.panic_log,
        .audit_log = seams.audit,
        .autostart = autostart,
        .elevation = elevation,
        .run_background_sync = [&seams] { return run_background_mode(seams); },
        .run_app = [&] { return run_desktop(seams, args, elevation); },
        .err = std::cerr,
        .register_stored_secrets =
            [&seams] {
                const auto program_files = make_program_files_folders(seams.env, seams.folders);
                register_stored_secrets(seams.folders, seams.protector, *program_files);
            },
    };
    try {
        return process_entry(args, services);
    } catch (...) {
        // A panic on the main thread ends the process, as it would any thread.
        report_panic(panic_info_from_current_exception(std::source_location::current()));
        return 101;
    }
}
