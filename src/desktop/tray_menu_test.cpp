/*
 * Checks the tray menu against a fake application that records created icons, window calls and
 * emitted events. TrayMenuTest covers a single build and the two event handlers. TrayRetryTest
 * drives the retry with a clock the test moves by hand, so waits of many seconds take no real
 * time, and looks at the tray slot and the number of builds afterwards.
 */
#include "desktop/tray_menu.h"

#include <gtest/gtest.h>

#include <sstream>

#include "desktop/app_status.h"
#include "shell/fake_host.h"
#include "testing/temp_dir.h"

namespace orvexia {
namespace {

using shell::TrayClick;

// The calls the main window records, in order, when it is brought forward. Always-on-top is
// switched on and then off again, so the window does not stay above the others.
const std::vector<std::string> k_front = {"unminimize", "show", "always_on_top(true)", "focus",
                                          "always_on_top(false)"};

class TrayMenuTest : public ::testing::Test {
  protected:
    // Names of the emitted events in the order they were sent, without their payloads.
    std::vector<std::string> events() {
        std::vector<std::string> names;
        for (const auto& [name, payload] : app.event_sink.emitted)
            names.push_back(name);
        return names;
    }
    // Declared before app, whose initialiser uses it: members are initialised in the order of
    // declaration.
    shell::testing::FakeRegistrations reg;
    shell::testing::FakeApp app{reg, generated_context(embedded_asset_table())};
};

TEST_F(TrayMenuTest, BuildsTheIconWithItsTooltipMenuAndAmberDot) {
    auto icon = build_tray_menu(app);
    ASSERT_TRUE(icon) << icon.error();
    ASSERT_EQ(app.tray.created.size(), 1u);
    const shell::TrayOptions& options = app.tray.created.front();
    // Nothing is known before the page sets a status, not even whether the
    // device was activated: the first words claim nothing.
    EXPECT_EQ(options.tooltip, "Orvexia \xE2\x80\x94 Status not known yet");
    EXPECT_EQ(options.id, "");  // the facility names it
    std::vector<std::pair<std::string, std::string>> menu;
    for (const auto& item : options.menu)
        menu.emplace_back(item.id, item.text);
    EXPECT_EQ(menu,
              (std::vector<std::pair<std::string, std::string>>{
                  {"open_app", "Open Orvexia"}, {"about", "About"}, {"quit", "Quit Orvexia"}}));
    // The first picture is yellow, whatever the device's state.
    EXPECT_EQ(std::make_pair(options.picture.width, options.picture.height),
              std::make_pair(32, 32));
    // Byte offset of pixel (27, 5), the centre of the dot: 5 * 32 + 27 = 187 pixels, times 4
    // channels = 748.
    const std::size_t dot = (5 * 32 + 27) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(options.picture.rgba.begin() + dot,
                                        options.picture.rgba.begin() + dot + 4),
              (std::vector<std::uint8_t>{245, 166, 35, 255}));
}

// The build goes item by item, then the menu, then the icon; the error names the
// step that failed, with the framework's own text after it.
TEST_F(TrayMenuTest, AFailedBuildNamesTheStepThatFailed) {
    using Step = shell::TrayBuildError::Step;
    const std::pair<shell::TrayBuildError, std::string> cases[] = {
        {{Step::menu_item, "open_app", "no label"}, "menu item open_app: no label"},
        {{Step::menu_item, "about", "no label"}, "menu item about: no label"},
        {{Step::menu_item, "quit", "out of handles"}, "menu item quit: out of handles"},
        {{Step::menu, "", "menu refused"}, "tray menu: menu refused"},
        {{Step::icon, "", "no tray host"}, "tray icon: no tray host"},
    };
    for (const auto& [failure, text] : cases) {
        // One build uses up one queued failure, so each pass meets its own case and no other.
        app.tray.failures.push_back(failure);
        auto icon = build_tray_menu(app);
        ASSERT_FALSE(icon) << text;
        EXPECT_EQ(icon.error(), text);
    }
    // With the queue used up the same call succeeds: a failed build leaves nothing behind that
    // would spoil a later one.
    EXPECT_TRUE(build_tray_menu(app));
}

TEST_F(TrayMenuTest, AboutTellsThePageAndBringsTheWindowForwardWithoutShownEvent) {
    on_tray_menu_event(app, "about");
    ASSERT_EQ(events(), std::vector<std::string>{"tray-about"});
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(
        app.event_sink.emitted.front().second.dump(),
        R"({"name":"Orvexia","publisher":"Velmora Security","technology":"Technology developed by Velmora )"
        R"(Security","version":"1.0.0"})");
    EXPECT_EQ(app.main_window.calls, k_front);

    // Without the window the page is told all the same.
    app.main_window_exists = false;
    on_tray_menu_event(app, "about");
    EXPECT_EQ(events().size(), 2u);
    // Still the calls of the first click: the second one found no window to bring forward.
    EXPECT_EQ(app.main_window.calls, k_front);
}

