/*
 * Builds the tray icon with its menu, answers clicks on it, and repeats a failed build on a
 * timetable. The options given to the tray facility carry callbacks that lead back to the two
 * event handlers, which act on the app handle. A built icon ends up in the tray slot of
 * RuntimeUiState; the retry looks into that slot before each build, so an icon stored there by
 * other code ends the chain.
 */
#include "desktop/tray_menu.h"

#include <fmt/format.h>

#include <array>

#include "desktop/app_status.h"
#include "desktop/tray_picture.h"
#include "desktop/window_front.h"

namespace orvexia {

Json tray_about_payload() {
    return Json{{"name", "Orvexia"},
                {"publisher", "Velmora Security"},
                {"technology", "Technology developed by Velmora Security"},
                {"version", "1.0.0"}};
}

// The id must match exactly; one that matches no branch has no effect.
void on_tray_menu_event(shell::AppHandle& app, const std::string& item_id) {
    if (item_id == "quit") {
        app.exit(0);
    } else if (item_id == "about") {
        // The page shows its own about view; the window comes forward without
        // "main-window-shown".
        (void)app.events().emit("tray-about", tray_about_payload());
        if (MainWindow* window = app.window("main"))
            bring_main_window_to_front(*window);
    } else if (item_id == "open_app") {
        show_main_window(app.window("main"), &app.events());
    }
}

void on_tray_icon_event(shell::AppHandle& app, shell::TrayClick click) {
    // Reported on press and on release alike: each brings the window forward.
    if (click == shell::TrayClick::left)
        show_main_window(app.window("main"), &app.events());
}

TrayResult build_tray_menu(shell::AppHandle& app) {
    shell::TrayOptions options;
    // The retry builds through here too: a status the page set while there was
    // no icon is not remembered, so a late icon starts as the first one does, in
    // picture and in words, until the page's next status.
    options.tooltip = std::string(k_tray_start_tooltip);
    options.picture = decode_tray_icon(StatusLevel::yellow);
    options.menu = {{"open_app", "Open Orvexia"}, {"about", "About"}, {"quit", "Quit Orvexia"}};
    // Both callbacks hold app by reference, so it must still exist whenever the host calls them.
    options.on_menu = [&app](const std::string& id) { on_tray_menu_event(app, id); };
    options.on_click = [&app](shell::TrayClick click) { on_tray_icon_event(app, click); };
    if (app.facilities().tray == nullptr)
        return std::unexpected(std::string("tray icon: no tray facility"));
    auto icon = app.facilities().tray->create(std::move(options));
    if (!icon) {
        const shell::TrayBuildError& e = icon.error();
        // The prefix tells which step failed, and for an item also which one. An icon failure
        // leaves the switch and takes the return below it.
        switch (e.step) {
            case shell::TrayBuildError::Step::menu_item:
                return std::unexpected("menu item " + e.item_id + ": " + e.text);
            case shell::TrayBuildError::Step::menu:
                return std::unexpected("tray menu: " + e.text);
            case shell::TrayBuildError::Step::icon:
                break;
        }
        return std::unexpected("tray icon: " + e.text);
    }
    return std::unique_ptr<TrayIcon>(std::move(*icon));
}

// The assignment destroys an icon the slot held before.
void store_tray(RuntimeUiState& state, std::unique_ptr<TrayIcon> icon) {
    if (auto slot = state.tray.lock())
        **slot = std::move(icon);
}

bool tray_present_or_broken(RuntimeUiState& state) {
    auto slot = state.tray.lock();
    return !slot || **slot != nullptr;
}

namespace {

// One link of the retry chain. The attempt number counts from 1 and picks the wait before it:
// attempt 1 waits 2000 ms, attempt 8 waits 5000 ms, and attempt 9 lies past the table, so it
// schedules nothing and the chain ends.
void tray_attempt(Scheduler& scheduler, PanicLog& panic_log, std::function<TrayResult()> build_tray,
                  RuntimeUiStateHandle state, std::size_t attempt) {
    static constexpr std::array<int, 8> k_waits_ms = {2000, 2000, 3000, 4000,
                                                      5000, 5000, 5000, 5000};
    if (attempt > k_waits_ms.size())
        return;
    // The callback has its own copies of build_tray, state and attempt, but refers to scheduler
    // and panic_log, which must outlive a pending attempt.
    scheduler.after(
        Millis(k_waits_ms[attempt - 1]), [&scheduler, &panic_log, build_tray, state, attempt] {
            // Checked when the wait is over, so an icon stored during the wait prevents a second
            // build.
            if (tray_present_or_broken(*state))
                return;
            auto icon = build_tray();
            if (!icon) {
                panic_log.append(
                    fmt::format("[tray] retry attempt {} failed: {}", attempt, icon.error()));
                // The next wait is scheduled after this failure, so one chain has one attempt
                // pending at a time.
                tray_attempt(scheduler, panic_log, build_tray, state, attempt + 1);
                return;
            }
            store_tray(*state, std::move(*icon));
            panic_log.append(fmt::format("[tray] retry succeeded on attempt {}", attempt));
        });
}

}  // namespace

void tray_retry_task(Scheduler& scheduler, PanicLog& panic_log,
                     std::function<TrayResult()> build_tray, RuntimeUiStateHandle state) {
    tray_attempt(scheduler, panic_log, std::move(build_tray), std::move(state), 1);
}

}  // namespace orvexia
