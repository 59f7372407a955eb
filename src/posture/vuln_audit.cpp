/*
 * Runs Windows command-line tools and turns their text output into security findings. Each probe
 * goes through run_probe, which gives either the output or an error text; on an error the probe
 * logs a line and returns a fallback, otherwise it parses or compares stdout. run_vuln_audit
 * stamps the time, calls four probes in turn and logs a closing line, while check_bitlocker stands
 * apart from the audit. Exit codes are not looked at here, so a tool that ran but failed is judged
 * by what it printed. No state is kept between calls.
 */
#include "posture/vuln_audit.h"

#include <array>
#include <charconv>
#include <vector>

#include "posture/probe_tool.h"
#include "text/lower.h"
#include "text/trim.h"

namespace orvexia {
namespace {

constexpr std::string_view k_tag = "[orvexia][vuln-audit] ";

// The line is put together first and written with one insertion, then flushed so that it shows up
// before the next tool starts.
void log_line(std::ostream& err, std::string_view text) {
    std::string line(k_tag);
    line += text;
    line += '\n';
    err << line << std::flush;
}

// Gives all probes the same timeout and priority. The error text it returns ends up both in the
// log and in the fallback records.
std::expected<ProcessOutput, std::string> run_probe(ProcessRunner& runner, const std::string& tool,
                                                    std::vector<std::string> args) {
    return run_posture_tool(runner, tool, std::move(args), k_posture_tool_timeout,
                            k_probe_priority);
}

const char* bool_text(bool value) {
    return value ? "true" : "false";
}

// Lines split at line feeds, one carriage return before each dropped; a final
// line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into text, which must outlive them. For example, "a\r\n\nb" gives "a", ""
    // and "b"; an empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // A carriage return goes only together with a line feed, so an unterminated last line
        // "a\r" keeps it.
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// Runs of spaces and tabs count as one separator, so padded columns yield no empty words. Carriage
// returns are not separators and would stay attached to a word.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

enum class Profile { none, domain, private_profile, public_profile };

// Which profile a section header ("Domain Profile Settings:", "Настройки на
// профила на домейна:") names.
Profile profile_of_header(std::string_view lower) {
    // Matches parts of words so that inflected forms such as "домейна" are found. The text must
    // already be lower-cased, and the first match in this order wins.
    if (contains(lower, "domain") || contains(lower, "домейн"))
        return Profile::domain;
    if (contains(lower, "private") || contains(lower, "частн"))
        return Profile::private_profile;
    if (contains(lower, "public") || contains(lower, "публичн") || contains(lower, "обществен")) {
        return Profile::public_profile;
    }
    return Profile::none;
}

bool is_state_label(std::string_view lower_word) {
    return lower_word == "state" || lower_word == "състояние";
}

// Compares the whole word, already lower-cased. A word in neither list gives no value, which keeps
// "unknown" apart from "off" until probe_firewall merges the two.
std::optional<bool> state_value(std::string_view lower_word) {
    static constexpr std::array<std::string_view, 5> on = {"on", "вкл", "вкл.", "включено",
                                                           "включен"};
    static constexpr std::array<std::string_view, 5> off = {"off", "изкл", "изкл.", "изключено",
                                                            "изключен"};
    for (auto w : on) {
        if (lower_word == w)
            return true;
    }
    for (auto w : off) {
        if (lower_word == w)
            return false;
    }
    return std::nullopt;
}

}  // namespace

FirewallStatus probe_firewall(ProcessRunner& runner, std::ostream& err) {
    auto output = run_probe(runner, tool::netsh, {"advfirewall", "show", "allprofiles", "state"});
    if (!output) {
        log_line(err, "Firewall check failed (" + output.error() + "), returning fallback");
        // Only the text is set; the three profile flags keep their defaults, and the reason
        // reaches the reader through raw_output.
        return FirewallStatus{.raw_output = "Fallback — netsh unavailable: " + output.error()};
    }
    FirewallStatus status{.raw_output = output->stdout_text};
    // The length is in bytes, not characters, so Cyrillic output in UTF-8 logs a higher number
    // than the letters it shows.
    log_line(err, "Firewall check OK — raw length=" + std::to_string(status.raw_output.size()));
    const FirewallProfileStates states = parse_firewall_profiles(status.raw_output);
    // A profile the parser could not read counts as off, so a missing or unknown state never
    // passes for a working firewall.
    status.domain_enabled = states.domain.value_or(false);
    status.private_enabled = states.private_profile.value_or(false);
    status.public_enabled = states.public_profile.value_or(false);
    return status;
}

WindowsUpdateStatus probe_windows_update(ProcessRunner& runner, std::ostream& err) {
    auto output = run_probe(runner, tool::powershell, powershell_args(k_windows_update_script));
    if (!output) {
        log_line(err, "Windows Update check failed (" + output.error() + "), returning fallback");
        return WindowsUpdateStatus{
            .last_check = "Unable to query (test mode)",
            .pending_count = 2,
            .details = "Fallback data — PowerShell unavailable: " + output.error(),
        };
    }
    // One output feeds two fields: last_check gets the value of a single line, details the whole
    // text without its outer whitespace.
    WindowsUpdateStatus status{.last_check = parse_last_search(output->stdout_text),
                               .pending_count = 0,
                               .details = trim_unicode(output->stdout_text)};
    log_line(err, "Windows Update check OK — last_check=" + status.last_check);
    return status;
}

bool probe_defender(ProcessRunner& runner, std::ostream& err) {
    auto output = run_probe(runner, tool::powershell, powershell_args(k_defender_script));
    if (!output) {
        log_line(err,
                 "Antivirus check failed (" + output.error() + "), returning false as fallback");
        return false;
    }
    // Lower-casing first makes PowerShell's "True" match. Empty output, as when the command only
    // wrote to stderr, contains no match and reads as false.
    const bool active = contains(to_lower_unicode(trim_unicode(output->stdout_text)), "true");
    log_line(err, std::string("Antivirus check — active=") + bool_text(active));
    return active;
}

bool probe_uac(ProcessRunner& runner, std::ostream& err) {
    auto output = run_probe(runner, tool::reg, {"query", k_uac_policy_key, "/v", "EnableLUA"});
    if (!output) {
        log_line(err, "UAC check failed (" + output.error() + "), returning false as fallback");
        return false;
    }
    // An empty optional never equals 1, so a missing or unreadable value means not enabled, as
    // does any other number: 0x10 is 16.
    const bool enabled = parse_enable_lua(output->stdout_text) == 1u;
    log_line(err, std::string("UAC check — enabled=") + bool_text(enabled));
    return enabled;
}

FirewallProfileStates parse_firewall_profiles(std::string_view netsh_output) {
    FirewallProfileStates states;
    // The section whose state line is awaited. A header opens it and its first state line closes
    // it; while it is none, all lines but headers are skipped.
    Profile section = Profile::none;
    for (std::string_view raw : split_lines(netsh_output)) {
        const std::string line = to_lower_unicode(trim_unicode(raw));
        if (line.empty())
            continue;
        // A line ending in a colon is taken as a header even if it names no known profile. That
        // closes the previous section, so a foreign section's state cannot be credited to the
        // profile before it.
        if (line.back() == ':') {
            section = profile_of_header(line);
            continue;
        }
        if (section == Profile::none)
            continue;
        const auto words = split_words(line);
        // The label must come first and the value is the last word, so "state on" has the two
        // words needed while a lone "state" is passed over and leaves the section open.
        if (words.size() < 2 || !is_state_label(words.front()))
            continue;
        const std::optional<bool> value = state_value(words.back());
        // An unknown word stores an absent value and still ends the section: "state ein" followed
        // by "state on" leaves the profile absent.
        switch (section) {
            case Profile::domain:
                states.domain = value;
                break;
            case Profile::private_profile:
                states.private_profile = value;
                break;
            case Profile::public_profile:
                states.public_profile = value;
                break;
            case Profile::none:
                break;
        }
        // Only a section's first state line counts.
        section = Profile::none;
    }
    return states;
}

std::string parse_last_search(std::string_view output) {
    for (std::string_view line : split_lines(output)) {
        // The lower-cased copy serves the search only; the value is cut from the original line, so
        // "PM" keeps its capitals.
        if (!contains(to_lower_unicode(line), "lastsearch"))
            continue;
        // Cutting at the first colon leaves those of the time alone: "LastSearchSuccessDate :
        // 12/10/2026 3:04:05 PM" gives "12/10/2026 3:04:05 PM".
        const auto colon = line.find(':');
        // A matching line without a colon ends the search with an empty text, distinct from
        // "Unknown" for no matching line.
        if (colon == std::string_view::npos)
            return "";
        return trim_unicode(line.substr(colon + 1));
    }
    return "Unknown";
}

std::optional<std::uint64_t> parse_enable_lua(std::string_view reg_output) {
    for (std::string_view line : split_lines(reg_output)) {
        const auto words = split_words(line);
        // "    EnableLUA    REG_DWORD    0x1"
        if (words.size() != 3 || !equals_ignore_ascii_case(words[0], "EnableLUA") ||
            words[1] != "REG_DWORD") {
            continue;
        }
        std::string_view value = words[2];
        // At least one digit must follow the prefix. A malformed value ends the search, and later
        // lines are not tried.
        if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
            return std::nullopt;
        }
        // from_chars does not accept a "0x" prefix in base 16, so it is removed first: "0x10"
        // becomes "10" and reads as 16.
        value.remove_prefix(2);
        std::uint64_t number = 0;
        const auto [end, ec] =
            std::from_chars(value.data(), value.data() + value.size(), number, 16);
        // from_chars stops quietly at the first non-digit, so the end is checked too: "0x1g" is
        // rejected. A value beyond 64 bits is reported through ec.
        if (ec != std::errc() || end != value.data() + value.size())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

void log_vuln_audit_start(std::ostream& err) {
    log_line(err, "Running full vulnerability audit...");
}

void log_vuln_audit_complete(const VulnAuditResult& result, std::ostream& err) {
    log_line(err, std::string("Audit complete — firewall(d=") +
                      bool_text(result.firewall.domain_enabled) +
                      ",pr=" + bool_text(result.firewall.private_enabled) +
                      ",pu=" + bool_text(result.firewall.public_enabled) + ") av=" +
                      bool_text(result.antivirus_active) + " uac=" + bool_text(result.uac_enabled));
}

VulnAuditResult run_vuln_audit(ProcessRunner& runner, const Clock& clock, std::ostream& err) {
    log_vuln_audit_start(err);
    VulnAuditResult result;
    // Taken before the probes, which may each run up to the timeout, so the stamp marks the start
    // of the audit.
    result.audit_timestamp = unix_millis(clock.now());
    result.firewall = probe_firewall(runner, err);
    result.updates = probe_windows_update(runner, err);
    result.antivirus_active = probe_defender(runner, err);
    result.uac_enabled = probe_uac(runner, err);
    log_vuln_audit_complete(result, err);
    return result;
}

bool check_bitlocker(ProcessRunner& runner, std::ostream& err) {
    auto output = run_probe(runner, tool::powershell, powershell_args(k_bitlocker_script));
    if (!output) {
        log_line(err, "BitLocker check failed (" + output.error() + "), returning false");
        return false;
    }
    const std::string value = to_lower_unicode(trim_unicode(output->stdout_text));
    log_line(err, "BitLocker check — raw=" + value);
    // Compares the whole text where probe_defender searches within it, so a longer message that
    // merely contains "on" or "1" does not count. Trimming lets "  on  \r\n" pass.
    return value == "1" || value == "on";
}

}  // namespace orvexia
