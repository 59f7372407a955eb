#pragma once

#include <ostream>

#include "core/audit_log.h"
#include "platform/clock.h"

namespace orvexia {

// Until the desktop host exists, a normal start runs without a window: it
// initialises the audit log, creates the shared state, says so on standard
// error and waits for SIGINT or SIGTERM, then writes "application_exit".
int run_headless(AuditLog& audit, const Clock& clock, std::ostream& err);

}  // namespace orvexia
