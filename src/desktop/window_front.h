#pragma once

#include "app/desktop_ports.h"
#include "app/second_instance.h"
#include "core/task_runtime.h"

namespace orvexia {

// Brings "main" to the front when it exists, then tells every page
// "main-window-shown" either way. Failures are ignored.
void show_main_window(MainWindow* window, EventSink* events);

// After a logon start that is not minimised: 250 ms after setup, show, restore
// and focus the window (no always-on-top toggle, no event).
void delayed_main_window_task(Scheduler& scheduler, MainWindow& window);

}  // namespace orvexia
