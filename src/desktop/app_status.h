#pragma once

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

// What the tray icon says of a level when the pointer rests on it, in the
// tray's own language (its menu's): only green claims protection.
std::string_view tray_tooltip(StatusLevel level);

// What it says before the page has set a level. The start picture is amber, but
// nothing is known yet, not even whether the device was activated.
inline constexpr std::string_view k_tray_start_tooltip =
    "Orvexia \xE2\x80\x94 Status not known yet";

// What set_app_status writes to and draws with.
struct AppStatusSeams {
    PanicLog& panic_log;
    std::ostream& err;
    std::function<RgbaImage(StatusLevel)> picture;
};

// The page's status call: maps the word, logs the mapping of every call to the
// panic log and to standard error, and shows the level's picture and tooltip
// on the tray icon when there is one. Always "ok".
std::string set_app_status(const AppStatusSeams& seams, RuntimeUiState& state,
                           std::string_view status);

}  // namespace orvexia
