#pragma once

#include "app/wiring.h"
#include "portal/background_sync.h"

namespace orvexia {

// The windowless sync's seams over the process's: its runner, portal seams,
// host queries and audit log, standard error for its own lines.
BackgroundSyncSeams background_sync_seams(ProcessSeams& seams);

// The "--orvexia-background-sync" mode over the process's seams; returns the
// process's exit code. Builds nothing of the window or of the agent's seams.
int run_background_mode(ProcessSeams& seams);

}  // namespace orvexia
