/*
 * Edits the enrolment section of ossec.conf as plain text, by regular expressions. Most edits work
 * alike: find the first match, then build a new string from the text before it, the new piece and
 * the text after it. Where several places are possible they are tried from the most specific to
 * the least, and the first that matches ends the search. The port and manager address edits first
 * cut out the section with find_enrollment_block and change that part alone; they return the text
 * unchanged when anything fails, while the other edits pass pattern errors on.
 */
#include "wazuh/enrollment_block.h"

#include <fmt/format.h>

#include "text/lower.h"
#include "text/trim.h"
#include "wazuh/regex.h"

namespace orvexia {
namespace {

// Built once from the same constant that patch_enrollment_auth writes into an existing element, so
// both ways name the same file.
const std::string k_pass_path_element =
    fmt::format("<authorization_pass_path>{}</authorization_pass_path>", k_authd_pass_file);

// `pos` must not exceed the length of the text, or substr throws; the end of a match always meets
// this.
std::string insert_at(std::string_view text, std::size_t pos, std::string_view piece) {
    std::string out(text.substr(0, pos));
    out += piece;
    out += text.substr(pos);
    return out;
}

// The first match of `pattern`, or none; the error is the engine's message.
std::expected<std::optional<RegexMatch>, std::string> first_match(std::string_view pattern,
                                                                  std::string_view text) {
    // Callers have two things to check: the outer value is missing when the pattern does not
    // compile or the search fails, the inner one when nothing matches.
    auto re = Regex::compile(pattern);
    if (!re)
        return std::unexpected(re.error());
    return re->find(text);
}

// Replaces the first match by group 1, `middle` and group 2: the element keeps its
// tags and gets `middle` as its whole content.
std::expected<std::optional<std::string>, std::string> replace_element_content(
    std::string_view pattern, std::string_view text, std::string_view middle) {
    // `pattern` needs two groups, the opening and the closing tag. `middle` is appended as it is,
    // not read as a replacement template, so a "$1" in it would stay "$1".
    auto m = first_match(pattern, text);
    if (!m)
        return std::unexpected(m.error());
    if (!*m)
        return std::optional<std::string>{};
    const RegexMatch& match = **m;
    std::string out(text.substr(0, match.begin()));
    out += match.group(text, 1);
    out += middle;
    out += match.group(text, 2);
    out += text.substr(match.end());
    return std::optional<std::string>(std::move(out));
}

// Inserts `piece` right behind the first match, or none when nothing matches.
std::expected<std::optional<std::string>, std::string> insert_after_match(std::string_view pattern,
                                                                          std::string_view text,
                                                                          std::string_view piece) {
    auto m = first_match(pattern, text);
    if (!m)
        return std::unexpected(m.error());
    if (!*m)
        return std::optional<std::string>{};
    return std::optional<std::string>(insert_at(text, (*m)->end(), piece));
}

struct BlockSpan {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the closing tag
};

// The first "<enrollment>" in any letter case and the first "</enrollment>" after
// it. Searched in the original text (not a lower-cased copy, whose byte offsets
// can differ).
std::optional<BlockSpan> find_enrollment_block(std::string_view text) {
    // An engine error counts as no section here. The tag must be spelled without attributes or
    // inner spaces.
    auto open = first_match("(?i)<enrollment>", text);
    if (!open || !*open)
        return std::nullopt;
    auto close_re = Regex::compile("(?i)</enrollment>");
    if (!close_re)
        return std::nullopt;
    // Starting behind the opening tag skips a stray closing tag before it. For
    // "</enrollment><enrollment></enrollment>" the span is 13 to 38: the first 13 bytes are left
    // out.
    auto close = close_re->find(text, (*open)->end());
    if (!close || !*close)
        return std::nullopt;
    return BlockSpan{(*open)->begin(), (*close)->end()};
}

}  // namespace

bool is_valid_agent_name(std::string_view name) {
    if (name.empty())
        return false;
    // Works on bytes, so every letter outside ASCII is refused, whatever the locale. Since "<",
    // ">" and "&" are refused too, an accepted name can stand in the XML without escaping.
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::expected<std::string, std::string> ensure_agent_name(std::string_view text,
                                                          std::string_view raw_name) {
    const std::string name = trim_unicode(raw_name);
    // Must come before the validity check, which refuses an empty name; here an empty name means
    // that nothing is to be changed.
    if (name.empty())
        return std::string(text);
    if (!is_valid_agent_name(name))
        return std::unexpected(std::string(k_invalid_agent_name_text));

    // Looks at the whole text, not only the section. `[^<]*` runs across line ends but stops at
    // any tag, so an element with markup inside does not match and the next place is tried.
    auto replaced = replace_element_content("(?s)(<agent_name>)[^<]*(</agent_name>)", text, name);
    if (!replaced)
        return std::unexpected(replaced.error());
    if (*replaced)
        return std::move(**replaced);

    // The pattern takes in the white space after the tag, so the name lands at the first child's
    // indentation; the line end and four spaces behind it then indent that child anew.
    auto in_section = insert_after_match("(?s)(<enrollment>\\s*)", text,
                                         fmt::format("<agent_name>{}</agent_name>\n    ", name));
    if (!in_section)
        return std::unexpected(in_section.error());
    if (*in_section)
        return std::move(**in_section);

    auto new_section = insert_after_match(
        "(</server>)", text,
        fmt::format("\n  <enrollment>\n    <agent_name>{}</agent_name>\n  </enrollment>", name));
    if (!new_section)
        return std::unexpected(new_section.error());
    if (*new_section)
        return std::move(**new_section);

    return std::unexpected(std::string(
        "Не може да се вмъкне <agent_name>: липсват </server> и <enrollment> в ossec.conf."));
}

// A closing tag is not needed here, so the result can be true for a text in which
// find_enrollment_block finds no section.
bool has_enrollment_block(std::string_view text) {
    return to_lower_unicode(text).find("<enrollment>") != std::string::npos;
}

std::expected<std::string, std::string> patch_enrollment_auth(std::string_view input) {
    std::string text(input);

    // Passwords written into the enrolment section move to authd.pass; a
    // `<password>` of any other section is left alone.
    if (const auto block = find_enrollment_block(text)) {
        // The lazy `.*?` ends each match at the nearest closing tag, so two passwords are two
        // matches and what stands between them survives, apart from white space.
        auto re = Regex::compile("(?s)\\s*<password>.*?</password>\\s*");
        if (!re)
            return std::unexpected(re.error());
        const std::string_view inside =
            std::string_view(text).substr(block->begin, block->end - block->begin);
        auto cleaned =
            re->replace_all(inside, [](const RegexMatch&, std::string_view) { return "\n      "; });
        if (!cleaned)
            return std::unexpected(cleaned.error());
        // `block` and `inside` describe the text before this assignment and must not be used after
        // it.
        text = text.substr(0, block->begin) + *cleaned + text.substr(block->end);
    }

    // Only a quick test in any letter case; the loop then removes the all-lower and all-upper
    // spellings, wherever they stand in the text.
    if (to_lower_unicode(text).find("insert_auth_key_here") != std::string::npos) {
        for (const std::string_view word : {"insert_auth_key_here", "INSERT_AUTH_KEY_HERE"}) {
            // The search goes on at the same offset because erasing moves the rest of the text
            // there.
            for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
                text.erase(at, word.size());
            }
        }
    }

    auto replaced =
        replace_element_content("(?s)(<authorization_pass_path>)[^<]*(</authorization_pass_path>)",
                                text, k_authd_pass_file);
    if (!replaced)
        return std::unexpected(replaced.error());
    if (*replaced)
        return std::move(**replaced);

    const std::string element_then_indent = k_pass_path_element + "\n      ";
    // Behind the name if there is one, otherwise first in the section. The order matters: a
    // section with a name matches both anchors.
    for (const std::string_view anchor : {"(?s)(</agent_name>)", "(?s)(<enrollment>\\s*)"}) {
        auto inserted = insert_after_match(anchor, text, element_then_indent);
        if (!inserted)
            return std::unexpected(inserted.error());
        if (*inserted)
            return std::move(**inserted);
    }

    auto new_section = insert_after_match(
        "(</server>)", text,
        fmt::format("\n    <enrollment>\n      <enabled>yes</enabled>\n      <port>1515</port>\n"
                    "      {}\n    </enrollment>",
                    k_pass_path_element));
    if (!new_section)
        return std::unexpected(new_section.error());
    if (*new_section)
        return std::move(**new_section);
    // With no place for the reference the text is still returned, with the removals above kept;
    // ensure_agent_name reports an error in that position.
    return text;
}

std::string patch_enrollment_port(std::string_view text, std::uint16_t port) {
    const auto block = find_enrollment_block(text);
    if (!block)
        return std::string(text);
    const std::string_view inside = text.substr(block->begin, block->end - block->begin);
    const std::string port_element = fmt::format("<port>{}</port>", port);

    std::string edited;
    // Searching only `inside` keeps the `<port>` of a `<server>` out of reach, although it has the
    // same name and usually comes first.
    auto existing = first_match("(?i)<port>\\s*\\d+\\s*</port>", inside);
    if (!existing)
        return std::string(text);
    if (*existing) {
        edited = std::string(inside.substr(0, (*existing)->begin())) + port_element +
                 std::string(inside.substr((*existing)->end()));
    } else {
        // `inside` begins with the opening tag, so the match is at its start and the tag keeps its
        // spelling.
        auto inserted =
            insert_after_match("(?i)(<enrollment>\\s*)", inside, port_element + "\n      ");
        if (!inserted || !*inserted)
            return std::string(text);
        edited = std::move(**inserted);
    }
    return std::string(text.substr(0, block->begin)) + edited +
           std::string(text.substr(block->end));
}

std::string patch_enrollment_manager_address(std::string_view text, std::string_view host) {
    const auto block = find_enrollment_block(text);
    if (!block)
        return std::string(text);
    const std::string_view inside = text.substr(block->begin, block->end - block->begin);
    auto edited =
        replace_element_content("(?i)(<manager_address>)[^<]*(</manager_address>)", inside, host);
    if (!edited || !*edited)
        return std::string(text);
    return std::string(text.substr(0, block->begin)) + **edited +
           std::string(text.substr(block->end));
}

// Does not look for a section that is already there: called on a text that has one, it adds
// another.
std::expected<std::string, std::string> insert_enrollment_block(
    std::string_view text, const std::optional<std::string>& agent_name,
    const std::optional<std::string>& enrollment_password, std::uint16_t port) {
    const std::string name = agent_name ? trim_unicode(*agent_name) : std::string();
    // A password of white space only counts as none.
    const bool has_password = enrollment_password && !trim_unicode(*enrollment_password).empty();
    if (name.empty() && !has_password)
        return std::string(text);
    if (!name.empty() && !is_valid_agent_name(name)) {
        return std::unexpected(std::string(k_invalid_agent_name_text));
    }

    // Begins with a line end because it goes directly behind `</server>`, and ends without one
    // because the text that follows brings its own.
    std::string section = fmt::format(
        "\n    <enrollment>\n      <enabled>yes</enabled>\n      <port>{}</port>\n", port);
    if (!name.empty())
        section += fmt::format("      <agent_name>{}</agent_name>\n", name);
    if (has_password)
        section += fmt::format("      {}\n", k_pass_path_element);
    section += "    </enrollment>";

    auto inserted = insert_after_match("(</server>)", text, section);
    if (!inserted)
        return std::unexpected(inserted.error());
    if (!*inserted) {
        return std::unexpected(
            std::string("Невалиден ossec.conf: липсва </server> за вмъкване на <enrollment>."));
    }
    return std::move(**inserted);
}

}  // namespace orvexia
