#pragma once

#include <string>
#include <string_view>

namespace orvexia {

// The text between double quotes with \\ \" \t \r \n \0 escaped and other control
// characters as \u{hex}, as paths and arguments are quoted in diagnostics.
std::string debug_quote(std::string_view text);

}  // namespace orvexia
