/*
 * Drives the dispatcher through invoke with a small table of commands whose bodies return a value,
 * return an error or panic, some of them only after a wait. A helper blocks the test until the
 * reply arrives, so answers from runtime threads can be checked in sequence, and the bodies note
 * the thread they ran on. The close-rule tests call the window function directly and use a
 * dispatcher only to switch minimize-to-tray off by command.
 */
#include "desktop/command_dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "desktop/command_context_fixture.h"
#include "desktop/command_table.h"

namespace orvexia {
namespace {

constexpr const char* k_origin = "orvexia://localhost";

class DispatcherTest : public ::testing::Test {
  protected:
    // Stops the runtime while the dispatcher is still alive. Members are destroyed in reverse
    // order, so the dispatcher goes first, and tasks hold references to its entries.
    void TearDown() override { runtime.shutdown(); }

    // Makes one call and waits for its answer. The defaults are the one window and origin that the
    // dispatcher accepts, so only the refusal tests need to pass others.
    CommandResult call(const std::string& name, Json args, std::string window = "main",
                       std::string origin = k_origin) {
        std::promise<CommandResult> answer;
        auto future = answer.get_future();
        // The callback refers to the local promise. An inline command fulfils it before invoke
        // returns, a task later from a runtime thread.
        dispatcher.invoke(CommandCall{window, origin, name, std::move(args)},
                          [&answer](auto result) { answer.set_value(std::move(result)); });
        // Running out of time records a failure but does not end the wait: get below still blocks,
        // so the promise outlives the callback.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        return future.get();
    }

    static CommandEntry entry(std::string name, Route route, std::vector<ArgDef> args,
                              CommandBody body) {
        return CommandEntry{std::move(name), std::move(args), route, std::move(body)};
    }
    // Leaves the plain body empty and fills `task`, which makes invoke take the start_task path.
    static CommandEntry task(std::string name, std::vector<ArgDef> args, TaskBody body) {
        return CommandEntry{std::move(name), std::move(args), Route::task, {}, std::move(body)};
    }
    // Takes the arguments by value, so they move into the coroutine's frame and are still there
    // after the wait, when the lambda that started it has long returned.
    static Task<CommandResult> wait_then_echo(TaskRuntime& rt, CommandArgs a) {
        co_await wait_for(rt, Millis(20));
        co_return a.text("text");
    }
    // The panic comes after a suspension, so it surfaces where finish_task awaits the task and not
    // in the guarded call that started it.
    static Task<CommandResult> wait_then_panic(TaskRuntime& rt) {
        co_await wait_for(rt, Millis(1));
        panic("broken after a wait");
    }

