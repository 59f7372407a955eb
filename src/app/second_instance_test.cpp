/*
 * Checks the repeat-launch handler against recording doubles: every test runs it once through
 * launch_again with the fixture's events and relay, then reads what the doubles noted. Process
 * exit is replaced by a lambda that stores the code and returns, so an ended instance shows up as
 * data. The relay's default answers allow elevation but fail to start it, which gives the
 * fall-through path unless a test changes them.
 */
#include "app/second_instance.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/boot_safe.h"

namespace orvexia {
namespace {

struct RecordingWindow final : MainWindow {
    std::vector<std::string> ops;
    bool fail = false;
    // Notes the call before deciding the outcome, so the order of attempts stays visible even with
    // fail set.
    std::expected<void, std::string> record(std::string op) {
        ops.push_back(std::move(op));
        if (fail) return std::unexpected(std::string("window gone"));
        return {};
    }
    std::expected<void, std::string> show() override { return record("show"); }
    std::expected<void, std::string> hide() override { return record("hide"); }
    std::expected<void, std::string> minimize() override { return record("minimize"); }
    std::expected<void, std::string> unminimize() override { return record("unminimize"); }
    std::expected<void, std::string> set_always_on_top(bool on) override {
        return record(on ? "on_top" : "not_on_top");
    }
    std::expected<void, std::string> set_focus() override { return record("focus"); }
};

struct RecordingEvents final : EventSink {
    std::vector<std::pair<std::string, Json>> emitted;
    std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
        emitted.emplace_back(std::string(event), payload);
        return std::unexpected(std::string("no page yet"));  // a failed emit is ignored
    }
};

struct ScriptedRelay final : ElevationRelay {
    bool allowed = true;
    bool starts = false;
    int asked = 0, relaunches = 0;
    bool auto_elevate_allowed() override {
        // Counting questions apart from relaunches lets a test tell a relay that was not consulted
        // from one that refused.
        ++asked;
        return allowed;
    }
    std::expected<void, std::string> relaunch_elevated() override {
        ++relaunches;
        if (starts) return {};
        return std::unexpected(std::string("declined"));
    }
};

class SecondInstanceTest : public ::testing::Test {
protected:
    // The mode is process-wide, so it is put back before the next test.
    void TearDown() override { set_boot_safe_mode(false); }
    // The arguments name --boot-safe while the mode itself stays as the test set it. The handler
    // follows the mode, so elevation is still tried by default.
    void launch_again(MainWindow* window) {
        SecondInstanceContext ctx{window, events, relay, [this](int code) { exits.push_back(code); }, err};
        on_second_instance(ctx, {"orvexia.exe", "--boot-safe", "--minimized"}, "/somewhere");
    }
    RecordingWindow window;
    RecordingEvents events;
    ScriptedRelay relay;
    std::vector<int> exits;
    std::ostringstream err;
};

const std::vector<std::string> k_front = {"unminimize", "show", "on_top", "focus", "not_on_top"};

TEST_F(SecondInstanceTest, BringsTheWindowToTheFrontAndTellsThePageOnce) {
    launch_again(&window);
    EXPECT_EQ(window.ops, k_front);  // the second launch's --minimized is not used
    ASSERT_EQ(events.emitted.size(), 1u);
    EXPECT_EQ(events.emitted[0].first, "main-window-shown");
    EXPECT_TRUE(events.emitted[0].second.is_null());
    EXPECT_EQ(err.str(), "[orvexia] Administrator elevation: declined\n");
    EXPECT_TRUE(exits.empty());
}

// The recorded exit returns to the handler, so the empty window and event lists prove that it
// stops after asking to exit.
TEST_F(SecondInstanceTest, AStartedRelayEndsThisInstance) {
    relay.starts = true;
    launch_again(&window);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(window.ops.empty());
    EXPECT_TRUE(events.emitted.empty());
}

TEST_F(SecondInstanceTest, InBootSafeModeNoElevationIsAttempted) {
    set_boot_safe_mode(true);
    launch_again(&window);
    EXPECT_EQ(relay.asked, 0);
    EXPECT_EQ(relay.relaunches, 0);
    EXPECT_EQ(window.ops, k_front);
    EXPECT_EQ(events.emitted.size(), 1u);
}

// Elevation is switched off here, so the empty error text also shows that window failures write
// nothing.
TEST_F(SecondInstanceTest, FailingWindowOperationsAreAllStillTried) {
    window.fail = true;
    relay.allowed = false;
    launch_again(&window);
    EXPECT_EQ(window.ops, k_front);
    EXPECT_EQ(events.emitted.size(), 1u);
    EXPECT_EQ(err.str(), "");
}

TEST_F(SecondInstanceTest, WithoutAWindowOnlyTheEventIsSent) {
    relay.allowed = false;
    launch_again(nullptr);
    EXPECT_EQ(events.emitted.size(), 1u);
}

}  // namespace
}  // namespace orvexia
