#pragma once

#include "core/json.h"

namespace orvexia {

// Overwrites, at every depth, the values of the personal-data keys (exact,
// case-sensitive matches) with "[REDACTED]"; keys and their order stay.
void redact_sensitive_fields(Json& value);

}  // namespace orvexia
