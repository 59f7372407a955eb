/*
 * Checks the order of window calls and the event sent, using fakes that record what they are asked
 * to do. The window fake fails each call, so a complete list also proves that no step depends on
 * the one before. Time comes from a ManualClock, which lets the delayed task run without real
 * waiting.
 */
#include "desktop/window_front.h"

#include <gtest/gtest.h>

namespace orvexia {
namespace {

struct RecordingWindow final : MainWindow {
    std::vector<std::string> ops;
    std::expected<void, std::string> op(std::string name) {
        ops.push_back(std::move(name));
        return std::unexpected(std::string("failed"));  // every failure is ignored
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

struct RecordingEvents final : EventSink {
    std::vector<std::string> names;
    std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
        // The event carries no data; nullptr must arrive as a JSON null.
        EXPECT_TRUE(payload.is_null());
        names.emplace_back(event);
        return {};
    }
};

TEST(ShowMainWindow, RunsTheFrontSequenceThenTellsThePage) {
    RecordingWindow window;
    RecordingEvents events;
    show_main_window(&window, &events);
    EXPECT_EQ(window.ops,
              (std::vector<std::string>{"unminimize", "show", "on_top", "focus", "not_on_top"}));
    EXPECT_EQ(events.names, std::vector<std::string>{"main-window-shown"});
    show_main_window(nullptr, &events);  // no window: the event all the same
    EXPECT_EQ(events.names.size(), 2u);
}

TEST(DelayedMainWindow, ShowsRestoresAndFocusesAfterAQuarterSecond) {
    ManualClock clock;
    RecordingWindow window;
    delayed_main_window_task(clock, window);
    // One millisecond short of 250 nothing may have run; the next one makes the timer due, and
    // advance() runs the callback before it returns, so the list can be checked at once.
    clock.advance(std::chrono::milliseconds(249));
    EXPECT_TRUE(window.ops.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(window.ops, (std::vector<std::string>{"show", "unminimize", "focus"}));
}

}  // namespace
}  // namespace orvexia
