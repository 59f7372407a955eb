#include "core/worker.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "core/panic.h"

namespace orvexia {

void spawn_detached(const std::string& name, std::function<void()> body, std::source_location where) {
    try {
        std::thread thread([name, body = std::move(body), where] {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            run_guarded(body, where);
        });
        thread.detach();
    } catch (const std::system_error&) {
        panic("failed to spawn thread", where);
    }
}

}  // namespace orvexia