    std::thread::id caller = std::this_thread::get_id();
    // Written by bodies on other threads and read by the test without a lock. That works because
    // the test reads it only after the future has delivered the answer, which orders the two.
    std::thread::id ran_on;
    std::thread::id started_on;
    // Declared before the dispatcher, which keeps a reference to it.
    TaskRuntime runtime{2, 2};
    CommandDispatcher dispatcher{
        {
            entry("inline_echo", Route::inline_call, {{"text", ArgKind::text}},
                  [this](const CommandArgs& a) -> CommandResult {
                      ran_on = std::this_thread::get_id();
                      return a.text("text");
                  }),
            entry("task_record", Route::task,
                  {{"state", ArgKind::state}, {"flag", ArgKind::optional_boolean}},
                  [this](const CommandArgs& a) -> CommandResult {
                      ran_on = std::this_thread::get_id();
                      OrderedJson record = OrderedJson::object();
                      record["zeta"] = 1;  // declared order, not sorted
                      record["alpha"] = a.optional_boolean("flag").value_or(false);
                      return record;
                  }),
            entry("failing_body", Route::inline_call, {},
                  [](const CommandArgs&) -> CommandResult {
                      return std::unexpected(std::string("request failed: connection refused"));
                  }),
            entry("panicking_body", Route::task, {},
                  [](const CommandArgs&) -> CommandResult { panic("broken invariant"); }),
            task("task_waits", {{"text", ArgKind::text}},
                 [this](CommandArgs a) {
                     started_on = std::this_thread::get_id();
                     // The lambda is not a coroutine itself: it passes what is needed as
                     // parameters, so the coroutine does not depend on the lambda's captures.
                     return wait_then_echo(runtime, std::move(a));
                 }),
            task("task_panics", {}, [this](CommandArgs) { return wait_then_panic(runtime); }),
        },
        runtime,
        k_origin};
};

TEST_F(DispatcherTest, InlineCommandsRunOnTheCallingThreadAndTasksOnTheRuntime) {
    EXPECT_EQ(call("inline_echo", {{"text", "hi"}}).value(), "hi");
    EXPECT_EQ(ran_on, caller);
    // `state` is declared as a context argument, so the string sent under that name is neither
    // converted nor refused.
    const auto record = call("task_record", {{"flag", true}, {"state", "ignored"}});
    EXPECT_EQ(record.value().text(), R"({"zeta":1,"alpha":true})");
    EXPECT_NE(ran_on, caller);
    // A coroutine body is started on the calling thread, in call order, and
    // answers after its wait; its arguments are read the same way.
    EXPECT_EQ(call("task_waits", {{"text", "later"}}).value(), "later");
    EXPECT_EQ(started_on, caller);
    // The missing key is found before the body is called, so no coroutine is created for this
    // call.
    EXPECT_EQ(call("task_waits", Json::object()).error(),
              "invalid args `text` for command `task_waits`: command task_waits missing required "
              "key text");
}

TEST_F(DispatcherTest, ErrorsRejectWithTheirText) {
    EXPECT_EQ(call("failing_body", Json::object()).error(), "request failed: connection refused");
    // Differs from a real command only in case, which is enough to be unknown.
    EXPECT_EQ(call("Inline_Echo", Json::object()).error(), "Command Inline_Echo not found");
    EXPECT_EQ(call("task_record", {{"flag", "yes"}}).error(),
              "invalid args `flag` for command `task_record`: invalid type: string \"yes\", "
              "expected a boolean");
    // A body that panics still answers, and the runtime goes on.
    EXPECT_EQ(call("panicking_body", Json::object()).error(),
              "command panicking_body failed unexpectedly");
    EXPECT_EQ(call("task_panics", Json::object()).error(),
              "command task_panics failed unexpectedly");
    // Leaves the optional flag out as well, which must give an answer and not an error.
    EXPECT_TRUE(call("task_record", Json::object()));
}

// Built by moves only: copying a value this deep recurses once per level and
// would overflow the stack of the test itself.
Json nested_arrays(int depth) {
    // Starts as depth 1, and each round wraps it once more: for depth 3 the loop runs twice, from
    // [] to [[]] to [[[]]].
    Json value = Json::array();
    for (int i = 1; i < depth; ++i) {
        Json::array_t outer;
        outer.push_back(std::move(value));
        value = Json(std::move(outer));
    }
    return value;
}

TEST_F(DispatcherTest, ArgumentsNestedTooDeeplyAreRefusedOnEveryRoute) {
    const auto deep_under = [](const char* key) {
        Json payload = Json::object();
        payload[key] = nested_arrays(100'000);
        return payload;
    };
    // Reset to the id that belongs to no thread. If it is unchanged at the end, none of the
    // refused calls reached a body.
    ran_on = {};
    EXPECT_EQ(call("inline_echo", deep_under("text")).error(),
              "invalid args `text` for command `inline_echo`: nested too deeply");
    // An unknown key is ignored, but not read past the bound either; the task
    // is refused before its payload is copied.
    EXPECT_EQ(call("task_record", deep_under("other")).error(),
              "invalid args `flag` for command `task_record`: nested too deeply");
    // The payload is itself an array and the command declares no arguments, so the text has no key
    // to name.
    EXPECT_EQ(call("failing_body", nested_arrays(100'000)).error(),
              "invalid args for command `failing_body`: nested too deeply");
    EXPECT_EQ(ran_on, std::thread::id{});
    // At the bound the value is an ordinary argument of the wrong type.
    Json at_bound = Json::object();
    // The enclosing object is one level, so arrays one short of the bound bring the payload
    // exactly to it. The depth check passes and the ordinary type check answers.
    at_bound["text"] = nested_arrays(static_cast<int>(k_max_json_depth) - 1);
    EXPECT_EQ(
        call("inline_echo", std::move(at_bound)).error(),
        "invalid args `text` for command `inline_echo`: invalid type: sequence, expected a string");
}

TEST_F(DispatcherTest, OnlyTheMainWindowsOwnPageMayCall) {
    ran_on = {};
    // Only the origin is wrong here, and only the window in the next call, so each condition is
    // shown to refuse by itself.
    EXPECT_EQ(call("inline_echo", {{"text", "x"}}, "main", "https://evil.example").error(),
              "Command inline_echo refused: only the main window's own page may call commands");
    EXPECT_EQ(call("inline_echo", {{"text", "x"}}, "popup", k_origin).error(),
              "Command inline_echo refused: only the main window's own page may call commands");
    EXPECT_EQ(ran_on, std::thread::id{});
}

struct RecordingWindow final : MainWindow {
    std::vector<std::string> ops;
    // Records the operation and then reports failure, so the tests also show that the close rule
    // does not depend on the window call succeeding.
    std::expected<void, std::string> op(std::string name) {
        ops.push_back(std::move(name));
        return std::unexpected(std::string("failed"));
    }
    std::expected<void, std::string> show() override { return op("show"); }
    std::expected<void, std::string> hide() override { return op("hide"); }
    std::expected<void, std::string> minimize() override { return op("minimize"); }
    std::expected<void, std::string> unminimize() override { return op("unminimize"); }
    std::expected<void, std::string> set_always_on_top(bool on) override {
        return op(on ? "on_top" : "not_on_top");
    }
    std::expected<void, std::string> set_focus() override { return op("focus"); }
};

// Does nothing when used; the close rule only asks whether the slot holds an icon.
struct SomeTrayIcon final : TrayIcon {
    std::expected<void, std::string> set_picture(const RgbaImage&) override { return {}; }
    std::expected<void, std::string> set_tooltip(const std::string&) override { return {}; }
};

TEST(MainWindowCloseRule, HidesWhileMinimizeToTrayIsOn) {
    ManualClock clock;
    // The flag is not set by the test, which therefore relies on a new state having
    // minimize-to-tray on.
    auto state = new_runtime_ui_state(clock);
    **state->tray.lock() = std::make_unique<SomeTrayIcon>();
    RecordingWindow window;
    EXPECT_TRUE(on_main_window_event(*state, "main", WindowEventKind::close_requested, &window));
    EXPECT_EQ(window.ops, std::vector<std::string>{"hide"});
    EXPECT_FALSE(on_main_window_event(*state, "other", WindowEventKind::close_requested, &window));
    EXPECT_FALSE(on_main_window_event(*state, "main", WindowEventKind::other, &window));

    // set_minimize_to_tray false: the next close request closes the window.
    testing::CommandContextFixture seams;
    // The context gets the same state handle, so what the command changes is what the close rule
    // reads afterwards.
    auto ctx = seams.context(state);
    TaskRuntime runtime{1, 1};
    CommandDispatcher dispatcher(build_command_table(*ctx), runtime, k_origin);
    std::optional<CommandResult> answer;
    // Nothing waits for the answer, so the test relies on this command replying before invoke
    // returns.
    dispatcher.invoke({"main", k_origin, "set_minimize_to_tray", {{"enabled", false}}},
                      [&](auto r) { answer = std::move(r); });
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, "ok");
    EXPECT_FALSE(on_main_window_event(*state, "main", WindowEventKind::close_requested, &window));
    // Letting the close through adds no window operation: the count is still the single hide from
    // the start.
    EXPECT_EQ(window.ops.size(), 1u);
}

// Hidden with no tray icon, nothing could bring the window back: it stays open
// and is minimised instead, while there is no icon or its slot cannot be read.
TEST(MainWindowCloseRule, WithoutATrayIconTheCloseButtonMinimises) {
    ManualClock clock;
    auto state = new_runtime_ui_state(clock);
    RecordingWindow window;
    EXPECT_TRUE(on_main_window_event(*state, "main", WindowEventKind::close_requested, &window));
    EXPECT_EQ(window.ops, std::vector<std::string>{"minimize"});

    **state->tray.lock() = std::make_unique<SomeTrayIcon>();
    EXPECT_TRUE(on_main_window_event(*state, "main", WindowEventKind::close_requested, &window));
    EXPECT_EQ(window.ops, (std::vector<std::string>{"minimize", "hide"}));

    // The exception leaves the block while the slot is held, after which lock no longer succeeds.
    // The icon is still stored, but the rule cannot see it and falls back to minimising.
    try {
        auto slot = state->tray.lock();
        throw std::runtime_error("holder died");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(on_main_window_event(*state, "main", WindowEventKind::close_requested, &window));
    EXPECT_EQ(window.ops, (std::vector<std::string>{"minimize", "hide", "minimize"}));

    // The flag is tested before the tray slot, so the close goes through even though the slot is
    // still unreadable.
    state->minimize_to_tray.store(false);
    EXPECT_FALSE(on_main_window_event(*state, "main", WindowEventKind::close_requested, &window));
    EXPECT_EQ(window.ops.size(), 3u);
}

}  // namespace
}  // namespace orvexia
