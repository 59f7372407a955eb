/*
 * Raises, shows and focuses the main window, either at once on request or through a scheduler
 * shortly after start. Results are discarded, so one failing step does not stop the next.
 */
#include "desktop/window_front.h"

namespace orvexia {

void bring_main_window_to_front(MainWindow& window) {
    (void)window.unminimize();
    (void)window.show();
    (void)window.set_always_on_top(true);
    (void)window.set_focus();
    (void)window.set_always_on_top(false);
}

void show_main_window(MainWindow* window, EventSink* events) {
    if (window != nullptr)
        bring_main_window_to_front(*window);
    if (events != nullptr)
        (void)events->emit("main-window-shown", nullptr);
}

void delayed_main_window_task(Scheduler& scheduler, MainWindow& window) {
    // The callback holds a reference, so the window must still exist when the 250 ms have passed.
    scheduler.after(std::chrono::milliseconds(250), [&window] {
        (void)window.show();
        (void)window.unminimize();
        (void)window.set_focus();
    });
}

}  // namespace orvexia
