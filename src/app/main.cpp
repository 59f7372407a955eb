#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/linux_standins.h"
#include "app/run.h"
#include "core/panic.h"
#include "posture/usb_queue.h"
#include "shell/host_module.h"
#include "shell/single_instance.h"

using namespace orvexia;

namespace {

// Until the command table is wired in: the one command of the page's round
// trip, every other name refused.
class ScaffoldCommands final : public CommandHandler {
  public:
    explicit ScaffoldCommands(RuntimeUiStateHandle state) : state_(std::move(state)) {}
    void invoke(const CommandCall& call, CommandReply reply) override {
        if (call.name == "get_usb_status") {
            auto status = get_usb_status(*state_);
            if (status) {
                reply(to_ordered_json(*status));
            } else {
                reply(std::unexpected(status.error()));
            }
            return;
        }
        reply(std::unexpected("not built yet: " + call.name));
    }

  private:
    RuntimeUiStateHandle state_;
};

// Closing the main window hides it while minimize-to-tray is on.
void hide_main_on_close(const RuntimeUiStateHandle& state, shell::AppHandle& app,
                        shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::close_requested || event.label != "main")
        return;
    if (!state->minimize_to_tray.load())
        return;
    event.prevent_close = true;
    if (MainWindow* window = app.window("main"))
        (void)window->hide();
}

int run_desktop(const std::vector<std::string>& args, ElevationRelay& elevation) {
    const Env& env = process_env();
    shell::GtkHostOptions host;
    host.args = args;
    host.single_instance_dir = shell::default_single_instance_dir(env);
    if (auto data = data_folder(process_known_folders()))
        host.web_data_dir = *data / "webview";
    auto exe = process_known_folders().executable_path();
    auto builder = shell::make_module_app_builder(
        (exe ? exe->parent_path() : std::filesystem::path(".")) / shell::k_host_module_name,
        std::move(host));
    RunServices services{
        .audit = process_audit_log(),
        .panic_log = process_panic_log(),
        .clock = system_clock(),
        .err = std::cerr,
        .builder = *builder,
        .make_commands =
            [](const RuntimeUiStateHandle& state) {
                return std::make_unique<ScaffoldCommands>(state);
            },
        .elevation = elevation,
        .setup = [](shell::AppHandle&, const RuntimeUiStateHandle&) {},
        .window_events = hide_main_on_close,
    };
    return run(services);
}

}  // namespace

int main(int argc, char** argv) {
    install_terminate_reporter();
    const std::vector<std::string> args(argv, argv + argc);

    const Env& env = process_env();
    LinuxConsole console;
    LinuxElevationRelay elevation(env);
    LinuxAutostartService autostart(process_known_folders());
    EntryServices services{
        .env = env,
        .console = console,
        .panic_log = process_panic_log(),
        .audit_log = process_audit_log(),
        .autostart = autostart,
        .elevation = elevation,
        .run_background_sync =
            [] {
                std::cerr << "[orvexia] background sync is not available in this build"
                          << std::endl;
                return 1;
            },
        .run_app = [&] { return run_desktop(args, elevation); },
        .err = std::cerr,
    };
    try {
        return process_entry(args, services);
    } catch (...) {
        // A panic on the main thread ends the process, as it would any thread.
        report_panic(panic_info_from_current_exception(std::source_location::current()));
        return 101;
    }
}
