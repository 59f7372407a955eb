#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "core/audit_log.h"
#include "core/panic_log.h"
#include "core/runtime_state.h"
#include "core/worker.h"
#include "desktop/elevation_relay.h"
#include "platform/clock.h"
#include "shell/app_builder.h"
#include "shell/host_ports.h"

namespace orvexia {

// The setup step: runs once on the event-loop thread after the window "main"
// exists. It reaches the window, the page's events, the tray and the other
// facilities through the application handle.
using SetupStep = std::function<void(shell::AppHandle& app, const RuntimeUiStateHandle& state)>;

// The main window's event handler (close-to-tray and the like).
using MainWindowEventHandler = std::function<void(
    const RuntimeUiStateHandle& state, shell::AppHandle& app, shell::WindowEvent& event)>;

// What `run` is built from; production wires the GTK host, tests a fake.
struct RunServices {
    AuditLog& audit;
    PanicLog& panic_log;
    const Clock& clock;
    std::ostream& err;
    shell::AppBuilder& builder;
    // Makes the command dispatcher once the shared state exists.
    std::function<std::unique_ptr<CommandHandler>(const RuntimeUiStateHandle& state)> make_commands;
    ElevationRelay& elevation;
    SetupStep setup;
    MainWindowEventHandler window_events;
    std::function<AssetTable()> assets = embedded_asset_table;
    std::function<AppContext(AssetTable)> make_context = generated_context;
    // Where a second launch's elevation relay attempt runs: a thread of its own.
    std::function<void(std::function<void()>)> start_relay_attempt =
        [](std::function<void()> attempt) {
            spawn_detached("elevation-relay", std::move(attempt));
        };
    // Given the exit code as soon as the event loop has ended, while the
    // application, its window and the commands still exist; the process ends
    // there (`end_process_now`), since workers and tasks still in flight use
    // them. Tests leave it empty, and `run` then returns the code.
    std::function<void(int code)> end_process;
};

inline constexpr std::size_t k_context_thread_stack_bytes = 8 * 1024 * 1024;
inline constexpr const char* k_context_thread_name = "gen-app-context";

// Builds and runs the desktop application; returns the exit code: 0 for a
// normal end, 1 when the application cannot be built, 101 when creating the
// application context panicked.
int run(RunServices& services);

// On the exit event: "application_exit" in the audit log, then the tray icon is
// taken out of the state and released. Other events are ignored.
void on_run_event(const RuntimeUiStateHandle& state, AuditLog& audit, shell::RunEvent event);

// The body of the context thread.
AppContext context_thread_body(AssetTable assets,
                               const std::function<AppContext(AssetTable)>& make_context);

}  // namespace orvexia
