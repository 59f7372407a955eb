/*
 * Runs jobs on threads started on demand. A post queues its job, then wakes an idle thread, starts
 * another, or leaves the job for a busy one. One mutex guards all the shared state and is released
 * while a job runs. A thread that idles out leaves its id for a later post to join.
 */
#include "core/blocking_pool.h"

#include <source_location>
#include <system_error>

#include "core/panic.h"

namespace orvexia {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads == 0 ? 1 : max_threads), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
    shutdown();
}

bool BlockingPool::post(Job job) {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return false;
    // Goes first so that ended threads stop counting towards max_threads_. Joining under the mutex
    // cannot deadlock: a thread records its id while holding it and never takes it again.
    join_finished_locked();
    queue_.push_back(std::move(job));
    // A notified thread counts as idle until it wakes, hence the whole queue is compared: with one
    // idle thread, a second quick post sees 1 < 2 and may start a thread.
    if (idle_ >= queue_.size()) {
        wake_.notify_one();
        return true;
    }
    if (threads_.size() >= max_threads_)
        return true;  // every thread is busy; the first one free takes it
    try {
        std::thread thread([this] { run_thread(); });
        const auto id = thread.get_id();
        // The new thread must first take the mutex held here, so its entry exists before it can
        // report itself finished.
        threads_.emplace(id, std::move(thread));
    } catch (const std::system_error&) {
        if (threads_.empty()) {
            Job dropped = std::move(queue_.back());
            queue_.pop_back();
            lock.unlock();
            return false;
        }
    }
    return true;
}

void BlockingPool::run_thread() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) {
            ++idle_;
            const bool woken =
                wake_.wait_for(lock, keep_alive_, [this] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woken)
                break;  // idle too long
        }
        if (stopping_)
            break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            report_panic(panic_info_from_current_exception(std::source_location::current()));
        }
        job = nullptr;  // whatever it held goes before the lock is taken again
        lock.lock();
    }
    // Joined by the next post() (or by shutdown(), which joins every thread).
    if (!stopping_)
        finished_.push_back(std::this_thread::get_id());
}

void BlockingPool::join_finished_locked() {
    for (const auto id : finished_) {
        auto node = threads_.extract(id);
        if (!node.empty() && node.mapped().joinable())
            node.mapped().join();
    }
    finished_.clear();
}

void BlockingPool::shutdown() {
    std::deque<Job> dropped;
    std::map<std::thread::id, std::thread> running;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        // Workers need the mutex to leave, so they are joined from this local map once it is
        // released.
        running.swap(threads_);
        finished_.clear();
        wake_.notify_all();
    }
    dropped.clear();
    for (auto& [id, thread] : running) {
        if (thread.joinable())
            thread.join();
    }
}

std::size_t BlockingPool::threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - finished_.size();
}

}  // namespace orvexia
