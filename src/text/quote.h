#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvexia {

// Whether quoted texts and the logs write this code point as a visible
// "\u{hex}" rather than as itself: the controls (C0, DEL, C1), the line and
// paragraph separators, and the format characters (General Category Cf: the
// bidirectional embeddings, overrides, isolates and marks, the zero-width
// characters, the byte order mark and the rest). Shown as they are, these move
// the cursor, drive a terminal (U+009B starts an escape sequence) or reorder and
// hide the text after them, so a line could show another text than it holds.
bool is_shown_escaped(std::int32_t code_point);

// Appends "\u{hex}" for `code_point`: lower-case hex digits, no leading zeros.
void append_visible_escape(std::string& out, std::uint32_t code_point);

// Appends each of `bytes` as "\x" and two lower-case hex digits: how quoted
// texts and the logs write bytes that are no UTF-8.
void append_visible_bytes(std::string& out, std::string_view bytes);

// The text between double quotes with \\ \" \t \r \n \0 escaped, every other
// character that is_shown_escaped names as \u{hex}, and each byte that is no
// UTF-8 as \x and its hex, as paths and arguments are quoted in diagnostics.
std::string debug_quote(std::string_view text);

}  // namespace orvexia
