#include "core/log_text.h"

#include <cstdint>

#include "text/quote.h"
#include "text/utf8.h"

namespace orvexia {
namespace {

constexpr std::string_view k_scheme_end = "://";

// Where the host of a URL begins, given where its authority does: past the
// user information when there is some. The authority runs to the first "/",
// "\", "?" or "#", or to white space or a control, which end a URL in running
// text; its user information runs to its last "@".
std::size_t host_start(std::string_view text, std::size_t authority) {
    std::size_t user_info_end = std::string_view::npos;
    for (std::size_t i = authority; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '/' || c == '\\' || c == '?' || c == '#' || c <= 0x20 || c == 0x7F)
            break;
        if (c == '@')
            user_info_end = i;
    }
    return user_info_end == std::string_view::npos ? authority : user_info_end + 1;
}

}  // namespace

std::string without_url_user_info(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t scheme_end = text.find(k_scheme_end, i);
        if (scheme_end == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const std::size_t authority = scheme_end + k_scheme_end.size();
        out.append(text.substr(i, authority - i));
        i = host_start(text, authority);
    }
    return out;
}

VisibleText audit_visible_prefix(std::string_view text, std::size_t want) {
    VisibleText out;
    for (std::size_t i = 0; i < text.size();) {
        if (out.text.size() >= want) {
            out.whole = false;
            break;
        }
        if (text.compare(i, k_scheme_end.size(), k_scheme_end) == 0) {
            out.text += k_scheme_end;
            i = host_start(text, i + k_scheme_end.size());
            continue;
        }
        std::int32_t cp = 0;
        const std::size_t n = decode_utf8_char(text, i, cp);
        if (cp < 0) {
            out.text += "\xEF\xBF\xBD";
        } else if (cp == '\t' || cp == '\n') {
            out.text += ' ';
        } else if (cp == '\r') {
            // dropped
        } else if (is_shown_escaped(cp)) {
            append_visible_escape(out.text, static_cast<std::uint32_t>(cp));
        } else {
            out.text.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace orvexia
