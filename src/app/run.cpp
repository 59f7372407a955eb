#include "app/run.h"

#include <optional>

#include "core/panic.h"
#include "desktop/second_instance.h"
#include "platform/threads.h"

namespace orvexia {

namespace {

struct ContextThread {
    AssetTable assets;
    const std::function<AppContext(AssetTable)>& make_context;
    std::optional<AppContext> context;
};

// Creates the application context on a thread of its own with an 8 MiB stack;
// none when that panicked (the panic is reported on that thread).
std::optional<AppContext> create_context_on_large_stack(
    AssetTable assets, const std::function<AppContext(AssetTable)>& make) {
    ContextThread job{assets, make, std::nullopt};
    const bool ran = run_on_new_thread(k_context_thread_stack_bytes, k_context_thread_name, [&job] {
        run_guarded(
            [&job] { job.context.emplace(context_thread_body(job.assets, job.make_context)); });
    });
    if (!ran)
        panic("unable to create thread with 8MiB stack");
    return std::move(job.context);
}

}  // namespace

AppContext context_thread_body(AssetTable assets,
                               const std::function<AppContext(AssetTable)>& make_context) {
    return make_context(assets);
}

void on_run_event(const RuntimeUiStateHandle& state, AuditLog& audit, shell::RunEvent event) {
    if (event != shell::RunEvent::exit)
        return;
    audit.append("INFO", "lifecycle", "application_exit");
    std::unique_ptr<TrayIcon> icon;
    {
        auto tray = state->tray.lock();
        if (!tray)
            return;
        icon = std::move(**tray);
    }
    // Releasing the icon removes it from the notification area.
    icon.reset();
}

int run(RunServices& s) {
    if (auto init = s.audit.init(); !init) {
        s.err << "[orvexia] audit_file_log init failed: " << init.error() << std::endl;
    }
    s.audit.append("INFO", "lifecycle", "application_start (run)");
    RuntimeUiStateHandle state = new_runtime_ui_state(s.clock);

    shell::AppBuilder& builder = s.builder;
    // Shared with the attempts' threads, which may outlive this call.
    auto relay_attempts = std::make_shared<ElevationRelayAttempts>(s.start_relay_attempt);
    builder.single_instance([&s, relay_attempts](shell::AppHandle& app,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& cwd) {
        // Exits go through the event loop, so the exit event still runs.
        SecondInstanceContext ctx{
            app.window("main"),
            app.events(),
            s.elevation,
            [&app](int code) { app.exit(code); },
            s.err,
            *relay_attempts,
            [&app](std::function<void()> work) { app.run_on_main(std::move(work)); }};
        on_second_instance(ctx, args, cwd);
    });
    builder.manage(state);
    builder.url_opener();
    builder.os_info();
    builder.dialogs();
    builder.file_system();
    builder.notifications();
    builder.updater();
    builder.autostart({});
    builder.setup([&s, state](shell::AppHandle& app) {
        if (s.setup)
            s.setup(app, state);
    });
    builder.window_events([&s, state](shell::AppHandle& app, shell::WindowEvent& event) {
        if (s.window_events)
            s.window_events(state, app, event);
    });
    std::unique_ptr<CommandHandler> commands = s.make_commands(state);
    builder.commands(*commands);

    std::optional<AppContext> context = create_context_on_large_stack(s.assets(), s.make_context);
    if (!context) {
        s.err << "[orvexia] the generated application context panicked during creation"
              << std::endl;
        return 101;
    }

    auto app = builder.build(std::move(*context));
    if (!app) {
        // Standard error too: a start that ends here ends every time (a folder it
        // cannot use, no display), and whoever started it looks there first.
        const std::string failure =
            "[veyra build] Failed to build application (check capabilities, plugins, config): " +
            app.error();
        s.panic_log.append(failure);
        s.err << failure << std::endl;
        return 1;
    }
    const int code = (*app)->run([&s, state](shell::AppHandle&, shell::RunEvent event) {
        on_run_event(state, s.audit, event);
    });
    // An attempt still waiting for the user's answer finds no loop to answer to.
    relay_attempts->close();
    // Nothing is joined: a sync, a tool run or a worker may still be running and
    // about to answer the page, write to the logs or read the clock, so nothing
    // of the application or of the process may be torn down under them.
    if (s.end_process)
        s.end_process(code);
    return code;
}

}  // namespace orvexia
