#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace orvexia {

using SystemTime = std::chrono::system_clock::time_point;
using Millis = std::chrono::milliseconds;

// Wall-clock time and waiting. Every long delay or retry wait of the agent goes
// through this seam so that tests run whole schedules on a manual clock.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual SystemTime now() const = 0;
    // Blocks the calling thread for `duration` (of this clock's time).
    virtual void sleep_for(Millis duration) = 0;
};

// Runs a callback once after a delay. The callback runs on a thread of the
// scheduler's choosing and must not block for long.
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    virtual void after(Millis delay, std::function<void()> callback) = 0;
};

class SystemClock final : public Clock {
  public:
    SystemTime now() const override { return std::chrono::system_clock::now(); }
    void sleep_for(Millis duration) override;
};

// Process-wide system clock for code that runs outside any wiring.
Clock& system_clock();

// Whole seconds / milliseconds since the Unix epoch; 0 when the clock reads earlier.
std::uint64_t unix_seconds(SystemTime t);
std::uint64_t unix_millis(SystemTime t);

// Manual time for tests: it moves only when advance() is called. Scheduled
// callbacks run inside advance(), in due order, on the advancing thread;
// threads in sleep_for() wake when time has passed their deadline.
class ManualClock final : public Clock, public Scheduler {
  public:
    explicit ManualClock(SystemTime start = SystemTime{} + std::chrono::seconds(1'700'000'000));

    SystemTime now() const override;
    void sleep_for(Millis duration) override;
    void after(Millis delay, std::function<void()> callback) override;

    // Moves time forward by `duration`, stopping at each due callback to run it.
    void advance(Millis duration);
    // Moves time to just past the earliest pending deadline (timer or sleeper).
    // Returns false when nothing is pending.
    bool advance_to_next();
    // Waits (in real time, bounded) until at least `count` threads sleep on this clock.
    bool wait_for_sleepers(std::size_t count,
                           std::chrono::milliseconds real_timeout = std::chrono::seconds(10));

    std::size_t pending_timers() const;
    std::size_t sleepers() const;
    // Every delay asked of sleep_for() and after(), in call order.
    std::vector<Millis> requested_delays() const;
    Millis elapsed() const;

  private:
    struct Timer {
        SystemTime due;
        std::uint64_t seq;
        std::function<void()> callback;
    };
    bool run_one_due_locked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SystemTime start_;
    SystemTime now_;
    std::vector<Timer> timers_;
    std::vector<SystemTime> sleeping_until_;
    std::vector<Millis> requested_;
    std::uint64_t next_seq_ = 0;
};

}  // namespace orvexia
