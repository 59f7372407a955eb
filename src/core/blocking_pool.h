#pragma once

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>
#include <version>

namespace orvexia {

#if defined(__cpp_lib_move_only_function)
using MoveOnlyJob = std::move_only_function<void()>;
#else
// libc++ 16, which the fuzz build uses, has no std::move_only_function yet: the
// little of it that the pool needs.
class MoveOnlyJob {
  public:
    MoveOnlyJob() = default;
    MoveOnlyJob(std::nullptr_t) {}
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, MoveOnlyJob> && std::invocable<F&>)
        MoveOnlyJob(F fn)
        : impl_(std::make_unique<Model<F>>(std::move(fn))) {}
    void operator()() { impl_->call(); }
    explicit operator bool() const { return impl_ != nullptr; }

  private:
    struct Concept {
        virtual ~Concept() = default;
        virtual void call() = 0;
    };
    template <class F>
    struct Model final : Concept {
        explicit Model(F fn) : f(std::move(fn)) {}
        void call() override { f(); }
        F f;
    };
    std::unique_ptr<Concept> impl_;
};
#endif

// Threads for work that blocks: tools, file hashing, HTTP transfers. A job never
// waits for a free thread while fewer than `max_threads` exist: a new thread is
// started for it, so a stalled portal or a long installer run cannot hold up an
// unrelated job. Threads that stay idle for `keep_alive` end.
class BlockingPool {
  public:
    using Job = MoveOnlyJob;

    explicit BlockingPool(std::size_t max_threads,
                          std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Queues `job`; false when the pool is shut down or has no thread and
    // cannot start one (the job is dropped). A job must not throw.
    bool post(Job job);

    // Drops queued jobs and waits for the running ones to finish.
    void shutdown();

    // Threads alive right now (idle ones included).
    std::size_t threads() const;

  private:
    void run_thread();
    void join_finished_locked();

    const std::size_t max_threads_;
    const std::chrono::milliseconds keep_alive_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace orvexia
