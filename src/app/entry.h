#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/audit_log.h"
#include "core/panic_log.h"
#include "desktop/autostart.h"
#include "desktop/elevation_relay.h"
#include "desktop/launch_args.h"
#include "platform/console.h"
#include "platform/env.h"

namespace orvexia {

// How long an elevated copy waits for the instance that started it to release
// the single-instance lock.
inline constexpr std::chrono::milliseconds k_elevated_relay_lock_wait = std::chrono::seconds(5);

// Everything the process entry reaches out to.
struct EntryServices {
    const Env& env;
    Console& console;
    PanicLog& panic_log;
    AuditLog& audit_log;
    AutostartService& autostart;
    ElevationRelay& elevation;
    std::function<int()> run_background_sync;  // the windowless sync; returns its exit code
    std::function<int()> run_app;              // builds and runs the desktop application
    std::ostream& err;
    // Registers the secrets stored on disk for redaction before anything is logged.
    std::function<void()> register_stored_secrets = {};
};

// Routes every panic of every thread to the panic log and the audit log; nothing
// goes to standard error.
void install_panic_hook(PanicLog& panic_log, AuditLog& audit_log);

// The process entry's decisions, in order: console switch, panic hook and the
// stored secrets' registration, boot-safe clean-up exit, background sync,
// elevation relay, run. Returns the exit code.
int process_entry(const std::vector<std::string>& args, EntryServices& services);

}  // namespace orvexia
