#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <expected>
#include <functional>
#include <future>
#include <source_location>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/panic.h"
#include "platform/clock.h"

namespace orvexia {

// The shared asynchronous runtime: a few worker threads for tasks and timers, and
// a separate blocking pool for jobs that wait on tools or files. A panic inside a
// task ends only that task; inside a blocking job it becomes the job's join
// error.
class TaskRuntime final : public Scheduler {
public:
    explicit TaskRuntime(std::size_t worker_threads = 4, std::size_t blocking_threads = 8);
    ~TaskRuntime() override;
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void spawn(std::function<void()> task,
               std::source_location where = std::source_location::current());

    // Scheduler: runs `callback` as a task after `delay`.
    void after(Millis delay, std::function<void()> callback) override;

    // Runs `job` on the blocking pool and waits for it. A panic in the job gives
    // the join error text instead of a value.
    template <class F>
    auto run_blocking(F job, std::source_location where = std::source_location::current())
        -> std::expected<std::invoke_result_t<F>, std::string>;

    // Stops the workers and waits for them (tests; the agent never joins at exit).
    void shutdown();

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
};

std::string join_error_text(const PanicInfo& info);

template <class F>
auto TaskRuntime::run_blocking(F job, std::source_location where)
    -> std::expected<std::invoke_result_t<F>, std::string> {
    using R = std::invoke_result_t<F>;
    using Result = std::expected<R, std::string>;
    std::promise<Result> promise;
    auto future = promise.get_future();
    asio::post(blocking_, [&promise, &job, where] {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                promise.set_value(Result{});
            } else {
                promise.set_value(Result{job()});
            }
        } catch (...) {
            const PanicInfo info = panic_info_from_current_exception(where);
            report_panic(info);
            promise.set_value(std::unexpected(join_error_text(info)));
        }
    });
    return future.get();
}

}  // namespace orvexia
