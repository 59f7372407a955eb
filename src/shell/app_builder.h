#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "core/runtime_state.h"
#include "shell/desktop_facilities.h"
#include "shell/host_ports.h"
#include "shell/tray.h"

namespace orvexia::shell {

enum class WindowEventKind { close_requested, destroyed };

struct WindowEvent {
    std::string label;
    WindowEventKind kind;
    bool prevent_close = false;  // a close_requested handler sets it to keep the window
};

enum class RunEvent { ready, exit_requested, exit };

// The facilities that were registered with the builder; null when not.
struct Facilities {
    UrlOpener* url_opener = nullptr;
    OsInfo* os_info = nullptr;
    SaveDialog* save_dialog = nullptr;
    FileWriter* file_writer = nullptr;
    Notifier* notifier = nullptr;
    TrayFacility* tray = nullptr;  // always there: the tray is built in code
};

// The running application as its handlers see it.
class AppHandle {
  public:
    virtual ~AppHandle() = default;
    // The window by label; null when there is no such window (yet, or any more).
    // Its operations may be called from any thread: off the event-loop thread
    // they are queued to it in order and not waited for.
    virtual MainWindow* window(std::string_view label) = 0;
    // Events to the page of the window "main"; callable from any thread.
    virtual EventSink& events() = 0;
    virtual Facilities& facilities() = 0;
    virtual const AppContext& context() const = 0;
    // Ends the event loop with `code`, through the exit event; any thread.
    virtual void exit(int code) = 0;
    // Runs `fn` on the event-loop thread, after what is already queued.
    virtual void run_on_main(std::function<void()> fn) = 0;
};

using SecondInstanceHandler = std::function<void(AppHandle&, const std::vector<std::string>& args,
                                                 const std::filesystem::path& cwd)>;
using SetupHandler = std::function<void(AppHandle&)>;
using WindowEventHandler = std::function<void(AppHandle&, WindowEvent&)>;
using RunEventHandler = std::function<void(AppHandle&, RunEvent)>;

class App {
  public:
    virtual ~App() = default;
    // Runs the event loop until the application exits; returns the exit code.
    virtual int run(RunEventHandler on_run_event) = 0;
};

// Collects the facilities and handlers the application is built with, in the
// order they are registered.
class AppBuilder {
  public:
    virtual ~AppBuilder() = default;
    virtual void single_instance(SecondInstanceHandler on_second_instance) = 0;
    virtual void manage(RuntimeUiStateHandle state) = 0;
    virtual void url_opener() = 0;
    virtual void os_info() = 0;
    virtual void dialogs() = 0;
    virtual void file_system() = 0;
    virtual void notifications() = 0;
    virtual void updater() = 0;
    virtual void autostart(std::vector<std::string> launch_args) = 0;
    virtual void setup(SetupHandler handler) = 0;
    virtual void window_events(WindowEventHandler handler) = 0;
    virtual void commands(CommandHandler& handler) = 0;
    // A second launch of the program ends inside build (with exit code 0) once
    // it has handed its launch to the running instance.
    virtual std::expected<std::unique_ptr<App>, std::string> build(AppContext context) = 0;
};

}  // namespace orvexia::shell
