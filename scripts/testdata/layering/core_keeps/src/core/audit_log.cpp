#include "core/audit_log.h"

#include "platform/clock.h"
#include "text/hex.h"
