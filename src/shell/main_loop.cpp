/*
 * Hands work to the thread that owns GLib's default main context by boxing the callable on the
 * heap.
 */
#include "shell/main_loop.h"

#include <glib.h>

namespace orvexia::shell {

bool on_main_loop_thread() {
    return g_main_context_is_owner(g_main_context_default());
}

void invoke_on_main_loop(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source after one run triggers the destroy callback, which frees the
            // box.
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace orvexia::shell
