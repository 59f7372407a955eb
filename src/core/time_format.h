#pragma once

#include <string>

#include "platform/clock.h"

namespace orvexia {

// UTC time as the audit log writes it: "2025-03-04 7:05:09.1234567 +00:00:00"
// (hour not padded, fraction without trailing zeros but at least one digit).
std::string format_audit_time(SystemTime t);

// RFC 3339 in UTC with the fraction of the second as the clock gives it,
// trailing zeros removed (none when whole): "2025-03-04T07:05:09.123456789Z".
std::string format_rfc3339_utc(SystemTime t);

}  // namespace orvexia
