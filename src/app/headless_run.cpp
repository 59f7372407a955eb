#include "app/headless_run.h"

#include <signal.h>

#include "core/runtime_state.h"

namespace orvexia {

int run_headless(AuditLog& audit, const Clock& clock, std::ostream& err) {
    if (auto init = audit.init(); !init) {
        err << "[orvexia] audit_file_log init failed: " << init.error() << std::endl;
    }
    audit.append("INFO", "lifecycle", "application_start (run)");
    auto state = new_runtime_ui_state(clock);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    err << "[orvexia] desktop window not available in this build; running headless "
           "(Ctrl+C to stop)"
        << std::endl;
    int signal_number = 0;
    sigwait(&stop, &signal_number);

    audit.append("INFO", "lifecycle", "application_exit");
    return 0;
}

}  // namespace orvexia