TEST_F(TrayMenuTest, OpenShowsTheWindowQuitEndsWithZeroOthersDoNothing) {
    on_tray_menu_event(app, "open_app");
    EXPECT_EQ(app.main_window.calls, k_front);
    EXPECT_EQ(events(), std::vector<std::string>{"main-window-shown"});
    on_tray_menu_event(app, "Quit");
    on_tray_menu_event(app, "");
    // "Quit" with a capital is not the id "quit", so no exit has been asked for yet.
    EXPECT_FALSE(app.exit_code);
    on_tray_menu_event(app, "quit");
    EXPECT_EQ(app.exit_code, 0);
    // The one event is from open_app; neither the unmatched ids nor quitting told the page
    // anything.
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(TrayMenuTest, OnlyTheLeftButtonShowsTheWindowOnPressAndOnRelease) {
    for (TrayClick click : {TrayClick::right, TrayClick::middle, TrayClick::double_left})
        on_tray_icon_event(app, click);
    EXPECT_TRUE(app.main_window.calls.empty());
    EXPECT_TRUE(events().empty());
    // The host reports one left click as a press and a release.
    on_tray_icon_event(app, TrayClick::left);
    on_tray_icon_event(app, TrayClick::left);
    EXPECT_EQ(events(), (std::vector<std::string>{"main-window-shown", "main-window-shown"}));
    // Press and release each run the full sequence of five calls, ten in all.
    EXPECT_EQ(app.main_window.calls.size(), 2 * k_front.size());
}

TEST_F(TrayMenuTest, TheBuiltIconsHandlersAreTheseHandlers) {
    auto icon = build_tray_menu(app);
    ASSERT_TRUE(icon);
    const shell::TrayOptions& options = app.tray.created.front();
    // Called through the options the facility received, which shows that the callbacks built there
    // reach the right handlers. One event comes from the menu item and one from the click.
    options.on_menu("open_app");
    options.on_click(TrayClick::left);
    EXPECT_EQ(events(), (std::vector<std::string>{"main-window-shown", "main-window-shown"}));
}

// Fills the tray slot where the test needs no more than a non-null icon; both setters report
// success.
struct FakeTray final : TrayIcon {
    std::expected<void, std::string> set_picture(const RgbaImage&) override { return {}; }
    std::expected<void, std::string> set_tooltip(const std::string&) override { return {}; }
};

class TrayRetryTest : public ::testing::Test {
  protected:
    // A build that fails each time and counts its calls. It reads builds through this when it is
    // called, so it does not matter that builds is declared further down.
    std::function<TrayResult()> build_tray = [this]() -> TrayResult {
        ++builds;
        return std::unexpected(std::string("no status notifier"));
    };
    testing::TempDir dir;
    FixedKnownFolders folders{dir / "lad", dir.path()};
    // Serves as the retry's scheduler; the tests move it on with advance.
    ManualClock clock{SystemTime{} + std::chrono::seconds(1'765'000'000)};
    PanicLog panic_log{folders};
    // Before the state, which may hold an icon that writes to the app's log.
    shell::testing::FakeRegistrations reg;
    shell::testing::FakeApp app{reg, generated_context(embedded_asset_table())};
    // Members are destroyed in reverse order, so the state and an icon in it go before app.
    RuntimeUiStateHandle state = new_runtime_ui_state(clock);
    int builds = 0;
};

TEST_F(TrayRetryTest, TriesOnTheDocumentedWaitsThenGivesUp) {
    using namespace std::chrono_literals;
    tray_retry_task(clock, panic_log, build_tray, state);
    // Attempts at 2, 4, 7, 11, 16, 21, 26 and 31 s, none earlier.
    int attempts = 0;
    for (const auto at : {2s, 4s, 7s, 11s, 16s, 21s, 26s, 31s}) {
        // Stops 1 ms short of the attempt. For the one at 4 s the clock stands at 2000 ms, so it
        // advances 1999 ms to 3999 ms; the next millisecond must bring the build.
        clock.advance(at - clock.elapsed() - 1ms);
        EXPECT_EQ(builds, attempts) << at.count();
        clock.advance(1ms);
        EXPECT_EQ(builds, ++attempts) << at.count();
    }
    // A further minute brings no ninth build.
    clock.advance(60s);
    EXPECT_EQ(builds, 8);
    EXPECT_FALSE(**state->tray.lock());
}

TEST_F(TrayRetryTest, ASlotFilledMeanwhileStopsTheRetryAtItsNextAttempt) {
    // The first attempt is already waiting when the slot is filled. At 2 s it finds the icon and
    // returns without building or scheduling another, so the count stays at zero up to 31 s.
    tray_retry_task(clock, panic_log, build_tray, state);
    **state->tray.lock() = std::make_unique<FakeTray>();
    clock.advance(std::chrono::seconds(31));
    EXPECT_EQ(builds, 0);
}

// The page's status found no icon while there was none; the icon built later
// starts as the one built at start would have, and the page's next status
// reaches it.
TEST_F(TrayRetryTest, ATrayBuiltLaterStartsWithTheStartWordsAndFollowsTheNextStatus) {
    // A single failure is queued: the build below takes it, and the first retry then succeeds.
    app.tray.failures.push_back({shell::TrayBuildError::Step::icon, "", "no tray host"});
    ASSERT_FALSE(build_tray_menu(app));  // as the setup step's build fails
    std::ostringstream err;
    const AppStatusSeams seams{panic_log, err, [](StatusLevel) { return RgbaImage{}; }};
    // The slot is still empty here, so "secure" reaches no icon; the tooltip check below shows
    // that it is not carried over to the later one.
    set_app_status(seams, *state, "secure");
    tray_retry_task(
        clock, panic_log, [this] { return build_tray_menu(app); }, state);
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(**state->tray.lock());
    // The fake records the options of the refused build too, hence two entries, and both must hold
    // the same start words.
    ASSERT_EQ(app.tray.created.size(), 2u);
    for (const shell::TrayOptions& built : app.tray.created)
        EXPECT_EQ(built.tooltip, "Orvexia \xE2\x80\x94 Status not known yet");
    set_app_status(seams, *state, "isolated");
    // The log is written by the icon from the retry, which shows that the slot now leads to it.
    EXPECT_EQ(app.tray.log.back(), "tooltip Orvexia \xE2\x80\x94 At risk");
}

}  // namespace
}  // namespace orvexia
