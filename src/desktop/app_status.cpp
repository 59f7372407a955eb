#include "desktop/app_status.h"

#include "core/audit_log.h"
#include "text/lower.h"
#include "text/quote.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace orvexia {

StatusLevel status_level_for(std::string_view status) {
    // Lower-casing maps each character to one, and a character takes at most four
    // bytes: a longer text than four times the longest word ("isolated") is none
    // of the words, and a page's megabytes are not lower-cased to learn that.
    constexpr std::size_t k_longest_word_bytes = 8 * 4;
    const auto [begin, end] = unicode_trim_bounds(status);
    if (end - begin > k_longest_word_bytes)
        return StatusLevel::yellow;
    const std::string word = to_lower_unicode(trim_unicode(status));
    if (word == "ok" || word == "green" || word == "secure")
        return StatusLevel::green;
    if (word == "red" || word == "risk" || word == "isolated")
        return StatusLevel::red;
    return StatusLevel::yellow;
}

std::string set_app_status(const AppStatusSeams& seams, RuntimeUiState& state,
                           std::string_view status) {
    const StatusLevel level = status_level_for(status);
    // Cut as an audit field is before it is quoted, so that whatever the page
    // sends, the line stays short and costs no copy of the whole text.
    const auto [begin, end] = unicode_trim_bounds(status);
    const std::string raw =
        decode_utf8_lossy(cut_to_audit_field(status.substr(begin, end - begin)));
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
