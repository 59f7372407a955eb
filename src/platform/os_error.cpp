/*
 * Formats system errors as text; the errno overload wraps its number in the system category and
 * delegates.
 */
#include "platform/os_error.h"

#include <fmt/format.h>

namespace orvexia {

std::string os_error_text(const std::error_code& ec) {
    return fmt::format("{} (os error {})", ec.message(), ec.value());
}

std::string os_error_text(int errno_value) {
    return os_error_text(std::error_code(errno_value, std::system_category()));
}

}  // namespace orvexia
