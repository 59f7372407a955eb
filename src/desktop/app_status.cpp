#include "desktop/app_status.h"

#include "text/lower.h"
#include "text/quote.h"
#include "text/trim.h"

namespace orvexia {

StatusLevel status_level_for(std::string_view status) {
    const std::string word = to_lower_unicode(trim_unicode(status));
    if (word == "ok" || word == "green" || word == "secure")
        return StatusLevel::green;
    if (word == "red" || word == "risk" || word == "isolated")
        return StatusLevel::red;
    return StatusLevel::yellow;
}

std::string set_app_status(const AppStatusSeams& seams, RuntimeUiState& state,
                           std::string_view status) {
    const std::string raw = trim_unicode(status);
    const StatusLevel level = status_level_for(raw);
    const std::string mapping = "set_app_status raw=" + debug_quote(raw) +
                                " mapped=" + std::string(status_level_name(level));
    seams.panic_log.append("[tray] " + mapping);
    seams.err << "[orvexia][tray] " << mapping << std::endl;
    // Decoded before the lock: the slot is held only to use the handle.
    const RgbaImage picture = seams.picture(level);
    if (auto slot = state.tray.lock(); slot && **slot != nullptr) {
        (void)(**slot)->set_picture(picture);
    }
    return "ok";
}

}  // namespace orvexia
