/*
 * Chooses between handing a repeat launch to an elevated process and surfacing the existing
 * window; a relay that fails to start is logged and control falls through to the window path.
 */
#include "app/second_instance.h"

#include "app/boot_safe.h"

namespace orvexia {

void bring_main_window_to_front(MainWindow& window) {
    (void)window.unminimize();
    (void)window.show();
    (void)window.set_always_on_top(true);
    (void)window.set_focus();
    (void)window.set_always_on_top(false);
}

void on_second_instance(SecondInstanceContext& ctx, const std::vector<std::string>& /*args*/,
                        const std::filesystem::path& /*cwd*/) {
    if (!boot_safe_mode() && ctx.elevation.auto_elevate_allowed()) {
        if (auto started = ctx.elevation.relaunch_elevated()) {
            ctx.exit_process(0);
            // exit_process is an injected function that can return, as it does in the tests, so
            // this return keeps the window and event steps from running.
            return;
        } else {
            ctx.err << "[orvexia] Administrator elevation: " << started.error() << std::endl;
        }
    }
    if (ctx.main_window != nullptr) bring_main_window_to_front(*ctx.main_window);
    (void)ctx.events.emit("main-window-shown", nullptr);
}

}  // namespace orvexia
