#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvexia {

// Text edits of the agent's enrolment section (`<enrollment>` in ossec.conf). Each
// takes the whole file text and returns the new text or an error text; none reads
// or writes a file. The file is never parsed as XML, so everything no pattern
// touches stays byte for byte as it was.

inline constexpr std::string_view k_invalid_agent_name_text =
    "Невалидни символи в agent_name (само a-z, 0-9, -, _, . по Wazuh).";

// The password file the enrolment section points at, relative to the agent's folder.
inline constexpr std::string_view k_authd_pass_file = "authd.pass";

// Letters A-Z and a-z, digits, "-", "_" and "."; non-empty.
bool is_valid_agent_name(std::string_view name);

// Gives the first `<agent_name>` element the (trimmed) name, or adds one to the
// enrolment section, or adds an enrolment section after `</server>`.
std::expected<std::string, std::string> ensure_agent_name(std::string_view text,
                                                          std::string_view name);

// The text, lower-cased, contains "<enrollment>".
bool has_enrollment_block(std::string_view text);

// Removes the `<password>` elements of the enrolment section and its
// placeholder, and points the section at `authd.pass`.
std::expected<std::string, std::string> patch_enrollment_auth(std::string_view text);

// Sets (or adds) the port of the first enrolment section; nothing outside it changes.
std::string patch_enrollment_port(std::string_view text, std::uint16_t port);

// Gives the `<manager_address>` of the first enrolment section `host` as its whole
// content, so the agent enrols with the manager it reports to; a section without
// one, and everything outside the section, stays as it was.
std::string patch_enrollment_manager_address(std::string_view text, std::string_view host);

// Adds a whole enrolment section after the first `</server>`. Only the presence of
// a password matters: its value never enters ossec.conf.
std::expected<std::string, std::string> insert_enrollment_block(
    std::string_view text, const std::optional<std::string>& agent_name,
    const std::optional<std::string>& enrollment_password, std::uint16_t port);

}  // namespace orvexia
