#include "core/audit_log.h"

#include "platform/clock.h"
#include "portal/signing.h"
