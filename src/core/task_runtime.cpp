#include "core/task_runtime.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <memory>

namespace orvexia {

TaskRuntime::TaskRuntime(std::size_t worker_threads, std::size_t blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
    for (std::size_t i = 0; i < worker_threads; ++i) {
        workers_.emplace_back([this] { io_.run(); });
    }
}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::shutdown() {
    work_.reset();
    io_.stop();
    for (auto& t : workers_) {
        if (t.joinable()) t.join();
    }
    workers_.clear();
    blocking_.stop();
    blocking_.join();
}

void TaskRuntime::spawn(std::function<void()> task, std::source_location where) {
    asio::post(io_, [task = std::move(task), where] { run_guarded(task, where); });
}

void TaskRuntime::after(Millis delay, std::function<void()> callback) {
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    timer->async_wait([timer, callback = std::move(callback)](const std::error_code& ec) {
        if (!ec) run_guarded(callback);
    });
}

std::string join_error_text(const PanicInfo& info) {
    if (info.message) return "task panicked with message \"" + *info.message + "\"";
    return "task panicked";
}

}  // namespace orvexia
