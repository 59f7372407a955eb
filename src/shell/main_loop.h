#pragma once

#include <functional>
#include <future>

namespace orvexia::shell {

// The GTK event loop owns the window, the web view and the tray; everything
// else reaches them through these.

// True on the thread that runs the event loop.
bool on_main_loop_thread();

// Runs `fn` on the event-loop thread: at once when called there, otherwise
// queued after what is already queued.
void invoke_on_main_loop(std::function<void()> fn);

// Runs `fn` on the event-loop thread and waits for its result.
template <class R>
R call_on_main_loop(std::function<R()> fn) {
    if (on_main_loop_thread())
        return fn();
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    invoke_on_main_loop([task] { (*task)(); });
    return result.get();
}

}  // namespace orvexia::shell
