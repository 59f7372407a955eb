#pragma once

#include <string>
#include <system_error>

namespace orvexia {

// An operating-system error as the agent reports it: the system's message, then
// " (os error N)".
std::string os_error_text(const std::error_code& ec);
std::string os_error_text(int errno_value);

}  // namespace orvexia
