#pragma once

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/blocking_pool.h"
#include "core/panic.h"
#include "platform/clock.h"

namespace orvexia {

// A task body: a coroutine on the runtime. It runs on one of the runtime's few
// worker threads only between its waits; every wait (a timer, a job on the
// blocking pool) hands the thread back to the other tasks.
template <class T>
using Task = asio::awaitable<T>;

std::string join_error_text(const PanicInfo& info);

// Runs `job` on the calling thread the way the blocking pool runs a job whose
// failure has a text of its own: a panic is reported once and becomes the join
// error text instead of a value.
template <class F>
auto run_as_job(F& job, std::source_location where = std::source_location::current())
    -> std::expected<std::invoke_result_t<F&>, std::string> {
    using R = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<R>) {
            job();
            return {};
        } else {
            return job();
        }
    } catch (...) {
        const PanicInfo info = panic_info_from_current_exception(where);
        report_panic(info);
        return std::unexpected(join_error_text(info));
    }
}

// The shared asynchronous runtime: a few worker threads for tasks and timers,
// and a blocking pool for jobs that wait on tools, files or the network. A panic
// inside a task ends only that task.
class TaskRuntime final : public Scheduler {
  public:
    explicit TaskRuntime(std::size_t worker_threads = 4, std::size_t blocking_threads = 512);
    ~TaskRuntime() override;
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void spawn(std::function<void()> task,
               std::source_location where = std::source_location::current());
    void spawn(Task<void> task, std::source_location where = std::source_location::current());

    // Starts `task` and gives its outcome to a thread outside the runtime (the
    // background mode, tests). A panic in the task is rethrown by the future.
    template <class T>
    std::future<T> start(Task<T> task);
    // start(task).get(): never call it on one of the runtime's own threads.
    template <class T>
    T block_on(Task<T> task) {
        return start(std::move(task)).get();
    }

    // Scheduler: runs `callback` as a task after `delay`.
    void after(Millis delay, std::function<void()> callback) override;

    // Runs `job` on the blocking pool; the awaiting task resumes on the runtime
    // when it is done. A panic in the job is reported and gives the join error
    // text instead of a value.
    template <class F>
    auto blocking(F job, std::source_location where = std::source_location::current())
        -> Task<std::expected<std::invoke_result_t<F&>, std::string>>;

    // Runs the jobs side by side on the blocking pool; the awaiting task resumes
    // once every one has ended, with each job's outcome in the jobs' order (a
    // panic is reported and gives the join error text, as with blocking()).
    using Outcomes = std::vector<std::expected<void, std::string>>;
    Task<Outcomes> blocking_all(std::vector<std::function<void()>> jobs,
                                std::source_location where = std::source_location::current());

    // Runs `job` on the blocking pool as if it ran in the awaiting task: its
    // value comes back, and an exception it throws continues in the task.
    template <class F>
    auto offload(F job) -> Task<std::invoke_result_t<F&>>;

    asio::io_context::executor_type executor() { return io_.get_executor(); }

    // Stops the workers and the blocking pool and waits for them (tests; the
    // agent never joins at exit).
    void shutdown();

  private:
    template <class R>
    using Slot = std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>>;

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    BlockingPool blocking_;
    std::vector<std::thread> workers_;
};

// Waits `delay` of `scheduler`'s time without holding a thread: on the runtime
// that is a timer; on a manual clock the wait ends when the test advances it.
Task<void> wait_for(Scheduler& scheduler, Millis delay);

namespace detail {

template <class T>
Task<void> deliver(Task<T> task, std::shared_ptr<std::promise<T>> promise) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            promise->set_value();
        } else {
            promise->set_value(co_await std::move(task));
        }
    } catch (...) {
        promise->set_exception(std::current_exception());
    }
}

}  // namespace detail

template <class T>
std::future<T> TaskRuntime::start(Task<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    asio::co_spawn(io_, detail::deliver(std::move(task), std::move(promise)), asio::detached);
    return future;
}

template <class F>
auto TaskRuntime::offload(F job) -> Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    using Value = Slot<R>;
    Value value = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                                void(std::exception_ptr, Value)>(
        [this, &job](auto handler) {
            // Resumes the task on its own executor, never on the pool's thread.
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            auto resume = [handler = std::move(handler), work = std::move(work)](
                              std::exception_ptr error, Value out) mutable {
                auto executor = work.get_executor();
                asio::post(executor,
                           [handler = std::move(handler), error, out = std::move(out)]() mutable {
                               std::move(handler)(error, std::move(out));
                           });
            };
            auto shared = std::make_shared<decltype(resume)>(std::move(resume));
            const bool queued = blocking_.post([&job, shared] {
                std::exception_ptr error;
                Value out;
                try {
                    if constexpr (std::is_void_v<R>) {
                        job();
                        out.emplace();
                    } else {
                        out.emplace(job());
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                (*shared)(error, std::move(out));
            });
            if (!queued) {
                std::exception_ptr error;
                try {
                    panic("failed to spawn thread");
                } catch (...) {
                    error = std::current_exception();
                }
                (*shared)(error, Value{});
            }
        },
        asio::use_awaitable);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*value);
}

template <class F>
auto TaskRuntime::blocking(F job, std::source_location where)
    -> Task<std::expected<std::invoke_result_t<F&>, std::string>> {
    co_return co_await offload([&job, where] { return run_as_job(job, where); });
}

}  // namespace orvexia
