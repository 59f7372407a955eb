#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/desktop_ports.h"

namespace orvexia {

// Restore, show, always-on-top, focus, always-on-top off: raises the window over
// whatever has the foreground. Each failure is ignored.
void bring_main_window_to_front(MainWindow& window);

struct SecondInstanceContext {
    MainWindow* main_window;  // null when the window "main" does not exist
    EventSink& events;
    ElevationRelay& elevation;
    std::function<void(int)> exit_process;
    std::ostream& err;
};

// Runs in the running instance when the program is launched again. Outside
// boot-safe mode it first tries the elevation relay (a started relay ends this
// process with 0); then it brings the main window to the front and tells the
// page "main-window-shown". The second launch's arguments and folder are not used.
void on_second_instance(SecondInstanceContext& ctx, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd);

}  // namespace orvexia
