#pragma once
// How the logs write text that may come from outside: a portal's reply, the
// page's words, a URL somebody typed.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvexia {

// `text` with every URL's user information left out: "https://svc:pw@host/x" is
// written "https://host/x". It is a credential, and the logs write none: also
// where tabs or line ends stand in it, and in a text that does not parse as a URL
// because its password holds "/", "?" or "#" (there everything up to the last
// "@" of the URL goes). An "@" in the path or query of a URL whose host stands
// before it is kept.
std::string without_url_user_info(std::string_view text);

// For a text that goes on past `text`: how long a start of it has every URL's
// user information left out by without_url_user_info as the whole text would
// have it, however the text goes on. It ends before a URL whose user
// information could still run on.
std::size_t url_settled_length(std::string_view text);

// `text` as the panic log and standard error write it: line feeds and tabs as
// they are (an entry may span lines), a carriage return before a line feed
// dropped (a Windows tool's line end), every other control, separator and
// format character (is_shown_escaped; a lone carriage return among them) as a
// visible "\u{hex}", and each byte that is not UTF-8 as "\x" and its hex, so
// that what is written shows the text it holds and drives no terminal.
std::string visible_log_text(std::string_view text);

struct VisibleText {
    std::string text;
    bool whole = true;  // false: `text` is only the start of it
};

// The start of `text` as the audit log writes it, at least `want` bytes of it
// unless it is shorter: a URL's user information left out, tabs and line feeds as
// spaces, carriage returns dropped, bytes that are not UTF-8 as U+FFFD, and every
// other control, separator and format character (is_shown_escaped) as a visible
// "\u{hex}", so that no text in the log can drive the terminal of whoever reads
// it or show another text than the line holds. Reads only as much of `text` as
// that start takes.
VisibleText audit_visible_prefix(std::string_view text, std::size_t want = std::string::npos);

}  // namespace orvexia
