/*
 * Keeps one process-wide flag and decides from it whether background work may run: the
 * registration is consulted only while the flag is set, and a failed path lookup counts as no.
 */
#include "desktop/boot_safe.h"

#include <atomic>

namespace orvexia {
namespace {
std::atomic<bool> g_boot_safe{false};
}

void set_boot_safe_mode(bool on) {
    g_boot_safe.store(on, std::memory_order_relaxed);
}
bool boot_safe_mode() {
    return g_boot_safe.load(std::memory_order_relaxed);
}

bool boot_safe_gate(const AutostartRegistration& registration) {
    if (!boot_safe_mode())
        return true;
    const auto exe = registration.current_exe_path();
    if (!exe)
        return false;
    return registration.autostart_registered(*exe);
}

}  // namespace orvexia
