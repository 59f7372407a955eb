#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvexia {

inline constexpr std::string_view k_invalid_manager_host_text =
    "Невалиден адрес на мениджър: допустими са IPv4 адрес, IPv6 адрес или DNS име (букви, "
    "цифри, тирета, долни черти и точки, до 253 знака).";

// The one check of a Wazuh manager host before it goes into ossec.conf or onto the
// installer's command line: a dotted IPv4 address, an IPv6 literal (bracketed or
// not) or a DNS name of letters, digits, hyphens and underscores joined by dots,
// at most 253 characters, fully qualified (a dot at the end) or not. The host comes from the portal
// through the page, and the agent's configuration is read by a system service, so nothing else may
// pass: no markup, no quotes, no spaces that would add installer properties. `host` is already
// trimmed; the error is the Bulgarian sentence above.
std::expected<void, std::string> validate_manager_host(std::string_view host);

}  // namespace orvexia
