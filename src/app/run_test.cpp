/*
 * Drives the start-up routine from first log line to exit code against a fake application builder,
 * temporary folders and a hand-set clock. Each case makes a fixture, replaces the service
 * callbacks it cares about, queues steps for the fake event loop, and then calls `run`, which
 * builds the fake application and plays those steps. Results are read back from what the builder
 * and fake window recorded, and from the log files and captured error stream. Callbacks and steps
 * have to be in place before `run` is called. The runtime state is shared by handle, so the
 * fixture can still inspect it afterwards.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "core/panic.h"
#include "platform/known_folders.h"
#include "platform/threads.h"
#include "shell/fake_host.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using shell::testing::FakeApp;
using shell::testing::FakeAppBuilder;
using shell::testing::FakeTrayIcon;

// `run` dereferences whatever the factory returns, so even cases that send no command need a real
// handler. Replying with an error still completes the call.
struct NoCommands final : CommandHandler {
    void invoke(const CommandCall& call, CommandReply reply) override {
        reply(std::unexpected("Command " + call.name + " not found"));
    }
};

// With both flags false a second launch may not elevate, so it takes the window path. With both
// true the relaunch succeeds and the running instance ends.
struct ScriptedRelay final : ElevationRelay {
    bool allowed = false, starts = false;
    bool auto_elevate_allowed() override { return allowed; }
    std::expected<void, std::string> relaunch_elevated() override {
        if (starts)
            return {};
        return std::unexpected(std::string("refused"));
    }
};

// A run over temporary folders, a manual clock and a fake host.
struct RunFixture {
    // Declaration order matters here: the logs hold on to the folders and the clock, and
    // `services` refers to nearly every member above it, so each must be constructed before its
    // users and destroyed after them.
    testing::TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir / "tmp"};
    ManualClock clock;
    AuditLog audit{folders, clock};
    PanicLog panic_log{folders};
    std::ostringstream err;
    FakeAppBuilder builder;
    ScriptedRelay relay;
    RuntimeUiStateHandle commands_state;
    // `setup`, `window_events` and `end_process` may stay empty because `run` checks each before
    // calling it. The relay attempt runs inline rather than on a detached thread, so it cannot
    // outlive the fixture. `assets` and `make_context` keep their production defaults.
    RunServices services{
        .audit = audit,
        .panic_log = panic_log,
        .clock = clock,
        .err = err,
        .builder = builder,
        .make_commands =
            [this](const RuntimeUiStateHandle& state) {
                // Kept so that a case can compare it with the state that setup and the builder
                // received.
                commands_state = state;
                return std::make_unique<NoCommands>();
            },
        .elevation = relay,
        .setup = {},
        .window_events = {},
        .start_relay_attempt = [](std::function<void()> attempt) { attempt(); },
        .end_process = {},
    };

    // `lad` is left uncreated on purpose: the audit failure case puts a plain file at that path,
    // which an existing folder would prevent.
    RunFixture() { std::filesystem::create_directories(dir / "tmp"); }

    // A log that was never written reads as empty, so checks for an absent line work without a
    // file.
    std::string audit_text() const {
        auto path = dir / "lad" / "Orvexia" / "logs" / "audit.log";
        return std::filesystem::exists(path) ? testing::read_file(path) : "";
    }
    std::string panic_text() const {
        auto path = dir / "tmp" / "orvexia-panic.log";
        return std::filesystem::exists(path) ? testing::read_file(path) : "";
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        // Stepping by one character counts overlapping matches too: "aa" occurs twice in "aaa".
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST(Run, RegistersTheFacilitiesInOrderAndSharesOneState) {
    RunFixture f;
    RuntimeUiStateHandle setup_state;
    f.services.setup = [&](shell::AppHandle& app, const RuntimeUiStateHandle& state) {
        setup_state = state;
        EXPECT_NE(app.window("main"), nullptr);
    };
    EXPECT_EQ(run(f.services), 0);

    // The context is created between "commands" and "build", so a failure there leaves "commands"
    // as the last entry.
    EXPECT_EQ(
        f.builder.reg.order,
        (std::vector<std::string>{"single_instance", "managed_state", "url_opener", "os_info",
                                  "dialogs", "file_system", "notifications", "updater", "autostart",
                                  "setup", "window_events", "commands", "build"}));
    EXPECT_TRUE(f.builder.reg.autostart_args.empty());
    ASSERT_TRUE(setup_state);
    // Were these different states, an icon stored by setup would not be the one that the exit
    // event releases.
    EXPECT_EQ(setup_state, f.builder.reg.state);
    EXPECT_EQ(setup_state, f.commands_state);
    EXPECT_TRUE(f.builder.app->context().assets.contains("/index.html"));
}

TEST(Run, WritesStartAndExitAndReleasesTheTrayOnce) {
    std::vector<std::string> tray_log;  // outlives the state that holds the icon
    RunFixture f;
    f.services.setup = [&](shell::AppHandle&, const RuntimeUiStateHandle& state) {
        **state->tray.lock() = std::make_unique<FakeTrayIcon>(tray_log);
    };
    // The tray's quit item asks the loop to end with 0.
    f.builder.steps.push_back([](FakeApp& app) { app.exit(0); });
    EXPECT_EQ(run(f.services), 0);

    const std::string audit = f.audit_text();
    const auto start = audit.find("\tINFO\tlifecycle\tapplication_start (run)\n");
    const auto exit = audit.find("\tINFO\tlifecycle\tapplication_exit\n");
    ASSERT_NE(start, std::string::npos) << audit;
    ASSERT_NE(exit, std::string::npos) << audit;
    EXPECT_LT(start, exit);
    EXPECT_EQ(RunFixture::count(audit, "application_exit"), 1u);
    EXPECT_EQ(tray_log, (std::vector<std::string>{"created", "released"}));
    // The builder still holds the state here, so the "released" entry came from the exit handler
    // moving the icon out, not from the state being destroyed.
    EXPECT_FALSE(*f.builder.reg.state->tray.lock().value());
    EXPECT_EQ(f.builder.app->run_events,
              (std::vector<shell::RunEvent>{shell::RunEvent::ready, shell::RunEvent::exit_requested,
                                            shell::RunEvent::exit}));
}

// Workers and tasks are never joined: the process ends the moment the loop has,
// after the exit line and while the commands (which in-flight tasks answer
// through) still exist, not after run has torn them down.
TEST(Run, TheProcessEndsWhenTheLoopEndsBeforeAnythingIsTornDown) {
    // Reports through the caller's flag whether the handler still exists; `run` owns it and
    // destroys it on return.
    struct Tracked final : CommandHandler {
        explicit Tracked(bool& alive) : alive_(alive) { alive_ = true; }
        ~Tracked() override { alive_ = false; }
        void invoke(const CommandCall&, CommandReply reply) override { reply(Json()); }
        bool& alive_;
    };
    RunFixture f;
    bool commands_alive = false;
    f.services.make_commands = [&](const RuntimeUiStateHandle&) {
        return std::make_unique<Tracked>(commands_alive);
    };
    std::optional<int> ended;
    bool alive_then = false;
    std::string audit_then;
    // Samples are taken inside the hook because after `run` returns the flag is false again.
    // Unlike the production hook this one returns, so `run` goes on to hand back the same code.
    f.services.end_process = [&](int code) {
        ended = code;
        alive_then = commands_alive;
        audit_then = f.audit_text();
    };
    f.builder.steps.push_back([](FakeApp& app) { app.exit(0); });
    EXPECT_EQ(run(f.services), 0);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(alive_then);
    EXPECT_NE(audit_then.find("\tlifecycle\tapplication_exit\n"), std::string::npos) << audit_then;
}

TEST(Run, ExitWithABrokenTrayLockStillWritesTheExitLine) {
    std::vector<std::string> tray_log;  // outlives the state that holds the icon
    RunFixture f;
    f.services.setup = [&](shell::AppHandle&, const RuntimeUiStateHandle& state) {
        **state->tray.lock() = std::make_unique<FakeTrayIcon>(tray_log);
        // Unwinding destroys the guard while the exception is in flight, which leaves the lock
        // broken. The exit handler then gets no guard and returns early, but it has already
        // appended its audit line.
        try {
            auto guard = state->tray.lock();
            throw std::runtime_error("holder died");
        } catch (const std::runtime_error&) {
        }
    };
    EXPECT_EQ(run(f.services), 0);
    EXPECT_EQ(RunFixture::count(f.audit_text(), "application_exit"), 1u);
    EXPECT_EQ(tray_log, (std::vector<std::string>{"created"}));  // not released explicitly
}

// Whoever started the agent sees why it ended on standard error; the panic log
// keeps it for later.
TEST(Run, BuildFailureIsWrittenToThePanicLogAndStandardErrorOnceAndEndsWithOne) {
    RunFixture f;
    f.builder.build_error =
        "single instance: /home/u/instance is not a private folder of this user";
    EXPECT_EQ(run(f.services), 1);
    const std::string entry =
        "[veyra build] Failed to build application (check capabilities, plugins, config): "
        "single instance: /home/u/instance is not a private folder of this user\n";
    // Comparing the whole text, not searching in it, is what proves a single entry in each place.
    EXPECT_EQ(f.panic_text(), entry);
    EXPECT_EQ(f.err.str(), entry);
    EXPECT_EQ(f.audit_text().find("application_exit"), std::string::npos);
}

TEST(Run, ContextPanicEndsWithOneHundredAndOneBeforeTheBuild) {
    RunFixture f;
    // The panic is caught on the context thread, leaving the context empty, and `run` turns that
    // into 101. The return type is spelled out because the body never returns a value.
    f.services.make_context = [](AssetTable) -> AppContext {
        panic("invalid semantic version: x");
    };
    EXPECT_EQ(run(f.services), 101);
    EXPECT_NE(f.err.str().find("panicked during creation"), std::string::npos);
    EXPECT_EQ(f.builder.reg.order.back(), "commands");  // never built
}

TEST(Run, CreatesTheContextOnANamedThreadWithAnEightMebibyteStack) {
    RunFixture f;
    std::size_t stack = 0;
    std::string name;
    bool on_caller_thread = true;
    const std::thread::id caller = std::this_thread::get_id();
    f.services.make_context = [&](AssetTable assets) {
        stack = this_thread_stack_size();
        name = this_thread_name();
        on_caller_thread = caller == std::this_thread::get_id();
        return generated_context(assets);
    };
    EXPECT_EQ(run(f.services), 0);
    // At least, not exactly, 8388608 bytes: the system may report a larger stack than was asked
    // for.
    EXPECT_GE(stack, k_context_thread_stack_bytes);
    // The name has 15 characters, the most Linux keeps for a thread, so a longer one could not
    // match here.
    EXPECT_EQ(name, k_context_thread_name);
    EXPECT_FALSE(on_caller_thread);
}

TEST(Run, AuditInitFailureIsReportedAndTheStartGoesOn) {
    RunFixture f;
    // A file where the log folder would go.
    testing::write_file(f.dir / "lad", "not a folder");
    EXPECT_EQ(run(f.services), 0);
    // `rfind` with position 0 matches at the start only, so nothing may be printed before this
    // message.
    EXPECT_EQ(f.err.str().rfind("[orvexia] audit_file_log init failed: ", 0), 0u) << f.err.str();
    EXPECT_EQ(f.builder.reg.order.back(), "build");
}

TEST(Run, SecondLaunchBringsTheWindowFrontOrEndsThroughTheExitEvent) {
    {
        RunFixture f;
        f.builder.steps.push_back([](FakeApp& app) { app.second_launch({"agent", "--x"}, "/"); });
        EXPECT_EQ(run(f.services), 0);
        auto& app = *f.builder.app;
        // The window is pinned on top just long enough to take focus, then unpinned so it does not
        // stay above others.
        EXPECT_EQ(app.main_window.calls,
                  (std::vector<std::string>{"unminimize", "show", "always_on_top(true)", "focus",
                                            "always_on_top(false)"}));
        ASSERT_EQ(app.event_sink.emitted.size(), 1u);
        EXPECT_EQ(app.event_sink.emitted[0].first, "main-window-shown");
    }
    {
        // A started elevated copy ends this one with 0, through the loop, so
        // the exit line is written and the tray released.
        RunFixture f;
        f.relay.allowed = f.relay.starts = true;
        bool ran_after = false;
        f.builder.steps.push_back([](FakeApp& app) { app.second_launch({"agent"}, "/"); });
        // Queued behind the second launch to show that the loop stops before reaching it.
        f.builder.steps.push_back([&](FakeApp&) { ran_after = true; });
        EXPECT_EQ(run(f.services), 0);
        EXPECT_FALSE(ran_after);
        EXPECT_TRUE(f.builder.app->main_window.calls.empty());
        EXPECT_EQ(RunFixture::count(f.audit_text(), "application_exit"), 1u);
    }
}

TEST(Run, WindowEventsReachTheHandlerWithTheState) {
    RunFixture f;
    f.services.window_events = [](const RuntimeUiStateHandle& state, shell::AppHandle& app,
                                  shell::WindowEvent& event) {
        // The first close is kept because the state starts with `minimize_to_tray` on; the second
        // step turns it off, so that close goes through.
        if (event.kind == shell::WindowEventKind::close_requested && event.label == "main" &&
            state->minimize_to_tray.load()) {
            event.prevent_close = true;
            (void)app.window("main")->hide();
        }
    };
    std::vector<bool> closed;
    f.builder.steps.push_back([&](FakeApp& app) { closed.push_back(app.request_close()); });
    f.builder.steps.push_back([&](FakeApp& app) {
        f.builder.reg.state->minimize_to_tray = false;
        closed.push_back(app.request_close());
    });
    EXPECT_EQ(run(f.services), 0);
    // `request_close` tells whether the window really closed: false while the handler prevents it,
    // true afterwards.
    EXPECT_EQ(closed, (std::vector<bool>{false, true}));
    EXPECT_EQ(f.builder.app->main_window.calls, (std::vector<std::string>{"hide"}));
    EXPECT_EQ(RunFixture::count(f.audit_text(), "application_exit"), 1u);
}

}  // namespace
}  // namespace orvexia
