#pragma once

#include "core/task_runtime.h"
#include "shell/host_ports.h"

namespace orvexia {

// Restore, show, always-on-top, focus, always-on-top off: raises the window over
// whatever has the foreground. Each failure is ignored.
void bring_main_window_to_front(MainWindow& window);

// Brings "main" to the front when it exists, then tells every page
// "main-window-shown" either way. Failures are ignored.
void show_main_window(MainWindow* window, EventSink* events);

// After a logon start that is not minimised: 250 ms after setup, show, restore
// and focus the window (no always-on-top toggle, no event).
void delayed_main_window_task(Scheduler& scheduler, MainWindow& window);

}  // namespace orvexia
