#include "desktop/app_status.h"

#include "core/audit_log.h"
#include "core/secrets.h"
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

std::string_view tray_tooltip(StatusLevel level) {
    switch (level) {
        case StatusLevel::green:
            return "Orvexia \xE2\x80\x94 Protected";
        case StatusLevel::red:
            return "Orvexia \xE2\x80\x94 At risk";
        case StatusLevel::yellow:
            break;
    }
    return "Orvexia \xE2\x80\x94 Needs attention";
}

namespace {

// `quoted` (a debug_quote) with what stands between its quotes cut as an audit
// field is: past 4,000 bytes, to its first 3,990 and "…", never inside a
// character or an escape.
std::string cut_quoted(const std::string& quoted) {
    const std::string_view content = std::string_view(quoted).substr(1, quoted.size() - 2);
    if (content.size() <= k_audit_field_max_bytes)
        return quoted;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < content.size();) {
        std::size_t n = 0;
        if (content[i] != '\\') {
            std::int32_t cp = 0;
            n = decode_utf8_char(content, i, cp);
        } else if (i + 1 < content.size() && content[i + 1] == 'u') {
            n = content.find('}', i) + 1 - i;
        } else {
            n = 2;
        }
        if (i + n > k_audit_field_cut_bytes)
            break;
        i += n;
        cut = i;
    }
    return "\"" + std::string(content.substr(0, cut)) + "\xE2\x80\xA6\"";
}

}  // namespace

std::string set_app_status(const AppStatusSeams& seams, RuntimeUiState& state,
                           std::string_view status) {
    const StatusLevel level = status_level_for(status);
    // Redacted first: quoting would respell a secret's quotes and backslashes,
    // and a cut would leave the start of one that crosses it. Only as much of the
    // page's text is read as the line can keep: each byte is at least one byte
    // quoted, and a character at most four.
    const auto [begin, end] = unicode_trim_bounds(status);
    const std::string redacted =
        redacted_start(status.substr(begin, end - begin), k_audit_field_max_bytes + 4);
    const std::string mapping =
        "set_app_status raw=" + cut_quoted(debug_quote(decode_utf8_lossy(redacted))) +
        " mapped=" + std::string(status_level_name(level));
    seams.panic_log.append("[tray] " + mapping);
    seams.err << "[orvexia][tray] " << mapping << std::endl;
    // Decoded before the lock: the slot is held only to use the handle. Picture
    // and words change under one hold, so a status sent meanwhile cannot leave
    // the icon showing one level's colour with another's words.
    const RgbaImage picture = seams.picture(level);
    const std::string tooltip(tray_tooltip(level));
    if (auto slot = state.tray.lock(); slot && **slot != nullptr) {
        (void)(**slot)->set_picture(picture);
        (void)(**slot)->set_tooltip(tooltip);
    }
    return "ok";
}

}  // namespace orvexia
