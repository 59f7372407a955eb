/*
 * Runs coroutines, plain callbacks and timers on one asio io_context served by a fixed set of
 * threads, and passes blocking jobs to a separate pool. A coroutine that must wait is suspended
 * through async_initiate, which turns the rest of it into a handler. Whoever ends the wait posts
 * that handler back to the coroutine's own executor, so the coroutine never continues on a pool or
 * clock thread.
 */
#include "core/task_runtime.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <memory>
#include <mutex>

namespace orvexia {
namespace {

// asio::detached discards the exception a coroutine ends with, so without this catch a panic in a
// spawned task would vanish unreported.
Task<void> guarded(Task<void> task, std::source_location where) {
    try {
        co_await std::move(task);
    } catch (...) {
        report_panic(panic_info_from_current_exception(where));
    }
}

}  // namespace

// The work guard must exist before the workers start: io_.run() returns at once when there is
// nothing to do, and the threads would end.
TaskRuntime::TaskRuntime(std::size_t worker_threads, std::size_t blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
    for (std::size_t i = 0; i < worker_threads; ++i) {
        workers_.emplace_back([this] { io_.run(); });
    }
}

TaskRuntime::~TaskRuntime() {
    shutdown();
}

void TaskRuntime::shutdown() {
    work_.reset();
    // Makes run() return without starting the handlers still queued; one already running is
    // finished first. A worker must not call shutdown(), since it would join itself.
    io_.stop();
    for (auto& t : workers_) {
        if (t.joinable())
            t.join();
    }
    workers_.clear();
    blocking_.shutdown();
}

void TaskRuntime::spawn(std::function<void()> task, std::source_location where) {
    asio::post(io_, [task = std::move(task), where] { run_guarded(task, where); });
}

void TaskRuntime::spawn(Task<void> task, std::source_location where) {
    asio::co_spawn(io_, guarded(std::move(task), where), asio::detached);
}

void TaskRuntime::after(Millis delay, std::function<void()> callback) {
    // The handler holds the timer's only lasting reference; a destroyed timer would cancel its
    // wait.
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    timer->async_wait([timer, callback = std::move(callback)](const std::error_code& ec) {
        if (!ec)
            run_guarded(callback);
    });
}

Task<TaskRuntime::Outcomes> TaskRuntime::blocking_all(std::vector<std::function<void()>> jobs,
                                                      std::source_location where) {
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcomes)>(
        [this, &jobs, where](auto handler) {
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            using Handler = decltype(handler);
            using Work = decltype(work);
            // The last job to end hands the outcomes to the task, on its own executor.
            struct Group {
                std::mutex mutex;
                Outcomes outcomes;
                std::size_t left;
                std::optional<Handler> handler;
                std::optional<Work> work;
                void finish_one() {
                    {
                        // Besides guarding the count, the lock makes the outcomes other threads
                        // wrote visible to the last one.
                        std::lock_guard lock(mutex);
                        if (--left != 0)
                            return;
                    }
                    auto executor = work->get_executor();
                    asio::post(executor,
                               [h = std::move(*handler), out = std::move(outcomes)]() mutable {
                                   std::move(h)(std::move(out));
                               });
                    work.reset();
                }
            };
            auto group = std::make_shared<Group>();
            group->outcomes.resize(jobs.size());
            // With two jobs the count starts at 3, so even if both end early it stays at 1 and the
            // task cannot resume and destroy `jobs` while the loop reads it. With no jobs, the
            // final finish_one() takes 1 to 0 and the task gets an empty list.
            group->left = jobs.size() + 1;  // one more, released once every job is queued
            group->handler.emplace(std::move(handler));
            group->work.emplace(std::move(work));
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                auto run = [group, i, &job = jobs[i], where] {
                    group->outcomes[i] = run_as_job(job, where);
                    group->finish_one();
                };
                if (!blocking_.post(run)) {
                    // A refused job must count as ended too, or the task would never resume.
                    std::function<void()> refused = [] { panic("failed to spawn thread"); };
                    group->outcomes[i] = run_as_job(refused, where);
                    group->finish_one();
                }
            }
            group->finish_one();
        },
        asio::use_awaitable);
}

std::string join_error_text(const PanicInfo& info) {
    if (info.message)
        return "task panicked with message \"" + *info.message + "\"";
    return "task panicked";
}

Task<void> wait_for(Scheduler& scheduler, Millis delay) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [&scheduler, delay](auto handler) {
            // The scheduler's callback may run on any thread (a manual clock runs
            // it in the test's advance()); the task resumes on its own executor.
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            auto resume = [handler = std::move(handler), work = std::move(work)]() mutable {
                auto executor = work.get_executor();
                asio::post(executor, std::move(handler));
            };
            // std::function needs a copyable callable, and the handler can only be moved, so it is
            // shared.
            auto shared = std::make_shared<decltype(resume)>(std::move(resume));
            scheduler.after(delay, [shared] { (*shared)(); });
        },
        asio::use_awaitable);
}

}  // namespace orvexia
