/*
 * Provides the real clock and a manual one whose time moves only when told to. On the manual
 * clock, sleepers block on a condition variable and timers wait in a list, both under one mutex;
 * advance() moves the time from stop to stop, wakes sleepers whose time has come and runs due
 * callbacks on the calling thread. It does not wait for woken threads to do their work. A test
 * with sleeping threads therefore calls wait_for_sleepers() first, so that they are registered
 * before time moves.
 */
#include "platform/clock.h"

#include <algorithm>
#include <thread>

namespace orvexia {

void SystemClock::sleep_for(Millis duration) {
    std::this_thread::sleep_for(duration);
}

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

std::uint64_t unix_seconds(SystemTime t) {
    const auto d = t.time_since_epoch();
    // Times before 1970 become 0; a cast of the negative count would wrap to a huge number.
    if (d.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

std::uint64_t unix_millis(SystemTime t) {
    const auto d = t.time_since_epoch();
    if (d.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

ManualClock::ManualClock(SystemTime start) : start_(start), now_(start) {}

SystemTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::sleep_for(Millis duration) {
    std::unique_lock lock(mutex_);
    requested_.push_back(duration);
    // A zero or negative sleep is recorded but does not block, and it does not count as a sleeper.
    if (duration <= Millis::zero())
        return;
    const SystemTime until = now_ + duration;
    // advance() takes the entry out when time passes it, so sleepers() drops at once.
    sleeping_until_.push_back(until);
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= until; });
}

void ManualClock::after(Millis delay, std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    requested_.push_back(delay);
    timers_.push_back(Timer{now_ + delay, next_seq_++, std::move(callback)});
    changed_.notify_all();
}

bool ManualClock::run_one_due_locked(std::unique_lock<std::mutex>& lock) {
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        // Picks the earliest due time, and among equal ones the lowest sequence number, so such
        // timers run in the order they were added.
        if (it->due <= now_ && (due == timers_.end() || it->due < due->due ||
                                (it->due == due->due && it->seq < due->seq))) {
            due = it;
        }
    }
    if (due == timers_.end())
        return false;
    // The callback is moved out and its entry erased before the lock is released: it may call
    // after(), which can reallocate timers_ and invalidate `due`. The mutex is not recursive, so a
    // callback that uses the clock would deadlock if it ran under the lock.
    auto callback = std::move(due->callback);
    timers_.erase(due);
    lock.unlock();
    callback();
    lock.lock();
    return true;
}

void ManualClock::advance(Millis duration) {
    std::unique_lock lock(mutex_);
    const SystemTime target = now_ + duration;
    for (;;) {
        // The next stop is the earliest timer due at or before the target.
        SystemTime next = target;
        // An overdue timer counts as due now, so time does not run backwards. With timers at 100
        // and 250, advance(300) from 0 stops at 100, 250 and 300.
        for (const auto& t : timers_)
            next = std::min(next, std::max(t.due, now_));
        now_ = next;
        std::erase_if(sleeping_until_, [&](SystemTime until) { return until <= now_; });
        changed_.notify_all();
        // Repeats until nothing is due, which includes zero-delay timers that a callback has just
        // added. One added at 100 with a delay of 50 is found on the next round and runs at 150
        // within the same advance.
        while (run_one_due_locked(lock)) {
        }
        if (now_ >= target)
            break;
    }
}

bool ManualClock::advance_to_next() {
    SystemTime next = SystemTime::max();
    {
        std::lock_guard lock(mutex_);
        for (const auto& t : timers_)
            next = std::min(next, t.due);
        for (const auto& s : sleeping_until_)
            next = std::min(next, s);
        // No timer and no sleeper: the time stays put and the caller learns there is nothing to
        // wait for.
        if (next == SystemTime::max())
            return false;
        if (next < now_)
            next = now_;
    }
    // The scope above has released the mutex, which now() and advance() each lock for themselves.
    advance(std::chrono::duration_cast<Millis>(next - now()));
    return true;
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds real_timeout) {
    std::unique_lock lock(mutex_);
    // The timeout runs in real time, since manual time stands still here; false means too few
    // sleepers had arrived by then.
    return changed_.wait_for(lock, real_timeout, [&] { return sleeping_until_.size() >= count; });
}

std::size_t ManualClock::pending_timers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::size_t ManualClock::sleepers() const {
    std::lock_guard lock(mutex_);
    return sleeping_until_.size();
}

std::vector<Millis> ManualClock::requested_delays() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

Millis ManualClock::elapsed() const {
    std::lock_guard lock(mutex_);
    return std::chrono::duration_cast<Millis>(now_ - start_);
}

}  // namespace orvexia
