/*
 * Starts a named background thread whose body runs under the panic guard. The closure owns copies
 * of the name and the call site, because the thread can outlive the caller's arguments.
 */
#include "core/worker.h"

#include <system_error>
#include <thread>

#include "core/panic.h"
#include "platform/threads.h"

namespace orvexia {

void spawn_detached(const std::string& name, std::function<void()> body,
                    std::source_location where) {
    try {
        std::thread thread([name, body = std::move(body), where] {
            name_this_thread(name);
            run_guarded(body, where);
        });
        // Without this, destroying the still joinable thread object at the end of the block would
        // terminate the process.
        thread.detach();
    } catch (const std::system_error&) {
        panic("failed to spawn thread", where);
    }
}

}  // namespace orvexia
