/*
 * Runs the posture probes in parallel and lets callers who ask during a run share its result. A
 * caller's handler joins the current flight's waiter list, and the first one also starts a
 * detached task that does the measuring. When that task ends it closes the flight under the mutex,
 * then answers the waiters outside it. The mutex guards both the flight pointer and the waiter
 * lists.
 */
#include "posture/posture_job.h"

#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "posture/binary_integrity.h"
#include "posture/vuln_audit.h"

namespace orvexia {

Task<std::expected<PostureProbe, std::string>> collect_posture(TaskRuntime& runtime,
                                                               const PostureSeams& seams) {
    log_vuln_audit_start(seams.err);
    PostureProbe probe;
    probe.audit.audit_timestamp = unix_millis(seams.clock.now());
    // Each probe writes to its own buffer; the buffers go out in the probes' order.
    enum { firewall, updates, defender, uac, integrity, bitlocker, count };
    std::array<std::ostringstream, count> lines;
    ProcessRunner& runner = seams.runner;
    std::vector<std::function<void()>> jobs(count);
    // Each job writes its own field of probe and its own buffer, so the jobs need no lock. They
    // hold references into this coroutine's frame, which stays alive across the await below.
    jobs[firewall] = [&] { probe.audit.firewall = probe_firewall(runner, lines[firewall]); };
    jobs[updates] = [&] { probe.audit.updates = probe_windows_update(runner, lines[updates]); };
    jobs[defender] = [&] {
        probe.audit.antivirus_active = probe_defender(runner, lines[defender]);
    };
    jobs[uac] = [&] { probe.audit.uac_enabled = probe_uac(runner, lines[uac]); };
    jobs[integrity] = [&] {
        probe.integrity = check_binary_integrity(seams.folders, lines[integrity]);
    };
    jobs[bitlocker] = [&] { probe.disk_encrypted = check_bitlocker(runner, lines[bitlocker]); };

    const TaskRuntime::Outcomes outcomes = co_await runtime.blocking_all(std::move(jobs));
    for (std::size_t i = 0; i < count; ++i) {
        // The four audit probes come before integrity, so the audit's closing line lands after
        // UAC's lines and ahead of the integrity lines.
        if (i == integrity)
            log_vuln_audit_complete(probe.audit, seams.err);
        seams.err << lines[i].str() << std::flush;
        // Tested after the flush, so a failed probe's own lines still go out. If UAC fails, the
        // audit's closing line is not written.
        if (!outcomes[i])
            co_return std::unexpected(outcomes[i].error());
    }
    co_return probe;
}

// std::function rather than std::move_only_function, which libc++ 16 (the fuzz
// build's library) lacks: each waiter's move-only handler sits behind a shared_ptr.
using PostureWaiter = std::function<void(PostureCollector::Outcome)>;

// One run and those waiting for it; fly keeps its own reference, so it survives flight_ being
// reset.
struct PostureCollector::Flight {
    std::vector<PostureWaiter> waiters;
};

PostureCollector::PostureCollector(TaskRuntime& runtime, const PostureSeams& seams)
    : PostureCollector(runtime, [&runtime, &seams] { return collect_posture(runtime, seams); }) {}

PostureCollector::PostureCollector(TaskRuntime& runtime, Run run)
    : runtime_(runtime), run_(std::move(run)) {}

Task<PostureCollector::Outcome> PostureCollector::collect() {
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
        [this](auto handler) {
            // The waiter resumes on its own executor, whichever thread ends the run.
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            auto resume = [handler = std::move(handler),
                           work = std::move(work)](Outcome outcome) mutable {
                auto executor = work.get_executor();
                asio::post(executor,
                           [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
                               std::move(handler)(std::move(outcome));
                           });
            };
            std::shared_ptr<Flight> started;
            {
                // Finding or creating the flight and joining it is one locked step; otherwise fly
                // could empty the list in between and the new waiter would never be answered.
                std::lock_guard lock(mutex_);
                if (!flight_)
                    started = flight_ = std::make_shared<Flight>();
                flight_->waiters.emplace_back(
                    [resume = std::make_shared<decltype(resume)>(std::move(resume))](
                        Outcome outcome) { (*resume)(std::move(outcome)); });
            }
            // The run is a task of its own: it ends and answers every waiter even
            // when the one that started it is gone.
            if (started)
                asio::co_spawn(runtime_.executor(), fly(std::move(started)), asio::detached);
        },
        asio::use_awaitable);
}

Task<void> PostureCollector::fly(std::shared_ptr<Flight> flight) {
    Outcome outcome = std::unexpected(std::string("task panicked"));
    try {
        outcome = co_await run_();
    } catch (...) {
        const PanicInfo info = panic_info_from_current_exception(std::source_location::current());
        report_panic(info);
        outcome = std::unexpected(join_error_text(info));
    }
    std::vector<PostureWaiter> waiters;
    {
        std::lock_guard lock(mutex_);
        if (flight_ == flight)
            flight_.reset();
        // Taken out under the lock and called after it. A later ask finds flight_ empty and starts
        // a new run.
        waiters.swap(flight->waiters);
    }
    for (auto& waiter : waiters)
        waiter(outcome);
}

Task<std::expected<PostureSnapshot, std::string>> get_security_posture_snapshot(
    PostureCollector& collector) {
    auto probe = co_await collector.collect();
    if (!probe)
        co_return std::unexpected("spawn_blocking: " + probe.error());
    co_return derive_posture_snapshot(*probe);
}

}  // namespace orvexia
