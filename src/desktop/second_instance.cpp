/*
 * Answers a further launch of the program, either by relaunching it elevated or by showing the
 * window that already exists. The attempt runs through one runner and its outcome returns through
 * another, while a mutex-guarded state shared by both sides admits one attempt at a time.
 */
#include "desktop/second_instance.h"

#include "desktop/boot_safe.h"
#include "desktop/window_front.h"

namespace orvexia {

ElevationRelayAttempts::ElevationRelayAttempts(WorkRunner off_loop)
    : off_loop_(std::move(off_loop)) {}

bool ElevationRelayAttempts::start(ElevationRelay& relay, WorkRunner on_loop,
                                   std::function<void(std::expected<void, std::string>)> done) {
    {
        // Released before the runner is called: a runner that works inline takes the same mutex
        // again and would deadlock.
        std::lock_guard lock(shared_->mutex);
        if (shared_->in_flight || shared_->closed)
            return false;
        shared_->in_flight = true;
    }
    // The shared state is held by pointer, so it outlives this object, but the relay is only
    // referenced and must outlive the attempt.
    off_loop_([shared = shared_, &relay, on_loop = std::move(on_loop), done = std::move(done)] {
        std::expected<void, std::string> started = relay.relaunch_elevated();
        // Handed over under the lock, so that close() cannot pass in between.
        std::lock_guard lock(shared->mutex);
        // Stays set after a success, which makes every later start() return false.
        if (!started)
            shared->in_flight = false;
        if (shared->closed)
            return;
        on_loop([done, started = std::move(started)] { done(started); });
    });
    return true;
}

void ElevationRelayAttempts::close() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
}

namespace {

void show_and_tell(const SecondInstanceContext& ctx) {
    if (ctx.main_window != nullptr)
        bring_main_window_to_front(*ctx.main_window);
    (void)ctx.events.emit("main-window-shown", nullptr);
}

}  // namespace

void on_second_instance(SecondInstanceContext& ctx, const std::vector<std::string>& /*args*/,
                        const std::filesystem::path& /*cwd*/) {
    // In boot-safe mode the relay is not even asked.
    if (!boot_safe_mode() && ctx.elevation.auto_elevate_allowed()) {
        // While an attempt is in flight, it answers for this launch too.
        (void)ctx.relay_attempts.start(
            ctx.elevation, ctx.run_on_loop, [ctx](const std::expected<void, std::string>& started) {
                if (started) {
                    ctx.exit_process(0);
                    return;
                }
                ctx.err << "[orvexia] Administrator elevation: " << started.error() << std::endl;
                show_and_tell(ctx);
            });
        return;
    }
    show_and_tell(ctx);
}

}  // namespace orvexia
