#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/panic_log.h"
#include "core/runtime_state.h"
#include "desktop/tray_picture.h"

namespace orvexia {

// The page's status word as a level, ignoring white space around it and letter
// case: "ok", "green", "secure" are green; "red", "risk", "isolated" are red;
// every other word, the empty one included, is yellow.
StatusLevel status_level_for(std::string_view status);

// What set_app_status writes to and draws with. `last_logged` remembers the
// level of the previous call for the whole process (-1: no call yet).
struct AppStatusSeams {
    PanicLog& panic_log;
    std::ostream& err;
    std::function<RgbaImage(StatusLevel)> picture;
    std::atomic<int>& last_logged;
};

// The page's status call: maps the word, logs the mapping when the level
// changed since the previous call (the page calls after every poll, and a line
// each time would push real panics out of the panic log), and shows the level's
// picture on the tray icon when there is one. Always "ok".
std::string set_app_status(const AppStatusSeams& seams, RuntimeUiState& state, std::string_view status);

}  // namespace orvexia
