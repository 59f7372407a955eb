#include "desktop/window_front.h"

namespace orvexia {

void show_main_window(MainWindow* window, EventSink* events) {
    if (window != nullptr) bring_main_window_to_front(*window);
    if (events != nullptr) (void)events->emit("main-window-shown", nullptr);
}

void delayed_main_window_task(Scheduler& scheduler, MainWindow& window) {
    scheduler.after(std::chrono::milliseconds(250), [&window] {
        (void)window.show();
        (void)window.unminimize();
        (void)window.set_focus();
    });
}

}  // namespace orvexia
